#include "Registry.h"

#include "platform/EDBEngineError.h"
#include "platform/Exception.h"
#include "platform/SysUtils.h"
#include "platform/TDatabase.h"
#include "platform/TIniFile.h"
#include "platform/TQuery.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
using Numbers = QList<std::pair<qint64, QString>>;

QDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms));
}

// Points a connection at the registry the way the program does: through the nemor.ini text.
void ConfigureFromIni(TDatabase& db, const QByteArray& iniText, const QString& folder) {
    const QString path = folder + QStringLiteral("/nemor.ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(iniText);
    file.close();
    TIniFile ini(path);
    const QString serverType = UpperCase(ini.ReadString("General", "ServerType", "InterBase"));
    if (serverType == "INTERBASE") {
        db.DriverName = "INTRBASE";
        ini.ReadSectionValues("InterBase", db.Params);
    } else {
        QCOMPARE(serverType, QStringLiteral("ODBC"));
        db.DriverName = ini.ReadString("General", "DriverName", "ODBC");
        ini.ReadSectionValues("ODBC", db.Params);
    }
}
} // namespace

class tst_Registry : public QObject {
    Q_OBJECT
private slots:
    void schemaRowsAndProgramConnection_data();
    void schemaRowsAndProgramConnection();
    void counters_data() { AddKinds(); }
    void counters();
    void wideIds_data();
    void wideIds();
    void passwordRoleIsChecked();
    void dataSourceRewrittenInProcess();
};

void tst_Registry::schemaRowsAndProgramConnection_data() {
    QTest::addColumn<DbKind>("kind");
    QTest::addColumn<Schema>("schema");
    for (DbKind kind : Registry::Kinds()) {
        const QString name = Registry::KindName(kind);
        QTest::newRow(qPrintable(name + " combined")) << kind << Schema::Combined;
        QTest::newRow(qPrintable(name + " split")) << kind << Schema::Split;
    }
}

// Rows go in and come back; the program's kind of connection, configured from NemorIni(), opens the
// same database while the fixture's is open, sees the marker table only in the split schema, lists
// from midnight of 1 January by a bound date-time, and its committed update is seen by the fixture.
void tst_Registry::schemaRowsAndProgramConnection() {
    QFETCH(DbKind, kind);
    QFETCH(Schema, schema);
    REQUIRE_REGISTRY(kind);
    QTemporaryDir dir;
    auto reg = Registry::Create(kind, schema, dir.path());
    QVERIFY(reg);

    const QList<QDateTime> dates{At(2025, 12, 31, 23, 59, 59, 999), At(2026, 1, 1),
                                 At(2026, 3, 4, 5, 6, 7, 890)};
    if (schema == Schema::Combined) {
        QVERIFY(reg->AddEntry(1, dates[0], "2025/511", 1, 11));
        QVERIFY(reg->AddEntry(2, dates[1], "2025/512", 2, 12));
        QVERIFY(reg->AddEntry(3, dates[2], "2025/513", 1, QVariant()));
        QCOMPARE(reg->Numbers(), (Numbers{{1, "2025/511"}, {2, "2025/512"}, {3, "2025/513"}}));
    } else {
        QVERIFY(reg->AddSplitEntry(1, dates[0], 2025, 511, 1, 11));
        QVERIFY(reg->AddSplitEntry(2, dates[1], 2025, 512, 2, 12));
        QVERIFY(reg->AddSplitEntry(3, dates[2], 2025, 513, 1, QVariant()));
        QCOMPARE(reg->Numbers(), (Numbers{{1, "2025/511/1"}, {2, "2025/512/2"}, {3, "2025/513/1"}}));
    }
    QVERIFY(reg->AddFranking(11, "2025/511"));
    QVERIFY(reg->AddFranking(12, "2025/512"));
    QCOMPARE(reg->Frankings(), (Numbers{{11, "2025/511"}, {12, "2025/512"}}));

    const QList<QVariantList> stored = reg->Rows("SELECT savedate, fr_id FROM iktato ORDER BY id");
    QCOMPARE(stored.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(stored[i][0].toDateTime(), dates[i]);
    QVERIFY(stored[2][1].isNull());
    if (kind == DbKind::SQLite)
        QCOMPARE(reg->Value("SELECT CAST(savedate AS TEXT) FROM iktato WHERE id = 2").toString(),
                 "2026-01-01 00:00:00.000");
    QCOMPARE(reg->Value(QStringLiteral("SELECT COUNT(*) FROM iktato WHERE savedate >= %1")
                            .arg(reg->TimestampLiteral(At(2026, 1, 1))))
                 .toInt(),
             2);

    try {
        TDatabase db("RegistryCheck");
        ConfigureFromIni(db, reg->NemorIni(), dir.path());
        QCOMPARE(db.DriverName, reg->DriverName());
        db.Open();
        TStringList tables;
        db.GetTableNames(tables, false);
        const QStringList names = tables.Lines();
        for (const char* table : {"iktato", "franking", "sequences"})
            QVERIFY2(names.contains(table, Qt::CaseInsensitive), qPrintable(names.join(", ")));
        QCOMPARE(names.contains("DEAD_RECORDS", Qt::CaseInsensitive), schema == Schema::Split);

        TQuery listing;
        listing.DatabaseName = "RegistryCheck";
        listing.SetSQL("SELECT id FROM iktato WHERE savedate >= :1 ORDER BY id");
        listing.Params().first().SetValue(EncodeDate(2026, 1, 1));
        listing.Open();
        QList<qint64> listed;
        for (listing.First(); !listing.Eof(); listing.Next())
            listed << listing.FieldByName("id").Value.toLongLong();
        QCOMPARE(listed, (QList<qint64>{2, 3}));
        listing.Close();

        db.StartTransaction();
        TQuery update;
        update.DatabaseName = "RegistryCheck";
        update.SetSQL("UPDATE franking SET iktato = '2026/1' WHERE id = 12");
        update.ExecSQL();
        db.Commit();
        QCOMPARE(reg->Frankings(), (Numbers{{11, "2025/511"}, {12, "2026/1"}}));
        db.Close();
    } catch (const Exception& e) {
        QFAIL(qPrintable(e.ClassName() + ": " + e.Message));
    }
}

void tst_Registry::counters() {
    QFETCH(DbKind, kind);
    REQUIRE_REGISTRY(kind);
    QTemporaryDir dir;
    auto reg = Registry::Create(kind, Schema::Split, dir.path());
    QVERIFY(reg);
    QCOMPARE(reg->SequencesRow(), 0);
    QVERIFY(reg->SetSequencesRow(41));
    QCOMPARE(reg->SequencesRow(), 41);
    if (kind == DbKind::Firebird) {
        QCOMPARE(reg->GeneratorValue(), 0);
        QVERIFY(reg->SetGenerator(17));
        QCOMPARE(reg->GeneratorValue(), 17);
    }
    if (kind == DbKind::PostgreSQL) {
        QCOMPARE(reg->SequenceNextValue(), 1);
        QVERIFY(reg->RestartSequence(8));
        QCOMPARE(reg->SequenceNextValue(), 8);
        QCOMPARE(reg->SequenceNextValue(), 9);
    }
}

void tst_Registry::wideIds_data() {
    QTest::addColumn<DbKind>("kind");
    QTest::addColumn<IdType>("idType");
    for (DbKind kind : Registry::Kinds()) {
        const QString name = Registry::KindName(kind);
        QTest::newRow(qPrintable(name + " BIGINT")) << kind << IdType::BigInt;
        QTest::newRow(qPrintable(name + " NUMERIC(18,0)")) << kind << IdType::Numeric18;
    }
}

// Ids past 32 bits are kept whole in the registry and in the franking link.
void tst_Registry::wideIds() {
    QFETCH(DbKind, kind);
    QFETCH(IdType, idType);
    REQUIRE_REGISTRY(kind);
    QTemporaryDir dir;
    RegistryOptions options;
    options.idType = idType;
    auto reg = Registry::Create(kind, Schema::Combined, dir.path(), options);
    QVERIFY(reg);
    const qint64 id = 5'000'000'123;
    const qint64 frId = 4'294'967'296;
    QVERIFY(reg->AddEntry(id, At(2026, 2, 1), "2026/1", 1, frId));
    QVERIFY(reg->AddFranking(frId, "2026/1"));
    QCOMPARE(reg->Numbers(), (Numbers{{id, "2026/1"}}));
    QCOMPARE(reg->Value("SELECT fr_id FROM iktato").toLongLong(), frId);
    QCOMPARE(reg->Frankings(), (Numbers{{frId, "2026/1"}}));
}

// The run's password role logs in with its password and is refused with another.
void tst_Registry::passwordRoleIsChecked() {
    REQUIRE_REGISTRY(DbKind::PostgreSQL);
    QTemporaryDir dir;
    auto reg = Registry::Create(DbKind::PostgreSQL, Schema::Combined, dir.path());
    QVERIFY(reg);
    try {
        TDatabase db("RegistryLogin");
        ConfigureFromIni(db, reg->NemorIni(), dir.path());
        QCOMPARE(db.Params.Values("USER NAME"), qEnvironmentVariable("TRASVOLD_PG_USER"));
        db.Open();
        QVERIFY(db.Connected());
    } catch (const Exception& e) {
        QFAIL(qPrintable(e.ClassName() + ": " + e.Message));
    }
    TDatabase db("RegistryLogin");
    ConfigureFromIni(db, reg->NemorIni(qEnvironmentVariable("TRASVOLD_PG_USER"), "wrong-password"),
                     dir.path());
    try {
        db.Open();
        QFAIL("a wrong password was accepted");
    } catch (const EDBEngineError& e) {
        QVERIFY2(e.Message.contains("password authentication failed"), qPrintable(e.Message));
    }
}

// A data source written again within the same process is read anew by the next connection, although
// unixODBC caches what it read from odbc.ini.
void tst_Registry::dataSourceRewrittenInProcess() {
    REQUIRE_REGISTRY(DbKind::SQLite);
    QTemporaryDir dir;
    auto first = Registry::Create(DbKind::SQLite, Schema::Combined, dir.path());
    auto second = Registry::Create(DbKind::SQLite, Schema::Split, dir.path());
    QVERIFY(first && second);
    // The marker table tells the two apart.
    const auto markerThrough = [](const QString& dsn) {
        TDatabase db("RegistryDsn");
        db.DriverName = "SQLite3";
        db.Params.Add("ODBC DSN=" + dsn);
        TStringList tables;
        try {
            db.Open();
            db.GetTableNames(tables, false);
        } catch (const Exception& e) {
            return e.Message;
        }
        return tables.Lines().contains("DEAD_RECORDS", Qt::CaseInsensitive) ? QStringLiteral("split")
                                                                            : QStringLiteral("combined");
    };
    QVERIFY(
        Registry::WriteDsn("registry_rewritten", {{"Driver", "SQLite3"}, {"Database", first->Database()}}));
    QCOMPARE(markerThrough("registry_rewritten"), "combined");
    QVERIFY(
        Registry::WriteDsn("registry_rewritten", {{"Driver", "SQLite3"}, {"Database", second->Database()}}));
    QCOMPARE(markerThrough("registry_rewritten"), "split");
    Registry::RemoveDsn("registry_rewritten");
}

QTEST_GUILESS_MAIN(tst_Registry)
#include "tst_Registry.moc"

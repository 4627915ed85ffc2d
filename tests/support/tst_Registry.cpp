/*
 * Tests the Registry fixture from both ends: rows are written through the fixture and read back
 * through the program's own TDatabase and TQuery, and the other way round. Most connections are
 * set up from the text of NemorIni(), so a mistake in that text shows up here as a failed login or
 * a wrong database. Each test makes its registry in a temporary folder of its own, after
 * REQUIRE_REGISTRY for the kind it needs. A TQuery finds its connection by name, so its
 * DatabaseName must equal the name given to the TDatabase, which has to be open by then.
 */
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

// The time of day defaults to midnight, so At(2026, 1, 1) is the first instant of that year.
QDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms));
}

// Points a connection at the registry the way the program does: through the nemor.ini text.
void ConfigureFromIni(TDatabase& db, const QByteArray& iniText, const QString& folder) {
    const QString path = folder + QStringLiteral("/nemor.ini");
    QFile file(path);
    // A failed check here returns from this helper only; the calling test goes on with its next
    // line.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(iniText);
    // Closing writes out the buffered text before TIniFile reads the file by its path.
    file.close();
    TIniFile ini(path);
    // A text without the key counts as InterBase, and upper case makes the comparison ignore how
    // the value is written.
    const QString serverType = UpperCase(ini.ReadString("General", "ServerType", "InterBase"));
    if (serverType == "INTERBASE") {
        // The InterBase branch sets a fixed driver name, while the ODBC branch takes it from the
        // ini text; each fills Params from the section of its own kind.
        db.DriverName = "INTRBASE";
        ini.ReadSectionValues("InterBase", db.Params);
    } else {
        QCOMPARE(serverType, QStringLiteral("ODBC"));
        db.DriverName = ini.ReadString("General", "DriverName", "ODBC");
        ini.ReadSectionValues("ODBC", db.Params);
    }
}

// The fixture's every kind: those of the program's tables, and the Firebird server.
QList<DbKind> FixtureKinds() {
    return Registry::Kinds() + QList<DbKind>{DbKind::FirebirdServer};
}
} // namespace

class tst_Registry : public QObject {
    Q_OBJECT
private slots:
    void schemaRowsAndProgramConnection_data();
    void schemaRowsAndProgramConnection();
    void counters_data();
    void counters();
    void wideIds_data();
    void wideIds();
    void loginIsChecked_data();
    void loginIsChecked();
    void serverLoginRights_data();
    void serverLoginRights();
    void dataSourceRewrittenInProcess();
};

void tst_Registry::schemaRowsAndProgramConnection_data() {
    QTest::addColumn<DbKind>("kind");
    QTest::addColumn<Schema>("schema");
    for (DbKind kind : FixtureKinds()) {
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

    // The first two dates are one millisecond apart on either side of the new year, to test the
    // boundary; the third has a different value in every part, down to 890 ms, so a lost or
    // swapped part is noticed.
    const QList<QDateTime> dates{At(2025, 12, 31, 23, 59, 59, 999), At(2026, 1, 1),
                                 At(2026, 3, 4, 5, 6, 7, 890)};
    if (schema == Schema::Combined) {
        QVERIFY(reg->AddEntry(1, dates[0], "2025/511", 1, 11));
        QVERIFY(reg->AddEntry(2, dates[1], "2025/512", 2, 12));
        // The empty QVariant stores a null franking link, which is read back as null below.
        QVERIFY(reg->AddEntry(3, dates[2], "2025/513", 1, QVariant()));
        QCOMPARE(reg->Numbers(), (Numbers{{1, "2025/511"}, {2, "2025/512"}, {3, "2025/513"}}));
    } else {
        QVERIFY(reg->AddSplitEntry(1, dates[0], 2025, 511, 1, 11));
        QVERIFY(reg->AddSplitEntry(2, dates[1], 2025, 512, 2, 12));
        QVERIFY(reg->AddSplitEntry(3, dates[2], 2025, 513, 1, QVariant()));
        // In the split schema the number is put together from its parts: 2025, 511 and 1 give
        // "2025/511/1". In the combined schema the text comes back as it was stored.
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
    // SQLite has no date type of its own and compares such values as text. That gives the order of
    // time only if each value has the same fixed form, milliseconds included.
    if (kind == DbKind::SQLite)
        QCOMPARE(reg->Value("SELECT CAST(savedate AS TEXT) FROM iktato WHERE id = 2").toString(),
                 "2026-01-01 00:00:00.000");
    // The literal is midnight of 1 January, so rows 2 and 3 count and row 1, one millisecond
    // earlier, does not.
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
        // The marker table must be there in the split schema and must be absent in the combined
        // one, so both directions are checked.
        QCOMPARE(names.contains("DEAD_RECORDS", Qt::CaseInsensitive), schema == Schema::Split);

        TQuery listing;
        listing.DatabaseName = "RegistryCheck";
        listing.SetSQL("SELECT id FROM iktato WHERE savedate >= :1 ORDER BY id");
        // The :1 in the text gives the query its parameter, which is set before Open. EncodeDate
        // gives the start of the day, so row 2, saved exactly then, is listed: 2 and 3.
        listing.Params().first().SetValue(EncodeDate(2026, 1, 1));
        listing.Open();
        QList<qint64> listed;
        for (listing.First(); !listing.Eof(); listing.Next())
            listed << listing.FieldByName("id").Value.toLongLong();
        QCOMPARE(listed, (QList<qint64>{2, 3}));
        listing.Close();

        // The fixture reads over a connection of its own, so it can see the new number only after
        // the Commit. Row 11 is compared as well, to show that the update touched row 12 alone.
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

void tst_Registry::counters_data() {
    QTest::addColumn<DbKind>("kind");
    for (DbKind kind : FixtureKinds())
        QTest::newRow(qPrintable(Registry::KindName(kind))) << kind;
}

// Checks that each counter starts at its known value and gives back what was set. The row in the
// sequences table exists for each kind; the generator is tested on the Firebird kinds and the
// sequence on PostgreSQL.
void tst_Registry::counters() {
    QFETCH(DbKind, kind);
    REQUIRE_REGISTRY(kind);
    QTemporaryDir dir;
    auto reg = Registry::Create(kind, Schema::Split, dir.path());
    QVERIFY(reg);
    QCOMPARE(reg->SequencesRow(), 0);
    QVERIFY(reg->SetSequencesRow(41));
    QCOMPARE(reg->SequencesRow(), 41);
    if (Registry::IsFirebird(kind)) {
        QCOMPARE(reg->GeneratorValue(), 0);
        QVERIFY(reg->SetGenerator(17));
        QCOMPARE(reg->GeneratorValue(), 17);
    }
    if (kind == DbKind::PostgreSQL) {
        QCOMPARE(reg->SequenceNextValue(), 1);
        // A restart at 8 makes 8 itself the next value, not 9. Reading twice shows that the
        // sequence then goes on by one.
        QVERIFY(reg->RestartSequence(8));
        QCOMPARE(reg->SequenceNextValue(), 8);
        QCOMPARE(reg->SequenceNextValue(), 9);
    }
}

void tst_Registry::wideIds_data() {
    QTest::addColumn<DbKind>("kind");
    QTest::addColumn<IdType>("idType");
    // Both column types are tried on each kind, since a driver may hand over a BIGINT and a
    // NUMERIC(18,0) in different ways.
    for (DbKind kind : FixtureKinds()) {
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
    // Both ids would change visibly if cut to 32 bits: 5000000123 would become 705032827, and
    // 4294967296, which is 2 to the power of 32, would become 0.
    const qint64 id = 5'000'000'123;
    const qint64 frId = 4'294'967'296;
    QVERIFY(reg->AddEntry(id, At(2026, 2, 1), "2026/1", 1, frId));
    QVERIFY(reg->AddFranking(frId, "2026/1"));
    QCOMPARE(reg->Numbers(), (Numbers{{id, "2026/1"}}));
    QCOMPARE(reg->Value("SELECT fr_id FROM iktato").toLongLong(), frId);
    QCOMPARE(reg->Frankings(), (Numbers{{frId, "2026/1"}}));
}

void tst_Registry::loginIsChecked_data() {
    QTest::addColumn<DbKind>("kind");
    // A part of the server's own message, looked for with contains(), so that a failure for some
    // other reason, such as an unreachable server, does not pass as a refused password.
    QTest::addColumn<QString>("refusal");
    QTest::newRow("PostgreSQL") << DbKind::PostgreSQL << "password authentication failed";
    QTest::newRow("Firebird server") << DbKind::FirebirdServer
                                     << "Your user name and password are not defined";
}

// The login of NemorIni() opens the database, and the same user with another password is refused:
// PostgreSQL's password role; the Firebird server's own user of the registry, not SYSDBA, whose
// password holds ; { } and =, reached as localhost/PORT:path and as 127.0.0.1/PORT:path.
void tst_Registry::loginIsChecked() {
    QFETCH(DbKind, kind);
    QFETCH(QString, refusal);
    REQUIRE_REGISTRY(kind);
    QTemporaryDir dir;
    auto reg = Registry::Create(kind, Schema::Combined, dir.path());
    QVERIFY(reg);
    QList<QByteArray> iniTexts{reg->NemorIni()};
    if (kind == DbKind::PostgreSQL) {
        QCOMPARE(reg->LoginUser(), qEnvironmentVariable("TRASVOLD_PG_USER"));
    } else {
        QVERIFY(!reg->LoginUser().isEmpty());
        QVERIFY(reg->LoginUser().compare("SYSDBA", Qt::CaseInsensitive) != 0);
        // The password has to hold each of these characters for the test to mean anything: they
        // can act as separators or quotes in settings text, and the login below works only if they
        // arrive unchanged.
        for (QChar c : {u';', u'{', u'}', u'='})
            QVERIFY2(reg->LoginPassword().contains(c), qPrintable(reg->LoginPassword()));
        const QString server = reg->ServerName();
        QVERIFY2(server.startsWith(qEnvironmentVariable("TRASVOLD_FB_HOST") + '/' +
                                   qEnvironmentVariable("TRASVOLD_FB_PORT") + ':' + reg->Database()),
                 qPrintable(server));
        QString viaLocalhost = QString::fromLatin1(reg->NemorIni());
        viaLocalhost.replace("SERVER NAME=" + qEnvironmentVariable("TRASVOLD_FB_HOST") + '/',
                             "SERVER NAME=localhost/");
        // replace() does nothing when the text is not found; without this check the second login
        // could silently repeat the first.
        QVERIFY(viaLocalhost.contains("SERVER NAME=localhost/"));
        iniTexts << viaLocalhost.toLatin1();
    }
    for (const QByteArray& ini : iniTexts) {
        try {
            // Made anew for each text and destroyed at the end of the pass, so the next one can
            // use the same name.
            TDatabase db("RegistryLogin");
            ConfigureFromIni(db, ini, dir.path());
            // The values are compared before Open, which tells a password damaged in the ini text
            // from one that the server refused.
            QCOMPARE(db.Params.Values("USER NAME"), reg->LoginUser());
            QCOMPARE(db.Params.Values("PASSWORD"), reg->LoginPassword());
            db.Open();
            QVERIFY(db.Connected());
        } catch (const Exception& e) {
            QFAIL(qPrintable(e.ClassName() + ": " + e.Message + "\n" + QString::fromLatin1(ini)));
        }
    }
    TDatabase db("RegistryLogin");
    // The user and the rest of the text stay as they were in the successful login, so the password
    // alone accounts for the refusal.
    ConfigureFromIni(db, reg->NemorIni(reg->LoginUser(), "wrong-password"), dir.path());
    try {
        db.Open();
        QFAIL("a wrong password was accepted");
    } catch (const EDBEngineError& e) {
        QVERIFY2(e.Message.contains(refusal), qPrintable(e.Message));
    }
}

void tst_Registry::serverLoginRights_data() {
    QTest::addColumn<Schema>("schema");
    QTest::addColumn<LoginRights>("rights");
    QTest::addColumn<QString>("refusedAt"); // the first statement refused, or none
    QTest::addColumn<QString>("refusal");
    QTest::newRow("program, split") << Schema::Split << LoginRights::Program << ""
                                    << "";
    // The same rights as in the row above, but in the combined schema they do not cover the
    // generator, so the last statement is the one refused.
    QTest::newRow("program, combined") << Schema::Combined << LoginRights::Program << "SET GENERATOR"
                                       << "no permission for ALTER access to GENERATOR";
    QTest::newRow("no ALTER ANY SEQUENCE") << Schema::Split << LoginRights::NoAlterSequence << "SET GENERATOR"
                                           << "no permission for ALTER access to GENERATOR";
    QTest::newRow("read only") << Schema::Split << LoginRights::ReadIktato << "UPDATE iktato"
                               << "no permission for UPDATE access to TABLE IKTATO";
}

// What a Firebird server login may do, in one transaction that is rolled back: read iktato, update
// iktato and franking, set the generator (the program's rights in the split schema); the first
// statement that its rights do not cover is refused with the server's message.
void tst_Registry::serverLoginRights() {
    QFETCH(Schema, schema);
    QFETCH(LoginRights, rights);
    QFETCH(QString, refusedAt);
    QFETCH(QString, refusal);
    REQUIRE_REGISTRY(DbKind::FirebirdServer);
    QTemporaryDir dir;
    auto reg = Registry::Create(DbKind::FirebirdServer, schema, dir.path());
    QVERIFY(reg);
    // Entry 1 and franking row 10 are the rows that the two UPDATE statements below name.
    QVERIFY(schema == Schema::Split ? reg->AddSplitEntry(1, At(2026, 1, 2), 2025, 7, 1, 10)
                                    : reg->AddEntry(1, At(2026, 1, 2), "2025/7", 1, 10));
    QVERIFY(reg->AddFranking(10, "2025/7"));
    QString user = reg->LoginUser(), password = reg->LoginPassword();
    // The fixture's own login already has the program's rights; the other sets of rights need a
    // user of their own.
    if (rights != LoginRights::Program) {
        // The process id keeps the names apart when several test runs share one server.
        user = QStringLiteral("TRV_RIGHTS_%1").arg(QCoreApplication::applicationPid());
        password = "r;{i}=ghts";
        QVERIFY(reg->AddLogin(user, password, rights));
    }
    // The order decides what counts as the first refusal. A read-only login passes the SELECT and
    // stops at "UPDATE iktato"; one without the right to alter sequences passes three statements
    // and stops at SET GENERATOR.
    const QStringList statements{"SELECT id FROM iktato", "UPDATE iktato SET fr_id = 10 WHERE id = 1",
                                 "UPDATE franking SET iktato = '2026/1' WHERE id = 10",
                                 "SET GENERATOR gen_id_ikt_sorszam TO 1"};
    TDatabase db("RegistryRights");
    ConfigureFromIni(db, reg->NemorIni(user, password), dir.path());
    QString refused, message;
    try {
        db.Open();
        db.StartTransaction();
        for (const QString& sql : statements) {
            TQuery q;
            q.DatabaseName = "RegistryRights";
            q.SetSQL(sql);
            try {
                if (sql.startsWith("SELECT"))
                    q.Open();
                else
                    q.ExecSQL();
            } catch (const EDBEngineError& e) {
                refused = sql;
                message = e.Message;
                break;
            }
        }
        // Reached after a refusal as well as after a full pass, so no statement's effect is kept.
        db.Rollback();
    } catch (const Exception& e) {
        QFAIL(qPrintable(e.ClassName() + ": " + e.Message));
    }
    // With no refusal expected, none may have come; otherwise the refused statement must begin
    // with the expected text.
    QVERIFY2(refusedAt.isEmpty() ? refused.isEmpty() : refused.startsWith(refusedAt),
             qPrintable(refused + ": " + message));
    QVERIFY2(message.contains(refusal), qPrintable(message));
    // Read through the fixture, outside the login's transaction: the generator and the franking
    // number must be as before, even in the case where all four statements ran.
    QCOMPARE(reg->GeneratorValue(), 0);
    QCOMPARE(reg->Frankings(), (Numbers{{10, "2025/7"}}));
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
    // The name is the same and only the file behind it has changed. If the settings cached at the
    // first connection were used again, the answer would still be "combined".
    QCOMPARE(markerThrough("registry_rewritten"), "split");
    Registry::RemoveDsn("registry_rewritten");
}

// The tests open no windows, so an application object without a GUI is enough and no display is
// needed.
QTEST_GUILESS_MAIN(tst_Registry)
#include "tst_Registry.moc"

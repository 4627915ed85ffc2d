// The real program on input it was not made for: a nemor.ini with binary bytes, very long lines and
// values; listed rows with NULL wherever the schema lets them have it; texts from the server and the
// configuration that Windows-1250 cannot hold. Nothing crashes or hangs, nothing is changed that a run
// should not change, and the log file stays whole.
#include "fMain_.h"
#include "platform/CodePage.h"
#include "platform/TApplication.h"
#include "support/MessageBoxScript.h"
#include "support/ProgramRun.h"
#include "support/ProgramTexts.h"
#include "support/Registry.h"
#include "support/RegistryDump.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTest>

namespace {
const SaveClock Saved{QTime(8, 45)};

QByteArray Junk(quint32 seed, int size) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random.bounded(256));
        // No section of its own: a stray "[" line could open one before the real ones.
        if (c == '[') c = '{';
    }
    return bytes;
}

// Three entries of this year in the combined schema, on Firebird.
std::unique_ptr<Registry> ThreeEntries(const QString& folder) {
    auto reg = Registry::Create(DbKind::Firebird, Schema::Combined, folder);
    if (!reg) return nullptr;
    const int y = ThisYear();
    for (int i = 1; i <= 3; ++i)
        if (!reg->AddEntry(i, Saved(y, i, 1), QStringLiteral("%1/%2").arg(y - 1).arg(i), 1, QVariant()))
            return nullptr;
    return reg;
}
} // namespace

class tst_BadInput : public QObject {
    Q_OBJECT
private slots:
    void configurationFile_data();
    void configurationFile();
    void nullColumns_data();
    void nullColumns();
    void textOutsideTheCodePage_data();
    void textOutsideTheCodePage();
    void captionOutsideTheCodePage();
};

// nemor.ini files that no registry application writes. "%db" stands for the Firebird file of three
// entries, "%dsn" for an ODBC data source name. Each either lists the entries (an empty box text) or
// shows the failure box with this caption.
void tst_BadInput::configurationFile_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("caption"); // empty: the listing comes
    const QByteArray good = "[General]\r\nServerType=InterBase\r\n[InterBase]\r\nSERVER NAME=%db\r\n"
                            "USER NAME=SYSDBA\r\nPASSWORD=masterkey\r\n";
    QTest::newRow("binary bytes around the sections")
        << Junk(1, 4000) + "\r\n" + good + Junk(2, 4000) << QString();
    QTest::newRow("lines of a megabyte between the keys")
        << "[General]\r\n" + QByteArray(1 << 20, 'g') +
               "\r\nServerType=InterBase\r\n[InterBase]\r\nJUNK=" + QByteArray(1 << 20, 'j') +
               "\r\nSERVER NAME=%db\r\n" + QByteArray(1 << 20, '=') + "\r\n"
        << QString();
    QTest::newRow("a NUL ends the value")
        << "[General]\r\nServerType=InterBase\r\n[InterBase]\r\nSERVER NAME=%db" + QByteArray(1, '\0') +
               Junk(3, 200).replace('\n', ' ') + "\r\n"
        << QString();
    QTest::newRow("no line ends at all, old Mac file") << QByteArray(good).replace("\r\n", "\r") << QString();
    const QByteArray longName(100000, 'n');
    QTest::newRow("SERVER NAME of 100000 characters")
        << "[General]\r\nServerType=InterBase\r\n[InterBase]\r\nSERVER NAME=/" + longName + "\r\n"
        << " (InterBase->/" + QString::fromLatin1(longName) + ")";
    QTest::newRow("ODBC DSN of 100000 characters")
        << "[General]\r\nServerType=ODBC\r\nDriverName=PostgreSQL Unicode\r\n[ODBC]\r\nODBC DSN=" + longName +
               "\r\n"
        << " (ODBC - PostgreSQL Unicode ->" + QString::fromLatin1(longName) + ")";
    QTest::newRow("a password of a megabyte")
        << "[General]\r\nServerType=ODBC\r\nDriverName=PostgreSQL Unicode\r\n[ODBC]\r\nODBC DSN=%dsn\r\n"
           "USER NAME=nobody_here\r\nPASSWORD=" +
               QByteArray(1 << 20, 'p') + "\r\n"
        << " (ODBC - PostgreSQL Unicode ->%dsn)";
    QTest::newRow("a driver name of binary bytes")
        << "[General]\r\nServerType=ODBC\r\nDriverName=" +
               Junk(4, 300).replace('\r', ' ').replace('\n', ' ') + "\r\n[ODBC]\r\nODBC DSN=x\r\n"
        << QString("(ODBC - driver)");
    QTest::newRow("ServerType of binary bytes")
        << "[General]\r\nServerType=" + Junk(5, 300).replace('\r', ' ').replace('\n', ' ') + "\r\n" +
               good.mid(33)
        << " (Oracle->)";
}

void tst_BadInput::configurationFile() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, caption);
    ProgramFolder folder;
    std::unique_ptr<Registry> reg;
    if (ini.contains("%db")) {
        REQUIRE_REGISTRY(DbKind::Firebird);
        reg = ThreeEntries(folder.Path());
        QVERIFY(reg);
        ini.replace("%db", QFile::encodeName(reg->Database()));
    }
    const QString dsn = qEnvironmentVariable("TRASVOLD_PG_DSN", QStringLiteral("trasvold_pg"));
    ini.replace("%dsn", dsn.toLatin1());
    caption.replace(QStringLiteral("%dsn"), dsn);
    folder.WriteIni(ini);

    MessageBoxScript script;
    script.SetTimeout(120000);
    QString driverCaption;
    if (caption.isEmpty()) {
        script.Expect(kNoticeTitle, CountText(3), QMessageBox::Information, MessageBoxScript::OkOnly,
                      QMessageBox::Ok);
        script.Do([] { fMain->Close(); });
    } else if (caption == "(ODBC - driver)") {
        // The driver name shows as the configuration reader decoded it.
        script.ExpectMatch(kErrorTitle,
                           QRegularExpression("^" + QRegularExpression::escape(kOpenFailed) + " \\(ODBC - "),
                           QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok,
                           [&](QMessageBox* box) { driverCaption = box->text().mid(kOpenFailed.size()); });
    } else {
        script.Expect(kErrorTitle, kOpenFailed + caption, QMessageBox::Critical, MessageBoxScript::OkOnly,
                      QMessageBox::Ok);
    }
    QStringList log;
    QCOMPARE(RunProgram(folder, {}, [&] { log = fMain->mLog->Lines->Lines(); }), 0);
    CHECK_SCRIPT(script);
    if (caption.isEmpty()) {
        const QStringList expected{"Database: (InterBase->" + reg->Database() + ") ver7", CountText(3)};
        CHECK_LINES(log, expected);
        QCOMPARE(folder.ReadLog(folder.LogFiles().value(0)), FileOf(expected));
    } else {
        QVERIFY(log.isEmpty());
        QVERIFY(folder.LogFiles().isEmpty());
        if (!driverCaption.isEmpty()) QVERIFY(driverCaption.endsWith(" ->x)"));
    }
}

// Listed rows with NULL in every column the schema allows. The rows: 5 with only its id and save date,
// 12 in full with its franking row, 3 not listed for its NULL save date. With "null id" the table has
// no key, and a row with nothing but a save date lies between 5 and 12 by save date; the split listing
// orders by id, and the server puts NULL first (Firebird, SQLite: the first column is NULL, which reads
// as an empty listing) or last (PostgreSQL: the split run refuses the row without an id and changes
// nothing).
void tst_BadInput::nullColumns_data() {
    QTest::addColumn<DbKind>("kind");
    QTest::addColumn<Schema>("schema");
    QTest::addColumn<bool>("nullId");
    for (DbKind k : Registry::Kinds())
        for (Schema s : {Schema::Combined, Schema::Split})
            for (bool nullId : {false, true})
                QTest::newRow(
                    qPrintable(Registry::KindName(k) + ", " + SchemaName(s) + (nullId ? ", null id" : "")))
                    << k << s << nullId;
}

void tst_BadInput::nullColumns() {
    QFETCH(DbKind, kind);
    QFETCH(Schema, schema);
    QFETCH(bool, nullId);
    REQUIRE_REGISTRY(kind);
    ProgramFolder folder;
    auto reg = Registry::Create(kind, schema, folder.Path());
    QVERIFY(reg);
    folder.WriteIni(reg->NemorIni());
    const bool combined = schema == Schema::Combined;
    // Every column nullable, no key.
    QVERIFY(reg->Exec("DROP TABLE iktato"));
    QVERIFY(reg->Exec(combined
                          ? "CREATE TABLE iktato (id INTEGER, savedate TIMESTAMP, iktatoszam VARCHAR(24), "
                            "alszam INTEGER, fr_id INTEGER)"
                          : "CREATE TABLE iktato (id INTEGER, savedate TIMESTAMP, ikt_ev INTEGER, "
                            "ikt_sorszam INTEGER, ikt_alszam INTEGER, fr_id INTEGER)"));
    const int y = ThisYear();
    const QString columns = combined ? "id, savedate, iktatoszam, alszam, fr_id"
                                     : "id, savedate, ikt_ev, ikt_sorszam, ikt_alszam, fr_id";
    const auto add = [&](const QString& values) {
        return reg->Exec(QStringLiteral("INSERT INTO iktato (%1) VALUES (%2)").arg(columns, values));
    };
    const QString nulls = combined ? "NULL, NULL, NULL" : "NULL, NULL, NULL, NULL";
    QVERIFY(add("5, " + reg->TimestampLiteral(Saved(y, 1, 1)) + ", " + nulls));
    QVERIFY(add(
        combined
            ? QStringLiteral("12, %1, '%2/19', 3, 120").arg(reg->TimestampLiteral(Saved(y, 3, 3))).arg(y - 1)
            : QStringLiteral("12, %1, %2, 19, 3, 120")
                  .arg(reg->TimestampLiteral(Saved(y, 3, 3)))
                  .arg(y - 1)));
    QVERIFY(add(combined ? QStringLiteral("3, NULL, '%1/99', 1, 30").arg(y - 1)
                         : QStringLiteral("3, NULL, %1, 99, 1, 30").arg(y - 1)));
    if (nullId) QVERIFY(add("NULL, " + reg->TimestampLiteral(Saved(y, 2, 2)) + ", " + nulls));
    QVERIFY(reg->AddFranking(30, QStringLiteral("%1/99").arg(y - 1)));
    QVERIFY(reg->AddFranking(120, QStringLiteral("%1/19").arg(y - 1)));
    const QStringList before = Dump(*reg);

    const int listed = nullId ? 3 : 2;
    const bool nullFirst = nullId && !combined && kind != DbKind::PostgreSQL;
    const bool refused = nullId && !combined && !nullFirst;
    const QString refusal = QStringLiteral("Field 'id' must have a value");
    MessageBoxScript script;
    QStringList grid;
    script.Expect(kNoticeTitle, CountText(listed), QMessageBox::Information, MessageBoxScript::OkOnly,
                  QMessageBox::Ok, [&](QMessageBox*) {
                      for (int r = 0; r < fMain->DBGrid1->model()->rowCount(); ++r)
                          grid << fMain->DBGrid1->CellText(r, 1);
                  });
    if (nullFirst) {
        script.Expect(kNoticeTitle, kNoEntry, QMessageBox::Critical, MessageBoxScript::OkOnly,
                      QMessageBox::Ok);
    } else {
        script.Do([] { fMain->Button1->click(); });
        ExpectConfirm(script);
        if (refused) {
            script.Expect(kErrorTitle, "Hiba: " + refusal, QMessageBox::Critical, MessageBoxScript::OkOnly,
                          QMessageBox::Ok);
        } else if (!combined) {
            script.Expect(kNoticeTitle, kReview, QMessageBox::Question, MessageBoxScript::YesNo,
                          QMessageBox::Yes);
            ExpectOutcome(script, true);
        }
        script.Do([] { fMain->Close(); });
    }
    QStringList log;
    QCOMPARE(RunProgram(folder, {}, [&] { log = fMain->mLog->Lines->Lines(); }), 0);
    CHECK_SCRIPT(script);
    QCOMPARE(grid.size(), listed);
    // A NULL number, or a NULL part of the split listing's number: an empty cell.
    QVERIFY(grid.contains(QString()));

    if (nullFirst) {
        CHECK_LINES(Dump(*reg), before);
        QVERIFY(folder.LogFiles().isEmpty());
        return;
    }
    if (refused) {
        CHECK_LINES(Dump(*reg), before);
        CHECK_LINES(log,
                    (QStringList{log.value(0), CountText(listed), "Error: " + refusal, "Rolling back..."}));
        return;
    }
    // The row without an id is matched by no update.
    QList<std::pair<qint64, qint64>> entries{{5, -1}};
    if (nullId && combined) entries.append({-1, -1});
    entries.append({12, 120});
    CHECK_LINES(Dump(*reg), Renumbered(before, schema, y, entries, listed));
    QStringList expectedLog{log.value(0), CountText(listed)};
    if (!combined) expectedLog << "Commit.";
    CHECK_LINES(log, expectedLog);
}

// The server's message, and the data it quotes, hold characters that Windows-1250 lacks: the box shows
// them as they came, the log file has "?" for each, one for a pair of surrogates too, and stays whole.
void tst_BadInput::textOutsideTheCodePage_data() {
    QTest::addColumn<DbKind>("kind");
    // Not SQLite: its ODBC driver here keeps only the low byte of each such character of a statement.
    for (DbKind k : {DbKind::Firebird, DbKind::PostgreSQL})
        QTest::newRow(qPrintable(Registry::KindName(k))) << k;
}

void tst_BadInput::textOutsideTheCodePage() {
    QFETCH(DbKind, kind);
    REQUIRE_REGISTRY(kind);
    ProgramFolder folder;
    auto reg = Registry::Create(kind, Schema::Combined, folder.Path());
    QVERIFY(reg);
    folder.WriteIni(reg->NemorIni());
    const int y = ThisYear();
    const QString odd = QStringLiteral("ж中😀");
    QVERIFY(reg->AddEntry(5, Saved(y, 1, 1), QStringLiteral("%1/17").arg(y - 1), 1, QVariant()));
    QVERIFY(reg->AddEntry(8, Saved(y, 2, 2), odd, 2, QVariant()));
    switch (kind) {
    case DbKind::PostgreSQL:
        QVERIFY(reg->Exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                          "IF OLD.id = 8 THEN RAISE EXCEPTION 'Hibás: ж中 😀 [%]', OLD.iktatoszam; END IF; "
                          "RETURN NEW; END $$"));
        QVERIFY(reg->Exec(
            "CREATE TRIGGER refuse BEFORE UPDATE ON iktato FOR EACH ROW EXECUTE FUNCTION refuse()"));
        break;
    case DbKind::Firebird:
    case DbKind::FirebirdServer:
        QVERIFY(reg->Exec("CREATE EXCEPTION refused 'Hibás: ж中 😀'"));
        QVERIFY(reg->Exec(
            "CREATE TRIGGER refuse FOR iktato BEFORE UPDATE AS BEGIN "
            "IF (OLD.id = 8) THEN EXCEPTION refused 'Hibás: ж中 😀 [' || OLD.iktatoszam || ']'; END"));
        break;
    case DbKind::SQLite:
        break;
    }
    const QStringList before = Dump(*reg);

    MessageBoxScript script;
    QString message;
    QStringList grid;
    script.Expect(kNoticeTitle, CountText(2), QMessageBox::Information, MessageBoxScript::OkOnly,
                  QMessageBox::Ok, [&](QMessageBox*) {
                      for (int r = 0; r < fMain->DBGrid1->model()->rowCount(); ++r)
                          grid << fMain->DBGrid1->CellText(r, 1);
                  });
    script.Do([] { fMain->Button1->click(); });
    ExpectConfirm(script);
    script.ExpectMatch(kErrorTitle, QRegularExpression("^Hiba: .*Hibás: ж中 😀 \\[ж中😀\\]"),
                       QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok,
                       [&](QMessageBox* box) { message = box->text().mid(6); });
    script.Do([] { fMain->Close(); });
    QStringList log;
    QCOMPARE(RunProgram(folder, {}, [&] { log = fMain->mLog->Lines->Lines(); }), 0);
    CHECK_SCRIPT(script);
    QCOMPARE(grid, (QStringList{QStringLiteral("%1/17").arg(y - 1), odd}));
    CHECK_LINES(Dump(*reg), before);
    const QStringList expected{log.value(0), CountText(2), "Error: " + message, "Rolling back..."};
    CHECK_LINES(log, expected);
    const QByteArray file = folder.ReadLog(folder.LogFiles().value(0));
    QCOMPARE(file, FileOf(expected));
    QVERIFY2(file.contains("Hib\xE1s: ?? ? [???]"), file.constData());
    QVERIFY(file.endsWith("\r\nRolling back...\r\n"));
}

// The database's path holds such characters, in a nemor.ini written as UTF-8 with its byte-order
// mark: the caption shows the path whole, and the log file's first line has "?" for each.
void tst_BadInput::captionOutsideTheCodePage() {
    REQUIRE_REGISTRY(DbKind::Firebird);
    ProgramFolder folder;
    const QString odd = QStringLiteral("ж中😀");
    QVERIFY(QDir(folder.Path()).mkdir(odd));
    auto reg = ThreeEntries(folder.Path() + u'/' + odd);
    QVERIFY(reg);
    QVERIFY(reg->Database().contains(odd));
    folder.WriteIni("\xEF\xBB\xBF[General]\r\nServerType=InterBase\r\n[InterBase]\r\nSERVER NAME=" +
                    reg->Database().toUtf8() + "\r\n");
    MessageBoxScript script;
    script.Expect(kNoticeTitle, CountText(3), QMessageBox::Information, MessageBoxScript::OkOnly,
                  QMessageBox::Ok);
    script.Do([] { fMain->Close(); });
    QString caption;
    QCOMPARE(RunProgram(folder, {}, [&] { caption = fMain->lConn->Caption(); }), 0);
    CHECK_SCRIPT(script);
    QCOMPARE(caption, "Database: (InterBase->" + reg->Database() + ") ver7");
    QString questioned = reg->Database();
    questioned.replace(odd, QStringLiteral("???"));
    QCOMPARE(folder.ReadLog(folder.LogFiles().value(0)),
             "Database: (InterBase->" + questioned.toLatin1() + ") ver7\r\n" + FileOf({CountText(3)}));
}

QTEST_MAIN(tst_BadInput)
#include "tst_BadInput.moc"

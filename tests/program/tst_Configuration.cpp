// How nemor.ini decides the server kind and sets up the connection: driver name, parameter list and
// the connection caption, read back from the program after a real start.
#include "fMain_.h"
#include "platform/CodePage.h"
#include "platform/TApplication.h"
#include "platform/TScreen.h"
#include "support/MessageBoxScript.h"
#include "support/ProgramRun.h"
#include "support/ProgramTexts.h"
#include "support/Registry.h"
#include "support/TestHelpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The SQLite ODBC driver's library, as scripts/test found it.
QString SqliteOdbcLibrary() {
    // Null when the variable is not set; refinementKeepsTheOdbcConnection takes that as no driver
    // and skips its rows.
    return qEnvironmentVariable("TRASVOLD_SQLITE_ODBC_LIBRARY");
}

// What activation left behind, read when the program has ended and before its window goes.
struct SetUp {
    // -1 stands for a kind not read yet. If the reader did not run, kindAndSetUp sees it here,
    // since the false in Connected is what that test expects anyway.
    int Kind = -1;
    QString DriverName;
    QStringList Params;
    QString Caption;
    bool Connected = false;
    QStringList Log;
};

// Copies everything out of the live window, so the checks can run after RunProgram has returned
// and need not touch fMain. Call it from a box's handler or from the reader given to RunProgram,
// while fMain still exists.
SetUp ReadSetUp() {
    SetUp s;
    s.Kind = ServerKind;
    s.DriverName = fMain->DB->DriverName;
    s.Params = fMain->DB->Params.Lines();
    s.Caption = fMain->lConn->Caption();
    s.Connected = fMain->DB->Connected();
    s.Log = fMain->mLog->Lines->Lines();
    return s;
}

// Qt Test calls the _data functions before init() makes a row's folder, so the rows hold @DIR@ and
// @DB@ and the test fills them in later. With the folder /tmp/x, "SERVER NAME=@DIR@/none.fdb"
// becomes "SERVER NAME=/tmp/x/none.fdb". Left out, db is empty and @DB@ would simply vanish, so
// only texts without that mark may omit it.
QString Filled(QString text, const QString& dir, const QString& db = QString()) {
    text.replace(QStringLiteral("@DIR@"), dir);
    text.replace(QStringLiteral("@DB@"), db);
    return text;
}
QStringList Filled(QStringList lines, const QString& dir, const QString& db = QString()) {
    // The list came by value, so writing through the reference leaves the row's own list as it
    // was.
    for (QString& l : lines)
        l = Filled(l, dir, db);
    return lines;
}
} // namespace

// The three tests share one pattern: write nemor.ini into a fresh folder, tell the script which
// box to expect, run the program, then compare a SetUp with the row. They differ in when the SetUp
// is read: after the end where the connection fails, during the count box where it succeeds.
class tst_Configuration : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first start of the program, so that the ODBC driver manager finds
    // ODBCINI already set. Opening the file for writing and closing it leaves an empty list of
    // data sources, which hides the ones of the user's own account.
    void initTestCase() {
        // Data sources of this test only: the alias "DB" must not exist unless a test writes it.
        QVERIFY(FOdbc.isValid());
        QFile ini(FOdbc.filePath("odbc.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.close();
        qputenv("ODBCINI", QFile::encodeName(ini.fileName()));
    }
    // Runs before each data row, so no nemor.ini, database or log file of one row is there for the
    // next. FFolder is null outside a row, also while the _data functions run.
    void init() { FFolder = std::make_unique<ProgramFolder>(); }
    void cleanup() { FFolder.reset(); }

    // Configurations that cannot connect here: the outcome of the set-up shows in the failure box
    // and in what the connection holds when the program has ended.
    void kindAndSetUp_data();
    void kindAndSetUp();
    // A section copied whole onto a real Firebird registry: the program connects with it and lists.
    void parameterSectionOnFirebird_data();
    void parameterSectionOnFirebird();
    // The refinement changes the kind only: the connection stays the ODBC one of DriverName. The
    // driver names are paths of the SQLite ODBC driver in folders named like other drivers.
    void refinementKeepsTheOdbcConnection_data();
    void refinementKeepsTheOdbcConnection();

private:
    std::unique_ptr<ProgramFolder> FFolder;
    // Belongs to the test object and not to a row: ODBCINI points into it for the whole process.
    QTemporaryDir FOdbc;
};

void tst_Configuration::kindAndSetUp_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("driverName");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("caption");

    const QString ib = QStringLiteral("[InterBase]\r\nSERVER NAME=@DIR@/none.fdb\r\nUSER NAME=SYSDBA\r\n");
    const QStringList ibParams{"SERVER NAME=@DIR@/none.fdb", "USER NAME=SYSDBA"};
    const QString ibCaption = QStringLiteral(" (InterBase->@DIR@/none.fdb)");
    const QString ora = QStringLiteral("[Oracle]\r\nSERVER NAME=ora\r\nUSER NAME=scott\r\n");
    const QStringList oraParams{"SERVER NAME=ora", "USER NAME=scott"};
    const QString odbc = QStringLiteral("[ODBC]\r\nODBC DSN=adatok\r\nUSER NAME=iktato\r\n");
    const QStringList odbcParams{"ODBC DSN=adatok", "USER NAME=iktato"};
    // The three sections stand together, each with values of its own, so params and caption show
    // which one was read. A wrong choice gives another list, not an empty one.
    const QString others = ib + ora + odbc;

    // A missing ServerType and an empty one part ways in these rows: without the key the kind is
    // InterBase, while "ServerType=" counts as an unknown name and gives Oracle.
    QTest::newRow("no section General") << others << int(skInterBase) << "INTRBASE" << ibParams << ibCaption;
    QTest::newRow("no key ServerType") << "[General]\r\nDriverName=SQLite3\r\n" + others << int(skInterBase)
                                       << "INTRBASE" << ibParams << ibCaption;
    QTest::newRow("ServerType empty: Oracle") << "[General]\r\nServerType=\r\n" + others << int(skOracle)
                                              << "ORACLE" << oraParams << " (Oracle->ora)";
    QTest::newRow("ORACLE") << "[General]\r\nServerType=ORACLE\r\n" + others << int(skOracle) << "ORACLE"
                            << oraParams << " (Oracle->ora)";
    QTest::newRow("oracle") << "[General]\r\nServerType=oracle\r\n" + others << int(skOracle) << "ORACLE"
                            << oraParams << " (Oracle->ora)";
    QTest::newRow("iNTERbASE") << "[General]\r\nServerType=iNTERbASE\r\n" + others << int(skInterBase)
                               << "INTRBASE" << ibParams << ibCaption;
    // The name has to match whole. "InterBase6" and, with its blank, "MS SQL" are unknown names,
    // and those end at Oracle with the [Oracle] section's parameters.
    QTest::newRow("InterBase6: Oracle") << "[General]\r\nServerType=InterBase6\r\n" + others << int(skOracle)
                                        << "ORACLE" << oraParams << " (Oracle->ora)";
    QTest::newRow("MS SQL: Oracle") << "[General]\r\nServerType=MS SQL\r\n" + others << int(skOracle)
                                    << "ORACLE" << oraParams << " (Oracle->ora)";
    QTest::newRow("PostgreSQL: Oracle")
        << "[General]\r\nServerType=PostgreSQL\r\nDriverName=PostgreSQL Unicode\r\n" + others << int(skOracle)
        << "ORACLE" << oraParams << " (Oracle->ora)";
    // Only a to z are upper-cased: ß does not become SS.
    QTest::newRow("MßQL: Oracle") << "[General]\r\nServerType=MßQL\r\n" + others << int(skOracle) << "ORACLE"
                                  << oraParams << " (Oracle->ora)";
    // Neither a section nor DriverName is read, and the alias "DB" does not exist here.
    QTest::newRow("MSSQL") << "[General]\r\nServerType=MSSQL\r\nDriverName=SQL Server\r\n" + others
                           << int(skMSSQL) << "" << QStringList{} << "lConn";
    QTest::newRow("mssql") << "[General]\r\nServerType=mssql\r\n" + others << int(skMSSQL) << ""
                           << QStringList{} << "lConn";
    QTest::newRow("odbc, driver that is not installed")
        << "[General]\r\nServerType=odbc\r\nDriverName=Nincs Ilyen\r\n" + others << int(skODBC)
        << "Nincs Ilyen" << odbcParams << " (ODBC - Nincs Ilyen ->adatok)";
    // DriverName follows the same split between missing and empty: missing, it becomes "ODBC";
    // empty, it stays empty. The caption puts the name between " (ODBC - " and " ->", so an empty
    // one leaves two blanks side by side, as the next row expects.
    QTest::newRow("ODBC without DriverName") << "[General]\r\nServerType=ODBC\r\n" + others << int(skODBC)
                                             << "ODBC" << odbcParams << " (ODBC - ODBC ->adatok)";
    // An empty driver name opens the alias "DB", which is not there.
    QTest::newRow("ODBC, DriverName empty") << "[General]\r\nServerType=ODBC\r\nDriverName=\r\n" + others
                                            << int(skODBC) << "" << odbcParams << " (ODBC -  ->adatok)";
    QTest::newRow("ODBC refined to MSSQL: the box keeps the ODBC caption")
        << "[General]\r\nServerType=ODBC\r\nDriverName=SQL Server\r\n" + others << int(skMSSQL)
        << "SQL Server" << odbcParams << " (ODBC - SQL Server ->adatok)";
    // The kind turns to Oracle by the driver's name, yet the parameters and the caption still come
    // from [ODBC]. The [Oracle] section in the same file would show up in params if it were used.
    QTest::newRow("ODBC refined to Oracle: no Oracle set-up")
        << "[General]\r\nServerType=ODBC\r\nDriverName=Oracle in OraHome\r\n" + others << int(skOracle)
        << "Oracle in OraHome" << odbcParams << " (ODBC - Oracle in OraHome ->adatok)";

    // Sections without the caption's parameter, empty or missing.
    QTest::newRow("InterBase without SERVER NAME")
        << "[General]\r\nServerType=InterBase\r\n[InterBase]\r\nUSER NAME=SYSDBA\r\n[Oracle]\r\nSERVER "
           "NAME=ora\r\n"
        << int(skInterBase) << "INTRBASE" << QStringList{"USER NAME=SYSDBA"} << " (InterBase->)";
    // A missing section is no error of its own: the list stays empty, the caption ends in "->)",
    // and it is the opening of the connection that fails.
    QTest::newRow("InterBase section missing")
        << "[General]\r\nServerType=InterBase\r\n" + ora + odbc << int(skInterBase) << "INTRBASE"
        << QStringList{} << " (InterBase->)";
    QTest::newRow("Oracle section empty") << "[General]\r\nServerType=Oracle\r\n[Oracle]\r\n" + ib
                                          << int(skOracle) << "ORACLE" << QStringList{} << " (Oracle->)";
    QTest::newRow("ODBC without ODBC DSN")
        << "[General]\r\nServerType=ODBC\r\nDriverName=Nincs Ilyen\r\n[ODBC]\r\nDATABASE=adatok\r\n" + ib
        << int(skODBC) << "Nincs Ilyen" << QStringList{"DATABASE=adatok"} << " (ODBC - Nincs Ilyen ->)";
    QTest::newRow("ODBC section missing")
        << "[General]\r\nServerType=ODBC\r\nDriverName=Nincs Ilyen\r\n" + ib << int(skODBC) << "Nincs Ilyen"
        << QStringList{} << " (ODBC - Nincs Ilyen ->)";

    // The caption's parameter found without regard to letter case, its value whole.
    QTest::newRow("server name in small letters, value holding =")
        << "[General]\r\nServerType=Oracle\r\n[Oracle]\r\nUSER NAME=scott\r\nserver "
           "name=ora=1;x=2\r\nPASSWORD=\r\n"
        << int(skOracle) << "ORACLE" << QStringList{"USER NAME=scott", "server name=ora=1;x=2", "PASSWORD="}
        << " (Oracle->ora=1;x=2)";
    // The name ends at the first "=", so "Odbc Dsn=a=b" gives the value "a=b". A line with nothing
    // after its "=" stays in the list.
    QTest::newRow("Odbc Dsn in mixed case, value holding =")
        << "[General]\r\nServerType=ODBC\r\nDriverName=Nincs Ilyen\r\n[ODBC]\r\nOdbc "
           "Dsn=a=b\r\nLANGDRIVER=\r\n"
        << int(skODBC) << "Nincs Ilyen" << QStringList{"Odbc Dsn=a=b", "LANGDRIVER="}
        << " (ODBC - Nincs Ilyen ->a=b)";
}

void tst_Configuration::kindAndSetUp() {
    QFETCH(QString, ini);
    QFETCH(int, kind);
    QFETCH(QString, driverName);
    QFETCH(QStringList, params);
    QFETCH(QString, caption);
    const QString dir = FFolder->Path();
    // The marks are filled in first, then the whole text is turned into Windows-1250 bytes, the
    // encoding in which the program's files are kept. The ß of one row thus reaches the file as a
    // single byte.
    FFolder->WriteIni(CodePage::ToCp1250(Filled(ini, dir)));
    caption = Filled(caption, dir);

    MessageBoxScript script;
    // Starts at another value than the one expected, so the hourglass can only come from the
    // handler, that is from the moment the failure box is up.
    TCursor cursor = crDefault;
    script.Expect(kErrorTitle, kOpenFailed + caption, QMessageBox::Critical, MessageBoxScript::OkOnly,
                  QMessageBox::Ok, [&](QMessageBox*) { cursor = Screen->Cursor(); });
    SetUp s;
    // A connection that fails is still an orderly end: the exit code is 0. The reader runs after
    // the box is answered and fills s before the window goes.
    QCOMPARE(RunProgram(*FFolder, {}, [&] { s = ReadSetUp(); }), 0);
    QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
    QCOMPARE(s.Kind, kind);
    QCOMPARE(s.DriverName, driverName);
    QCOMPARE(s.Params, Filled(params, dir));
    QCOMPARE(s.Caption, caption);
    QVERIFY(!s.Connected);
    QCOMPARE(cursor, crHourGlass);
    QVERIFY(s.Log.isEmpty());
    QVERIFY(FFolder->LogFiles().isEmpty());
}

void tst_Configuration::parameterSectionOnFirebird_data() {
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("caption");

    QTest::newRow("every key in file order, names as written, empty values")
        << "db"
        << "[General]\r\nServerType=InterBase\r\n[InterBase]\r\nUSER NAME=SYSDBA\r\nserver name=@DB@\r\n"
           "LANGDRIVER=\r\nSQLPASSTHRU MODE=SHARED AUTOCOMMIT\r\nPASSWORD=masterkey\r\nENABLE BCD=\r\n"
        << QStringList{"USER NAME=SYSDBA",   "server name=@DB@",
                       "LANGDRIVER=",        "SQLPASSTHRU MODE=SHARED AUTOCOMMIT",
                       "PASSWORD=masterkey", "ENABLE BCD="}
        << " (InterBase->@DB@)";
    // With no ServerType the kind falls to InterBase, and "[interbase]" is found in spite of its
    // small letters and its place after [Oracle].
    QTest::newRow("only the InterBase section, Server Name")
        << "db"
        << "[Oracle]\r\nSERVER NAME=ora\r\nUSER NAME=scott\r\n[interbase]\r\nServer Name=@DB@\r\n"
           "[ODBC]\r\nODBC DSN=adatok\r\n"
        << QStringList{"Server Name=@DB@"} << " (InterBase->@DB@)";
    // The folder's name puts both an "=" and an accented letter into the database path, so the
    // value must survive the split at the first "=" and the change of encoding.
    QTest::newRow("server name holding =")
        << "év=2026"
        << "[General]\r\nServerType=interbase\r\n[InterBase]\r\nSERVER NAME=@DB@\r\n"
        << QStringList{"SERVER NAME=@DB@"} << " (InterBase->@DB@)";
}

void tst_Configuration::parameterSectionOnFirebird() {
    QFETCH(QString, subfolder);
    QFETCH(QString, ini);
    QFETCH(QStringList, params);
    QFETCH(QString, caption);
    REQUIRE_REGISTRY(DbKind::Firebird);
    const QString folder = FFolder->Path() + u'/' + subfolder;
    QVERIFY(QDir().mkpath(folder));
    auto reg = Registry::Create(DbKind::Firebird, Schema::Combined, folder);
    QVERIFY(reg);
    // Two entries of this year and one of the last: the count box must say 2. A listing that took
    // in both years would say 3, and the script would report the box.
    QVERIFY(reg->AddEntry(1, ThisYear(1, 2), "2025/8", 1, QVariant()));
    QVERIFY(reg->AddEntry(2, ThisYear(3, 4), "2025/9", 1, QVariant()));
    QVERIFY(reg->AddEntry(3, LastYear(12, 30), "2025/7", 1, QVariant()));
    const QString dir = FFolder->Path();
    const QString db = reg->Database();
    FFolder->WriteIni(CodePage::ToCp1250(Filled(ini, dir, db)));

    MessageBoxScript script;
    SetUp whileListed;
    script
        .Expect(kNoticeTitle, CountText(2), QMessageBox::Information, MessageBoxScript::OkOnly,
                QMessageBox::Ok, [&](QMessageBox*) { whileListed = ReadSetUp(); })
        .Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(*FFolder), 0);
    QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
    QVERIFY(whileListed.Connected);
    QCOMPARE(whileListed.Kind, int(skInterBase));
    QCOMPARE(whileListed.DriverName, QString("INTRBASE"));
    QCOMPARE(whileListed.Params, Filled(params, dir, db));
    // The first tick has put the caption into the run log's first line.
    const QString shown = "Database:" + Filled(caption, dir, db) + " ver7";
    QCOMPARE(whileListed.Caption, shown);
    const QStringList logs = FFolder->LogFiles();
    QCOMPARE(logs.size(), 1);
    QVERIFY(FFolder->ReadLog(logs.first()).startsWith(CodePage::ToCp1250(shown) + "\r\n"));
}

void tst_Configuration::refinementKeepsTheOdbcConnection_data() {
    QTest::addColumn<QString>("driverFolder");
    QTest::addColumn<int>("kind");
    QTest::newRow("SQL Server") << "Microsoft SQL Server" << int(skMSSQL);
    QTest::newRow("sql server in small letters") << "sql server native client" << int(skMSSQL);
    // Where a path names several servers, Oracle goes before PostgreSQL and PostgreSQL before SQL
    // Server, whatever their order in the text: "Oracle to PostgreSQL" is Oracle.
    QTest::newRow("SQL SERVER and POSTGRE") << "PostgreSQL to SQL Server" << int(skPostgreSQL);
    QTest::newRow("postgres in small letters") << "postgres" << int(skPostgreSQL);
    QTest::newRow("SQL SERVER and ORACLE") << "SQL Server or Oracle" << int(skOracle);
    QTest::newRow("POSTGRE and ORACLE") << "Oracle to PostgreSQL" << int(skOracle);
    // "SQL Server" is looked for with its blank; without it the kind stays plain ODBC.
    QTest::newRow("MSSQL without a blank") << "MSSQL" << int(skODBC);
    QTest::newRow("SQLServer without a blank") << "SQLServer" << int(skODBC);
    QTest::newRow("none") << "SQLite" << int(skODBC);
}

void tst_Configuration::refinementKeepsTheOdbcConnection() {
    QFETCH(QString, driverFolder);
    QFETCH(int, kind);
    REQUIRE_REGISTRY(DbKind::SQLite);
    const QString library = SqliteOdbcLibrary();
    if (library.isEmpty() || !QFile::exists(library))
        QSKIP("no SQLite ODBC driver library (TRASVOLD_SQLITE_ODBC_LIBRARY): run the tests through "
              "scripts/test");
    QTemporaryDir drivers;
    QVERIFY(QDir(drivers.path()).mkpath(driverFolder));
    // The whole path is the DriverName, so the temporary folder and the file name are searched for
    // server names too. The file name must therefore hold none of them, or the row "none" would
    // change its kind.
    const QString driver = drivers.path() + u'/' + driverFolder + "/libsqlite3odbc.so";
    // A symbolic link: the driver that loads is the real SQLite one under another path. A relative
    // library path would be resolved from the link's folder, so the variable has to hold an
    // absolute one.
    QVERIFY(QFile::link(library, driver));

    auto reg = Registry::Create(DbKind::SQLite, Schema::Combined, FFolder->Path());
    QVERIFY(reg);
    QVERIFY(reg->AddEntry(1, ThisYear(1, 2), "2025/8", 1, QVariant()));
    QVERIFY(reg->AddEntry(2, ThisYear(2, 3), "2025/9", 1, QVariant()));
    QVERIFY(reg->AddEntry(3, LastYear(12, 30), "2025/7", 1, QVariant()));
    const QStringList params{"ODBC DSN=" + reg->DsnName(), "LANGDRIVER="};
    // The [Oracle] section is there for the rows refined to Oracle: were it read, params would
    // hold "SERVER NAME=ora" and the program would not list from SQLite.
    FFolder->WriteIni(CodePage::ToCp1250("[General]\r\nServerType=ODBC\r\nDriverName=" + driver +
                                         "\r\n[ODBC]\r\n" + params.join("\r\n") +
                                         "\r\n[Oracle]\r\nSERVER NAME=ora\r\n"));

    MessageBoxScript script;
    SetUp whileListed;
    script
        .Expect(kNoticeTitle, CountText(2), QMessageBox::Information, MessageBoxScript::OkOnly,
                QMessageBox::Ok, [&](QMessageBox*) { whileListed = ReadSetUp(); })
        .Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(*FFolder), 0);
    QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
    QVERIFY(whileListed.Connected);
    QCOMPARE(whileListed.Kind, kind);
    QCOMPARE(whileListed.DriverName, driver);
    QCOMPARE(whileListed.Params, params);
    QCOMPARE(whileListed.Caption, "Database: (ODBC - " + driver + " ->" + reg->DsnName() + ") ver7");
}

QTEST_MAIN(tst_Configuration)
#include "tst_Configuration.moc"

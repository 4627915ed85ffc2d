// Activation on every kind of server that can be had here, the ways it fails, and what never shows of
// the login. The program runs in this process on real databases; its boxes are answered by a script.
#include "fMain_.h"
#include "platform/CodePage.h"
#include "platform/TApplication.h"
#include "platform/TScreen.h"
#include "support/LoginRole.h"
#include "support/MessageBoxScript.h"
#include "support/ProgramRun.h"
#include "support/ProgramTexts.h"
#include "support/Registry.h"
#include "support/TestHelpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const QString kPgDriver = QStringLiteral("PostgreSQL Unicode");
// Texts a search finds wherever they leak to.
const QString kSecretUser = QStringLiteral("Us3r-Name-in-test");
// loginNeverShows searches for the first nine characters, so a change here must keep that
// beginning distinctive; ordinary text that held it would count as a leak.
const QString kSecretPassword = QStringLiteral("S3cr3t-Pw-in-test");

// Serves for nemor.ini and for the expected bytes of the log file, which are both Windows-1250.
QByteArray Ini(const QString& text) {
    return CodePage::ToCp1250(text);
}

// Three entries saved this year, one the year before.
bool FillRegistry(Registry& reg) {
    // CountText(3) in the tests below rests on these rows. The fourth entry is the counter-check:
    // a listing that did not stop at the year would say 4. The chain ends at the first entry that
    // cannot be saved, and the caller's QVERIFY then stops the test.
    return reg.AddEntry(1, ThisYear(1, 2), "2025/41", 1, QVariant()) &&
           reg.AddEntry(2, ThisYear(1, 3), "2025/42", 1, QVariant()) &&
           reg.AddEntry(3, ThisYear(2, 1), "2025/43", 1, QVariant()) &&
           reg.AddEntry(4, LastYear(12, 30), "2025/40", 1, QVariant());
}

// Where a text of a run turned up, or empty.
QString FoundIn(const QString& needle, const QList<std::pair<QString, QString>>& places) {
    // Returns each hit with its place and full text, so that the result can serve as the failure
    // message. The needle must not be empty, since an empty text is contained in every other.
    QStringList found;
    for (const auto& [where, text] : places)
        if (text.contains(needle, Qt::CaseInsensitive)) found << where + ": " + text;
    return found.join("\n");
}

// A free port on the loopback with nothing listening on it.
quint16 DeadPort() {
    // The socket is bound but never listens. Port 0 in the zeroed address lets the system pick a
    // free one, getsockname reads back which, and once the socket is closed a connection to that
    // port is refused. Returns 0 when a step fails, which the callers check.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    quint16 port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}
} // namespace

// Each test writes a nemor.ini, scripts the boxes, runs the whole program in this process and then
// looks at what the run left: values read from the live window, the boxes seen, the log files.
// Successful runs are read during the count box, when the connection is still open; failed ones
// also through the reader that RunProgram calls at the end.
class tst_Connection : public QObject {
    Q_OBJECT
private slots:
    // libpq takes a PGHOST that starts with a slash as the folder of the server's local socket.
    // This folder is empty, so a connection that names no server fails even on a machine where
    // PostgreSQL runs. Data sources with a Servername of their own are not affected.
    void initTestCase() {
        // A connection without a server of its own must not find one at libpq's default places.
        QVERIFY(FNoServer.isValid());
        qputenv("PGHOST", QFile::encodeName(FNoServer.path()));
    }
    void init() { FFolder = std::make_unique<ProgramFolder>(); }
    // Runs after a row that failed as well. The alias has to go, or the row "MSSQL: no alias DB"
    // would find the one that activation() wrote and connect.
    void cleanup() {
        Registry::RemoveDsn("DB");
        FFolder.reset();
    }

    void activation_data();
    void activation();
    void failure_data();
    void failure();
    void configurationFileMissing_data();
    void configurationFileMissing();
    void loginNeverShows_data();
    void loginNeverShows();
    void odbcValuesReachTheServerWhole_data();
    void odbcValuesReachTheServerWhole();

private:
    std::unique_ptr<ProgramFolder> FFolder;
    QTemporaryDir FNoServer;
};

// The server used and the kind expected are separate columns because they need not agree: the last
// row reaches PostgreSQL through the alias, yet the kind is skMSSQL, as ServerType says. The enums
// travel as int, which QFETCH knows without a declaration.
void tst_Connection::activation_data() {
    QTest::addColumn<int>("dbKind");
    QTest::addColumn<bool>("viaAlias");
    QTest::addColumn<int>("kind");
    QTest::newRow("InterBase: Firebird embedded") << int(DbKind::Firebird) << false << int(skInterBase);
    QTest::newRow("InterBase: Firebird server") << int(DbKind::FirebirdServer) << false << int(skInterBase);
    QTest::newRow("ODBC refined to PostgreSQL") << int(DbKind::PostgreSQL) << false << int(skPostgreSQL);
    QTest::newRow("generic ODBC: SQLite") << int(DbKind::SQLite) << false << int(skODBC);
    QTest::newRow("MSSQL: alias DB on PostgreSQL") << int(DbKind::PostgreSQL) << true << int(skMSSQL);
}

void tst_Connection::activation() {
    QFETCH(int, dbKind);
    QFETCH(bool, viaAlias);
    QFETCH(int, kind);
    const auto db = DbKind(dbKind);
    REQUIRE_REGISTRY(db);
    auto reg = Registry::Create(db, Schema::Combined, FFolder->Path());
    QVERIFY(reg);
    QVERIFY(FillRegistry(*reg));

    QString caption;
    // What the program should hold when it sets the connection up from nemor.ini; the alias branch
    // below empties both.
    QString driverName = reg->DriverName();
    QStringList params = reg->ConnectionParams();
    if (!viaAlias) {
        FFolder->WriteIni(reg->NemorIni());
        caption = reg->IsFirebird() ? " (InterBase->" + reg->ServerName() + ")"
                                    : " (ODBC - " + driverName + " ->" + reg->DsnName() + ")";
    } else {
        // The alias holds all the settings, the login too; nemor.ini names only the kind. The
        // driver manager keeps the driver it found for a data source name, whatever is written
        // later, so "DB" names the PostgreSQL driver throughout this process.
        QVERIFY(Registry::WriteDsn("DB", {{"Driver", kPgDriver},
                                          {"Servername", qEnvironmentVariable("TRASVOLD_PG_HOST")},
                                          {"Port", qEnvironmentVariable("TRASVOLD_PG_PORT")},
                                          {"Database", reg->Database()},
                                          {"Username", qEnvironmentVariable("TRASVOLD_PG_USER")},
                                          {"Password", qEnvironmentVariable("TRASVOLD_PG_PASSWORD")}}));
        // A set-up from these lines would not connect.
        FFolder->WriteIni(Ini("[General]\r\nServerType=MSSQL\r\nDriverName=" + driverName +
                              "\r\n[ODBC]\r\nODBC DSN=nincs_ilyen_dsn\r\n"));
        // For MSSQL the label keeps the text it has before any set-up, and neither DriverName nor
        // a section is taken over. Both stand in this nemor.ini, so empty values show that they
        // were passed by.
        caption = "lConn";
        driverName.clear();
        params.clear();
    }

    MessageBoxScript script;
    bool connected = false;
    int kindWhileListed = -1;
    QString driverWhileListed;
    QStringList paramsWhileListed;
    script
        .Expect(kNoticeTitle, CountText(3), QMessageBox::Information, MessageBoxScript::OkOnly,
                QMessageBox::Ok,
                [&](QMessageBox*) {
                    // Only copies are taken here. A QCOMPARE inside the lambda would return from
                    // the lambda alone and let the test go on, so the comparing waits until the
                    // program has ended.
                    connected = fMain->DB->Connected();
                    kindWhileListed = ServerKind;
                    driverWhileListed = fMain->DB->DriverName;
                    paramsWhileListed = fMain->DB->Params.Lines();
                })
        .Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(*FFolder), 0);
    QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
    QVERIFY(connected);
    QCOMPARE(kindWhileListed, kind);
    QCOMPARE(driverWhileListed, driverName);
    QCOMPARE(paramsWhileListed, params);
    const QStringList logs = FFolder->LogFiles();
    QCOMPARE(logs.size(), 1);
    // The whole file is compared: one line for the caption, one for the count, each ending in CR
    // LF. For the alias row the first line is "Database:lConn ver7".
    QCOMPARE(FFolder->ReadLog(logs.first()),
             Ini("Database:" + caption + " ver7\r\n" + CountText(3) + "\r\n"));
}

// These words steer failure(), which compares them and, for "firebird server", also looks at how
// they end: password, port or host. Change them in both places. A cause that no branch knows
// leaves the caption empty and stops at the check after the branches.
void tst_Connection::failure_data() {
    QTest::addColumn<QString>("cause");
    QTest::newRow("Firebird: no such file") << "firebird path";
    QTest::newRow("Oracle: the driver is not there") << "oracle";
    QTest::newRow("ODBC: driver not installed") << "odbc driver";
    QTest::newRow("ODBC: unknown data source") << "unknown dsn";
    QTest::newRow("MSSQL: no alias DB") << "no alias";
    QTest::newRow("PostgreSQL: wrong password") << "refused login";
    QTest::newRow("PostgreSQL: no server on the port") << "no server";
    QTest::newRow("Firebird server: wrong password") << "firebird server password";
    QTest::newRow("Firebird server: no server on the port") << "firebird server port";
    QTest::newRow("Firebird server: no server at the host") << "firebird server host";
}

void tst_Connection::failure() {
    QFETCH(QString, cause);
    // Declared outside the branches so that the registry and its data source last through the run
    // at the end of the function.
    std::unique_ptr<Registry> reg;
    QString caption;
    const QString dir = FFolder->Path();
    if (cause == "firebird path") {
        REQUIRE_REGISTRY(DbKind::Firebird);
        // A real registry beside it: only the path is wrong.
        reg = Registry::Create(DbKind::Firebird, Schema::Combined, dir);
        QVERIFY(reg);
        QVERIFY(FillRegistry(*reg));
        const QString wrong = dir + "/nincs/" + QFileInfo(reg->Database()).fileName();
        FFolder->WriteIni(Ini("[General]\r\nServerType=InterBase\r\n[InterBase]\r\nSERVER NAME=" + wrong +
                              "\r\nUSER NAME=SYSDBA\r\nPASSWORD=masterkey\r\n"));
        caption = " (InterBase->" + wrong + ")";
    } else if (cause == "oracle") {
        FFolder->WriteIni(
            Ini("[General]\r\nServerType=Oracle\r\n[Oracle]\r\nSERVER NAME=x\r\nUSER NAME=scott\r\n"
                "PASSWORD=tiger\r\n"));
        caption = " (Oracle->x)";
    } else if (cause == "odbc driver") {
        // The data source is a real one, so the name of the driver is the one thing wrong. It is
        // also the reason why the kind stays plain ODBC and the caption shows the name as written.
        REQUIRE_REGISTRY(DbKind::SQLite);
        reg = Registry::Create(DbKind::SQLite, Schema::Combined, dir);
        QVERIFY(reg);
        FFolder->WriteIni(
            Ini("[General]\r\nServerType=ODBC\r\nDriverName=Nincs Ilyen Driver\r\n[ODBC]\r\nODBC DSN=" +
                reg->DsnName() + "\r\n"));
        caption = " (ODBC - Nincs Ilyen Driver ->" + reg->DsnName() + ")";
    } else if (cause == "unknown dsn") {
        // Driver and login are right here and the data source name is unknown. Should the driver
        // go on without its settings, PGHOST from initTestCase leads it to no server.
        REQUIRE_REGISTRY(DbKind::PostgreSQL);
        FFolder->WriteIni(Ini("[General]\r\nServerType=ODBC\r\nDriverName=" + kPgDriver +
                              "\r\n[ODBC]\r\nODBC DSN=nincs_ilyen_dsn\r\nUSER NAME=" +
                              qEnvironmentVariable("TRASVOLD_PG_USER") +
                              "\r\nPASSWORD=" + qEnvironmentVariable("TRASVOLD_PG_PASSWORD") + "\r\n"));
        caption = " (ODBC - " + kPgDriver + " ->nincs_ilyen_dsn)";
    } else if (cause == "no alias") {
        // Whether the driver manager still remembers the driver of an earlier "DB" or not, the
        // data source itself is gone.
        REQUIRE_REGISTRY(DbKind::SQLite);
        reg = Registry::Create(DbKind::SQLite, Schema::Combined, dir);
        QVERIFY(reg);
        Registry::RemoveDsn("DB");
        // The [ODBC] section names a working data source on purpose: a program that fell back on
        // it would connect, and the expected failure box would not come.
        FFolder->WriteIni(
            Ini("[General]\r\nServerType=MSSQL\r\n[ODBC]\r\nODBC DSN=" + reg->DsnName() + "\r\n"));
        caption = "lConn";
    } else if (cause == "refused login") {
        REQUIRE_REGISTRY(DbKind::PostgreSQL);
        reg = Registry::Create(DbKind::PostgreSQL, Schema::Combined, dir);
        QVERIFY(reg);
        QVERIFY(FillRegistry(*reg));
        // A prefix makes the password differ from the right one whatever that is.
        FFolder->WriteIni(reg->NemorIni(qEnvironmentVariable("TRASVOLD_PG_USER"),
                                        "not-" + qEnvironmentVariable("TRASVOLD_PG_PASSWORD")));
        caption = " (ODBC - " + kPgDriver + " ->" + reg->DsnName() + ")";
    } else if (cause == "no server") {
        REQUIRE_REGISTRY(DbKind::PostgreSQL);
        const quint16 port = DeadPort();
        QVERIFY(port);
        // Process number and serial give a fresh name, such as gone_4711_3: the driver manager
        // remembers what it found for a name, so a used one could bring back older settings.
        const QString dsn =
            QStringLiteral("gone_%1_%2").arg(QCoreApplication::applicationPid()).arg(NextSerial());
        QVERIFY(Registry::WriteDsn(dsn, {{"Driver", kPgDriver},
                                         {"Servername", "127.0.0.1"},
                                         {"Port", QString::number(port)},
                                         {"Database", "postgres"}}));
        FFolder->WriteIni(Ini("[General]\r\nServerType=ODBC\r\nDriverName=" + kPgDriver +
                              "\r\n[ODBC]\r\nODBC DSN=" + dsn +
                              "\r\nUSER NAME=" + qEnvironmentVariable("TRASVOLD_PG_USER") +
                              "\r\nPASSWORD=" + qEnvironmentVariable("TRASVOLD_PG_PASSWORD") + "\r\n"));
        caption = " (ODBC - " + kPgDriver + " ->" + dsn + ")";
    } else if (cause.startsWith("firebird server")) {
        REQUIRE_REGISTRY(DbKind::FirebirdServer);
        // A real registry on the server: only the password, the port or the host is wrong.
        reg = Registry::Create(DbKind::FirebirdServer, Schema::Combined, dir);
        QVERIFY(reg);
        QVERIFY(FillRegistry(*reg));
        QString server = reg->ServerName();
        QString password = reg->LoginPassword();
        if (cause.endsWith("password")) password = "not-" + password;
        const QString host = qEnvironmentVariable("TRASVOLD_FB_HOST"),
                      port = qEnvironmentVariable("TRASVOLD_FB_PORT");
        // The replacements below count characters from the start of the name, so its form
        // "host/port:" has to be certain first.
        QVERIFY(server.startsWith(host + '/' + port + ':'));
        if (cause.endsWith("port")) {
            const quint16 dead = DeadPort();
            QVERIFY(dead);
            server.replace(0, host.size() + port.size() + 1, host + '/' + QString::number(dead));
        }
        // Another loopback address, where nothing listens: a host name would need a lookup that leaves
        // this machine.
        if (cause.endsWith("host")) server.replace(0, host.size(), "127.0.0.2");
        // NemorIni writes the right server name, which is then exchanged for the altered one. In
        // the password row both names are equal and the exchange changes nothing. The search is by
        // Latin-1 bytes, which match those of the file as long as the name is plain ASCII.
        FFolder->WriteIni(reg->NemorIni(reg->LoginUser(), password)
                              .replace(reg->ServerName().toLatin1(), server.toLatin1()));
        caption = " (InterBase->" + server + ")";
    }
    QVERIFY(!caption.isEmpty());

    MessageBoxScript script;
    TCursor cursor = crDefault;
    script.Expect(kErrorTitle, kOpenFailed + caption, QMessageBox::Critical, MessageBoxScript::OkOnly,
                  QMessageBox::Ok, [&](QMessageBox*) { cursor = Screen->Cursor(); });
    // Both start at the wrong answer, so a reader that was not called makes the test fail.
    bool connected = true;
    bool listed = true;
    QCOMPARE(RunProgram(*FFolder, {},
                        [&] {
                            connected = fMain->DB->Connected();
                            // Either sign counts as listing: an open query or a line in the run
                            // log.
                            listed = fMain->q->Active() || fMain->mLog->Lines->Count() > 0;
                        }),
             0);
    QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
    QCOMPARE(script.Seen().size(), 1);
    QCOMPARE(cursor, crHourGlass);
    QVERIFY(!connected);
    QVERIFY(!listed);
    QVERIFY(FFolder->LogFiles().isEmpty());
}

void tst_Connection::configurationFileMissing_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("nowhere") << "nowhere";
    QTest::newRow("a folder named nemor.ini") << "folder";
    QTest::newRow("only in the current directory") << "current directory";
}

void tst_Connection::configurationFileMissing() {
    QFETCH(QString, where);
    // A configuration that would show a box of its own, were it read.
    const QByteArray ini =
        "[General]\r\nServerType=InterBase\r\n[InterBase]\r\nSERVER NAME=/nincs/iktato.fdb\r\n";
    QTemporaryDir elsewhere;
    // Kept because one row moves the whole process into a temporary folder that is deleted when
    // this function returns.
    const QString before = QDir::currentPath();
    // The path exists in this row but is no file, so a check for mere existence would not be
    // enough to give the expected box.
    if (where == "folder") QVERIFY(QDir().mkdir(FFolder->IniPath()));
    if (where == "current directory") {
        QFile f(elsewhere.filePath("nemor.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
        f.close();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
    }

    MessageBoxScript script;
    TCursor cursor = crDefault;
    script.Expect(kErrorTitle, kNoIni, QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok,
                  [&](QMessageBox*) { cursor = Screen->Cursor(); });
    bool connected = true;
    bool listed = true;
    QString caption;
    QString driverName = "?";
    int params = -1;
    // Stored and not compared at once: a failing QCOMPARE would return before the current
    // directory is set back, and later tests would run from a deleted folder.
    const int exitCode = RunProgram(*FFolder, {}, [&] {
        connected = fMain->DB->Connected();
        listed = fMain->q->Active() || fMain->mLog->Lines->Count() > 0;
        caption = fMain->lConn->Caption();
        driverName = fMain->DB->DriverName;
        params = fMain->DB->Params.Count();
    });
    QDir::setCurrent(before);
    QCOMPARE(exitCode, 0);
    QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
    QCOMPARE(script.Seen().size(), 1);
    QCOMPARE(cursor, crHourGlass);
    // The globals outlive the window and can be read here. Without a file the kind is Oracle,
    // unlike a file that lacks ServerType, which gives InterBase.
    QVERIFY(!IniFile);
    QCOMPARE(ServerKind, skOracle);
    QVERIFY(!connected);
    QVERIFY(!listed);
    QCOMPARE(caption, QString("lConn"));
    QCOMPARE(driverName, QString());
    QCOMPARE(params, 0);
    QVERIFY(FFolder->LogFiles().isEmpty());
}

void tst_Connection::loginNeverShows_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("refused");
    QTest::newRow("PostgreSQL, listed and closed") << "postgres" << false;
    QTest::newRow("PostgreSQL, login refused") << "postgres" << true;
    QTest::newRow("Firebird, listed and closed") << "firebird" << false;
    QTest::newRow("Firebird, no such file") << "firebird" << true;
    QTest::newRow("Firebird server, listed and closed") << "firebird server" << false;
    QTest::newRow("Firebird server, login refused") << "firebird server" << true;
    QTest::newRow("Oracle, no driver") << "oracle" << true;
}

void tst_Connection::loginNeverShows() {
    QFETCH(QString, server);
    QFETCH(bool, refused);
    std::unique_ptr<Registry> reg;
    // Comes after reg, so it is destroyed before it: the role was made through that registry.
    std::unique_ptr<LoginRole> role;
    QString failure;
    // The servers are given kSecretPassword itself in either case; the altered one goes into
    // nemor.ini alone.
    const QString password = refused ? kSecretPassword + "-wrong" : kSecretPassword;
    if (server == "postgres") {
        REQUIRE_CHECKED_LOGINS();
        reg = Registry::Create(DbKind::PostgreSQL, Schema::Combined, FFolder->Path());
        QVERIFY(reg);
        QVERIFY(FillRegistry(*reg));
        role = std::make_unique<LoginRole>(*reg, kSecretUser, kSecretPassword);
        QVERIFY(role->Created());
        // Shows that the server checks passwords at all. One that lets everybody in would turn the
        // refused row into a successful start.
        QVERIFY(!role->Accepts("wrong"));
        FFolder->WriteIni(reg->NemorIni(kSecretUser, password));
        failure = " (ODBC - " + kPgDriver + " ->" + reg->DsnName() + ")";
    } else if (server == "firebird") {
        REQUIRE_REGISTRY(DbKind::Firebird);
        reg = Registry::Create(DbKind::Firebird, Schema::Combined, FFolder->Path());
        QVERIFY(reg);
        QVERIFY(FillRegistry(*reg));
        // Embedded, the user name is taken as it is given: it must be let read the table.
        QVERIFY(reg->Exec("GRANT SELECT ON iktato TO PUBLIC"));
        // The embedded engine does not refuse a password, so here the failure comes from a path
        // that does not exist.
        const QString path = refused ? FFolder->Path() + "/nincs.fdb" : reg->Database();
        failure = " (InterBase->" + path + ")";
        FFolder->WriteIni(Ini("[General]\r\nServerType=InterBase\r\n[InterBase]\r\nSERVER NAME=" + path +
                              "\r\nUSER NAME=" + kSecretUser + "\r\nPASSWORD=" + password + "\r\n"));
    } else if (server == "firebird server") {
        REQUIRE_REGISTRY(DbKind::FirebirdServer);
        reg = Registry::Create(DbKind::FirebirdServer, Schema::Combined, FFolder->Path());
        QVERIFY(reg);
        QVERIFY(FillRegistry(*reg));
        // The server checks the password of a user of its own.
        QVERIFY(reg->AddLogin(kSecretUser, kSecretPassword, LoginRights::ReadIktato));
        FFolder->WriteIni(reg->NemorIni(kSecretUser, password));
        failure = " (InterBase->" + reg->ServerName() + ")";
    } else {
        FFolder->WriteIni(Ini("[General]\r\nServerType=Oracle\r\n[Oracle]\r\nSERVER NAME=ora\r\nUSER NAME=" +
                              kSecretUser + "\r\nPASSWORD=" + password + "\r\n"));
        failure = " (Oracle->ora)";
    }

    MessageBoxScript script;
    QList<std::pair<QString, QString>> places;
    // Reads the window's texts at the moment of the call, so it is called while fMain exists:
    // during the box and once more at the end. The label tells in the failure message where a leak
    // was.
    auto look = [&](const QString& when) {
        places.append({"caption " + when, fMain->lConn->Caption()});
        places.append({"run log " + when, fMain->mLog->Lines->Text()});
        places.append({"window title " + when, fMain->windowTitle()});
    };
    if (refused) {
        script.Expect(kErrorTitle, kOpenFailed + failure, QMessageBox::Critical, MessageBoxScript::OkOnly,
                      QMessageBox::Ok, [&](QMessageBox*) { look("with the failure box"); });
    } else {
        script
            .Expect(kNoticeTitle, CountText(3), QMessageBox::Information, MessageBoxScript::OkOnly,
                    QMessageBox::Ok, [&](QMessageBox*) { look("with the count box"); })
            .Do([] { fMain->Close(); });
    }
    QByteArray printed;
    QStringList messages;
    int exitCode = -1;
    {
        // The block ends the capture before the first check, so that the test's own reports go to
        // the real output again.
        OutputCapture capture;
        // The capture itself works: both of these must come back.
        std::fputs("stdout-probe\n", stdout);
        qWarning("qt-probe");
        exitCode = RunProgram(*FFolder, {}, [&] { look("at the end"); });
        printed = capture.Stop();
        messages = capture.Messages();
    }
    QCOMPARE(exitCode, 0);
    QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
    // Without the probes a capture that took in nothing would pass the search below, having
    // nothing to find.
    QVERIFY(printed.contains("stdout-probe"));
    QVERIFY(messages.contains("qt-probe"));
    places.append({"boxes", script.Seen().join("\n")});
    places.append({"stdout and stderr", QString::fromLocal8Bit(printed)});
    places.append({"Qt messages", messages.join("\n")});
    const QStringList logs = FFolder->LogFiles();
    QCOMPARE(logs.size(), refused ? 0 : 1);
    for (const QString& log : logs)
        places.append({"log file " + log, CodePage::FromCp1250(FFolder->ReadLog(log))});
    // The password is found under any of these; "S3cr3t-Pw" also finds the wrong one.
    for (const QString& secret : {kSecretUser, kSecretPassword.left(9)}) {
        // The search ignores letter case, so a user name that a server gives back in capitals is
        // found too.
        const QString found = FoundIn(secret, places);
        QVERIFY2(found.isEmpty(), qPrintable(found));
    }
}

void tst_Connection::odbcValuesReachTheServerWhole_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // The PASSWORD line's value as nemor.ini holds it.
    QTest::addColumn<QString>("written");
    // These characters have a meaning of their own in an ODBC connection string: ";" ends an
    // attribute, "=" parts name from value, braces enclose a value. The server accepts the login
    // only if the password arrives unchanged.
    QTest::newRow("; } { = in the password") << ""
                                             << "a;b}c{=d"
                                             << "a;b}c{=d";
    // Put into the string as it stands, this value would end at the ";" and its rest would choose
    // another database. The test asks the server for current_database() and would see that.
    QTest::newRow("an attribute in the password") << ""
                                                  << "x;DATABASE=postgres"
                                                  << "x;DATABASE=postgres";
    // The driver manager takes the last DRIVER of the string: it must see this one inside the value.
    QTest::newRow("a driver after a brace in the password") << ""
                                                            << "a};DRIVER=SQLite3;b"
                                                            << "a};DRIVER=SQLite3;b";
    QTest::newRow("password in braces") << ""
                                        << "{abc}"
                                        << "{abc}";
    QTest::newRow("password ending in a brace") << ""
                                                << "a}"
                                                << "a}";
    // The one row where the file's text differs from the password: the quotes keep the outer
    // blanks when nemor.ini is read, and they must not reach the server.
    QTest::newRow("outer blanks, quoted in nemor.ini") << ""
                                                       << " sp "
                                                       << "\" sp \"";
    QTest::newRow("= in the user name") << "tst=user"
                                        << "k=v"
                                        << "k=v";
}

void tst_Connection::odbcValuesReachTheServerWhole() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, written);
    REQUIRE_CHECKED_LOGINS();
    auto reg = Registry::Create(DbKind::PostgreSQL, Schema::Combined, FFolder->Path());
    QVERIFY(reg);
    QVERIFY(FillRegistry(*reg));
    // Roles belong to the whole server and not to one database, so rows without a user get a name
    // made from the process number and a serial, such as tst_login_4711_8.
    if (user.isEmpty())
        user = QStringLiteral("tst_login_%1_%2").arg(QCoreApplication::applicationPid()).arg(NextSerial());
    LoginRole role(*reg, user, password);
    QVERIFY(role.Created());
    QVERIFY(!role.Accepts("wrong"));
    // Written by hand because the PASSWORD line needs the text of the written column, which may
    // differ from the password the role has.
    FFolder->WriteIni(Ini("[General]\r\nServerType=ODBC\r\nDriverName=" + kPgDriver +
                          "\r\n[ODBC]\r\nODBC DSN=" + reg->DsnName() + "\r\nUSER NAME=" + user +
                          "\r\nPASSWORD=" + written + "\r\n"));

    MessageBoxScript script;
    QStringList session;
    script
        .Expect(kNoticeTitle, CountText(3), QMessageBox::Information, MessageBoxScript::OkOnly,
                QMessageBox::Ok,
                [&](QMessageBox*) {
                    // Asks over the program's own connection, so the answer comes from the session
                    // that the values in nemor.ini opened. If the query fails, its error text
                    // takes the place of the answer and appears in the comparison below.
                    QSqlQuery q(fMain->DB->Connection());
                    if (q.exec("SELECT current_database(), current_user") && q.next())
                        session << q.value(0).toString() << q.value(1).toString();
                    else
                        session << q.lastError().text();
                })
        .Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(*FFolder), 0);
    QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
    // The database shows that no part of the password acted as an attribute, the user that the
    // name arrived whole, "tst=user" included.
    QCOMPARE(session, (QStringList{reg->Database(), user}));
}

QTEST_MAIN(tst_Connection)
#include "tst_Connection.moc"

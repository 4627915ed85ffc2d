// Faults on real servers while the program runs: the connection killed or the server stopped in the
// middle of a run, a statement or the commit refused, the counter missing, a franking row missing, the
// database held by another process. Each compares a dump of iktato, franking and the counters taken
// before the run with one taken after it: nothing of a run stays unless it was committed. And the log
// file when it cannot be written whole.
#include "fMain_.h"
#include "platform/CodePage.h"
#include "platform/TApplication.h"
#include "platform/TDatabase.h"
#include "platform/TScreen.h"
#include "support/MessageBoxScript.h"
#include "support/ProgramRun.h"
#include "support/ProgramTexts.h"
#include "support/Registry.h"
#include "support/RegistryDump.h"
#include "support/SeededRegistry.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kRefusal = QStringLiteral("registry row locked");
const QList<std::pair<qint64, qint64>> kEntries{{5, 50}, {8, 80}, {12, 120}};

// What the program showed and left.
struct Run {
    QStringList log;    // the run log when the loop ended
    QByteArray logFile; // the one log file, or empty
    int logFiles = 0;
    TCursor cursor = crHourGlass;
    bool inTransaction = false;
};

// Runs the program to its end with this script; the script's last step should close the window.
Run RunWith(SeededRegistry& seeded) {
    Run run;
    RunProgram(seeded.Folder(), {}, [&] {
        run.log = fMain->mLog->Lines->Lines();
        run.cursor = Screen->Cursor();
        run.inTransaction = fMain->DB->InTransaction();
    });
    const QStringList files = seeded.Folder().LogFiles();
    run.logFiles = static_cast<int>(files.size());
    if (!files.isEmpty()) run.logFile = seeded.Folder().ReadLog(files.last());
    return run;
}

void ClickAndConfirm(MessageBoxScript& script, std::function<void()> before = {}) {
    script.Do([before] {
        if (before) before();
        fMain->Button1->click();
    });
    ExpectConfirm(script);
}
// The error path's box; its message is kept for the log's check.
void ExpectErrorBox(MessageBoxScript& script, const QString& pattern, QString* message) {
    script.ExpectMatch(
        kErrorTitle,
        QRegularExpression(QStringLiteral("^Hiba: .*(") + pattern + u')',
                           QRegularExpression::DotMatchesEverythingOption),
        QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok,
        [message](QMessageBox* box) { *message = box->text().mid(QStringLiteral("Hiba: ").size()); });
}
void CloseWindow(MessageBoxScript& script) {
    script.Do([] { fMain->Close(); });
}

// Calls the action once, just before the n-th statement of this kind reaches the server.
class BeforeStatement {
public:
    BeforeStatement(const QString& startsWith, int n, std::function<void()> action)
        : FStart(startsWith), FLeft(n), FAction(std::move(action)),
          FTrace([this](const QString& event, const QString& sql) {
              if (event != QStringLiteral("execute") || !sql.startsWith(FStart) || FLeft <= 0) return;
              if (--FLeft == 0) FAction();
          }) {}

private:
    QString FStart;
    int FLeft;
    std::function<void()> FAction;
    ServerTrace FTrace;
};

// Ends the program's own connection from the fixture's: PostgreSQL ends its backend, Firebird deletes
// its attachment. Both leave the program's side of the connection broken.
bool KillProgramConnection(Registry& reg) {
    if (reg.Kind() == DbKind::PostgreSQL)
        return reg.Value("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity "
                         "WHERE datname = current_database() AND pid <> pg_backend_pid()")
                   .toInt() > 0;
    return reg.Exec("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
                    "MON$SYSTEM_FLAG = 0");
}

// A PostgreSQL server of one test, reached by its socket only, that the test may stop and start again
// (the server of the test run is shared with other tests). The registry fixture is pointed at it for
// as long as this object lives: create it before the registry.
class PrivateServer {
public:
    PrivateServer() : FDir(QStringLiteral("/tmp/trasvold-pgf-XXXXXX")) {}
    ~PrivateServer() {
        Stop();
        RestoreEnvironment();
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool Create(QString* why) {
        const QString data = FDir.path() + QStringLiteral("/data");
        if (!FDir.isValid() || !QDir().mkpath(FDir.path() + QStringLiteral("/socket"))) {
            *why = QStringLiteral("no folder for the server");
            return false;
        }
        // initdb refuses root: then the postgres user owns the cluster.
        if (geteuid() == 0) {
            for (const QString& path : {FDir.path(), FDir.path() + QStringLiteral("/socket")})
                if (!Run({QStringLiteral("/bin/chown"), QStringLiteral("postgres:"), path}, why, false))
                    return false;
        }
        if (!Run({Bin(QStringLiteral("initdb")), QStringLiteral("-D"), data, QStringLiteral("-U"),
                  QStringLiteral("postgres"), QStringLiteral("-A"), QStringLiteral("trust"),
                  QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-locale"),
                  QStringLiteral("--no-sync")},
                 why))
            return false;
        QFile conf(data + QStringLiteral("/postgresql.conf"));
        if (!conf.open(QIODevice::Append)) {
            *why = conf.errorString();
            return false;
        }
        // Socket only: the port just names the socket file in a folder of our own.
        conf.write(
            QStringLiteral("unix_socket_directories = '%1/socket'\nlisten_addresses = ''\nport = 5432\n"
                           "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n")
                .arg(FDir.path())
                .toUtf8());
        conf.close();
        if (!Start(why)) return false;
        const QString role = qEnvironmentVariable("TRASVOLD_PG_USER");
        if (!role.isEmpty() &&
            !Run({Bin(QStringLiteral("psql")), QStringLiteral("-h"), Socket(), QStringLiteral("-p"),
                  QStringLiteral("5432"), QStringLiteral("-U"), QStringLiteral("postgres"),
                  QStringLiteral("-d"), QStringLiteral("postgres"), QStringLiteral("-qX"),
                  QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"),
                  QStringLiteral("CREATE ROLE %1 LOGIN SUPERUSER PASSWORD '%2'")
                      .arg(role, qEnvironmentVariable("TRASVOLD_PG_PASSWORD"))},
                 why))
            return false;
        FSavedHost = qgetenv("TRASVOLD_PG_HOST");
        FSavedPort = qgetenv("TRASVOLD_PG_PORT");
        FEnvironmentSet = true;
        qputenv("TRASVOLD_PG_HOST", QFile::encodeName(Socket()));
        qputenv("TRASVOLD_PG_PORT", "5432");
        return true;
    }
    bool Start(QString* why) {
        if (!Run({Bin(QStringLiteral("pg_ctl")), QStringLiteral("-D"), FDir.path() + QStringLiteral("/data"),
                  QStringLiteral("-l"), FDir.path() + QStringLiteral("/server.log"), QStringLiteral("-w"),
                  QStringLiteral("-t"), QStringLiteral("30"), QStringLiteral("start")},
                 why))
            return false;
        FRunning = true;
        return true;
    }
    // As a crash would: no shutdown checkpoint, every connection cut.
    bool Stop() {
        if (!FRunning) return true;
        QString why;
        FRunning = !Run({Bin(QStringLiteral("pg_ctl")), QStringLiteral("-D"),
                         FDir.path() + QStringLiteral("/data"), QStringLiteral("-m"),
                         QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
                        &why);
        if (FRunning) qWarning("cannot stop the private server: %s", qPrintable(why));
        return !FRunning;
    }
    QString Socket() const { return FDir.path() + QStringLiteral("/socket"); }

private:
    static QString Bin(const QString& name) {
        return qEnvironmentVariable("TRASVOLD_PG_BINDIR") + u'/' + name;
    }
    bool Run(QStringList command, QString* why, bool asOwner = true) {
        if (asOwner && geteuid() == 0)
            command =
                QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")} + command;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(asOwner && geteuid() == 0 ? QStringLiteral("runuser") : command.takeFirst(), command);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            *why = command.join(u' ') + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()) +
                   p.errorString();
            return false;
        }
        return true;
    }
    void RestoreEnvironment() {
        if (!FEnvironmentSet) return;
        qputenv("TRASVOLD_PG_HOST", FSavedHost);
        qputenv("TRASVOLD_PG_PORT", FSavedPort);
        FEnvironmentSet = false;
    }

    QTemporaryDir FDir;
    bool FRunning = false;
    bool FEnvironmentSet = false;
    QByteArray FSavedHost, FSavedPort;
};

// How a faulty run is expected to end: the error path's box (its message matching a pattern), the
// default exception display (a failure outside the error path's reach), or both, in this order.
struct Ending {
    QString errorBox;
    QString display;
};

// Runs the program over the seeded registry: the count box, a click, the confirmation, then the review (split
// schema, when the fault comes while it is open), the boxes of the ending, and a close. The fault is
// the action given; it runs just before the n-th registry update, or while the review is open.
struct FaultRun {
    Run run;
    QString errorMessage;
    QStringList seen;
    bool faulted = false; // the fault was made
};
FaultRun RunFault(SeededRegistry& seeded, const Ending& ending, int beforeUpdate,
                  const std::function<void()>& fault,
                  std::optional<QMessageBox::StandardButton> reviewAnswer = std::nullopt, int runs = 1) {
    FaultRun out;
    const std::function<void()> make = [&] {
        out.faulted = true;
        fault();
    };
    std::unique_ptr<BeforeStatement> hook;
    MessageBoxScript script;
    ExpectCount(script);
    for (int i = 0; i < runs; ++i) {
        ClickAndConfirm(script, [&] {
            hook.reset();
            if (beforeUpdate > 0)
                hook = std::make_unique<BeforeStatement>(QStringLiteral("UPDATE iktato"), beforeUpdate, make);
        });
        if (reviewAnswer)
            ExpectReview(script, *reviewAnswer, [&](QMessageBox*) {
                if (beforeUpdate == 0 && fault) make();
            });
        if (!ending.errorBox.isEmpty()) ExpectErrorBox(script, ending.errorBox, &out.errorMessage);
        if (!ending.display.isEmpty())
            script.ExpectMatch(
                kTitle, QRegularExpression(ending.display, QRegularExpression::DotMatchesEverythingOption),
                QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok);
    }
    CloseWindow(script);
    out.run = RunWith(seeded);
    hook.reset();
    out.seen = script.Seen();
    const QStringList failures = script.Failures();
    if (!failures.isEmpty()) QTest::qFail(qPrintable(failures.join(u'\n')), __FILE__, __LINE__);
    return out;
}

// The run log of a faulty run, and its log file holding exactly those lines.
void CheckLog(const FaultRun& r, const Ending& ending, const QString& caption, int runs = 1) {
    QStringList expected{QStringLiteral("Database:") + caption + QStringLiteral(" ver7"), CountText(3)};
    for (int i = 0; i < runs && !ending.errorBox.isEmpty(); ++i)
        expected << QStringLiteral("Error: ") + r.errorMessage << QStringLiteral("Rolling back...");
    CHECK_LINES(r.run.log, expected);
    QCOMPARE(r.run.logFiles, 1);
    QCOMPARE(r.run.logFile, FileOf(expected));
}

QString Caption(Registry& reg) {
    return reg.IsFirebird() ? QStringLiteral(" (InterBase->%1)").arg(reg.ServerName())
                            : QStringLiteral(" (ODBC - %1 ->%2)").arg(reg.DriverName(), reg.DsnName());
}
} // namespace

class tst_Faults : public QObject {
    Q_OBJECT
private slots:
    void connectionLost_data();
    void connectionLost();
    void serverStopped_data();
    void serverStopped();
    void refusedUpdate_data();
    void refusedUpdate();
    void refusedCommit_data();
    void refusedCommit();
    void counterMissing_data();
    void counterMissing();
    void counterResetNotPermitted();
    void frankingRowMissing_data();
    void frankingRowMissing();
    void listingStoppedPartWay_data();
    void listingStoppedPartWay();
    void databaseHeldByAnotherProcess();
    void logFolderUnwritable();
    void logFileHeldOpen();
    void logWriteCutShort();
};

// The program's connection ends in the middle of a run: before the second registry update reaches the
// server, or while the operator reviews the renumbered list.
void tst_Faults::connectionLost_data() {
    QTest::addColumn<DbKind>("kind");
    QTest::addColumn<Schema>("schema");
    QTest::addColumn<QString>(
        "how"); // "trigger": the backend ends itself; "loop", "review": the fixture ends it
    QTest::addColumn<int>("answer"); // the review's answer
    QTest::addColumn<QString>("errorBox");
    QTest::addColumn<QString>("display");
    // In the loop: psqlODBC has noticed the lost connection, and its rollback succeeds: the error
    // path, then the split path's final reopen fails. Firebird's rollback fails: no line of the run in
    // the log, the default exception display, and no final reopen.
    for (Schema s : {Schema::Combined, Schema::Split}) {
        const QString reopen = s == Schema::Split ? QStringLiteral("connection") : QString();
        QTest::newRow(qPrintable("PostgreSQL, trigger, " + SchemaName(s)))
            << DbKind::PostgreSQL << s << "trigger" << 0 << "terminating connection" << reopen;
        QTest::newRow(qPrintable("PostgreSQL, loop, " + SchemaName(s)))
            << DbKind::PostgreSQL << s << "loop" << 0 << "SAVEPOINT|connection" << reopen;
        QTest::newRow(qPrintable("Firebird, loop, " + SchemaName(s)))
            << DbKind::Firebird << s << "loop" << 0 << ""
            << "connection shutdown";
    }
    // After the answer the commit or the rollback fails, and the error path reports it. Firebird's
    // error path starts a new attachment, on which the final reopen works; PostgreSQL's stays broken.
    QTest::newRow("PostgreSQL, review, Yes")
        << DbKind::PostgreSQL << Schema::Split << "review" << int(QMessageBox::Yes) << "connection"
        << "connection";
    QTest::newRow("PostgreSQL, review, No")
        << DbKind::PostgreSQL << Schema::Split << "review" << int(QMessageBox::No) << "connection"
        << "connection";
    QTest::newRow("Firebird, review, Yes")
        << DbKind::Firebird << Schema::Split << "review" << int(QMessageBox::Yes) << "connection shutdown"
        << "";
    QTest::newRow("Firebird, review, No")
        << DbKind::Firebird << Schema::Split << "review" << int(QMessageBox::No) << "connection shutdown"
        << "connection shutdown";
}

void tst_Faults::connectionLost() {
    QFETCH(DbKind, kind);
    QFETCH(Schema, schema);
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(QString, errorBox);
    QFETCH(QString, display);
    REQUIRE_REGISTRY(kind);
    SeededRegistry seeded;
    QVERIFY(seeded.Build(kind, schema));
    Registry& reg = seeded.Reg();
    if (how == "trigger") {
        QVERIFY(reg.Exec("CREATE FUNCTION end_me() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                         "IF OLD.id = 8 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; "
                         "RETURN NEW; END $$"));
        QVERIFY(
            reg.Exec("CREATE TRIGGER end_me BEFORE UPDATE ON iktato FOR EACH ROW EXECUTE FUNCTION end_me()"));
    }
    const QStringList before = Dump(reg);

    const Ending ending{errorBox, display};
    std::optional<QMessageBox::StandardButton> review;
    if (how == "review") review = QMessageBox::StandardButton(answer);
    const FaultRun r = RunFault(
        seeded, ending, how == "loop" ? 2 : 0, [&] { QVERIFY(KillProgramConnection(reg)); }, review);
    if (QTest::currentTestFailed()) return;
    QVERIFY(r.faulted || how == "trigger");
    CHECK_LINES(Dump(reg), before);
    CheckLog(r, ending, Caption(reg));
}

// The server goes away in the middle of a run, as in a crash: in the loop, or while the operator
// reviews. Once it is back, the database holds what it held before the run.
void tst_Faults::serverStopped_data() {
    QTest::addColumn<Schema>("schema");
    QTest::addColumn<bool>("inReview");
    QTest::addColumn<QString>("errorBox");
    QTest::addColumn<QString>("display");
    // The error path's rollback fails too: its box is the default exception display's, and the run
    // log has no line of the run.
    QTest::newRow("loop, combined") << Schema::Combined << false << ""
                                    << "no connection to the server";
    QTest::newRow("loop, split") << Schema::Split << false << ""
                                 << "no connection to the server";
    QTest::newRow("review, split") << Schema::Split << true << "connection|server"
                                   << "connection";
}

void tst_Faults::serverStopped() {
    QFETCH(Schema, schema);
    QFETCH(bool, inReview);
    QFETCH(QString, errorBox);
    QFETCH(QString, display);
    REQUIRE_REGISTRY(DbKind::PostgreSQL);
    PrivateServer server;
    QString why;
    QVERIFY2(server.Create(&why), qPrintable(why));
    SeededRegistry seeded;
    QVERIFY(seeded.Build(DbKind::PostgreSQL, schema));
    Registry& reg = seeded.Reg();
    const QStringList before = Dump(reg);

    const Ending ending{errorBox, display};
    std::optional<QMessageBox::StandardButton> review;
    if (inReview) review = QMessageBox::Yes;
    const FaultRun r = RunFault(
        seeded, ending, inReview ? 0 : 2, [&] { QVERIFY(server.Stop()); }, review);
    QVERIFY2(server.Start(&why), qPrintable(why));
    reg.Disconnect();
    if (QTest::currentTestFailed()) return;
    QVERIFY(r.faulted);
    CHECK_LINES(Dump(reg), before);
    CheckLog(r, ending, Caption(reg));
}

// A trigger refuses the second registry update: the error path, and nothing of the run stays.
void tst_Faults::refusedUpdate_data() {
    QTest::addColumn<DbKind>("kind");
    QTest::addColumn<Schema>("schema");
    for (DbKind k : Registry::Kinds())
        for (Schema s : {Schema::Combined, Schema::Split})
            QTest::newRow(qPrintable(Registry::KindName(k) + ", " + SchemaName(s))) << k << s;
}

void tst_Faults::refusedUpdate() {
    QFETCH(DbKind, kind);
    QFETCH(Schema, schema);
    REQUIRE_REGISTRY(kind);
    SeededRegistry seeded;
    QVERIFY(seeded.Build(kind, schema));
    Registry& reg = seeded.Reg();
    QVERIFY(RefuseUpdate(reg, "iktato", 8, kRefusal, "registry_guard", "registry_locked"));
    const QStringList before = Dump(reg);

    const Ending ending{kRefusal, QString()};
    const FaultRun r = RunFault(seeded, ending, 0, {});
    if (QTest::currentTestFailed()) return;
    CHECK_LINES(Dump(reg), before);
    CheckLog(r, ending, Caption(reg));
}

// Every statement goes through, and the server refuses the commit: PostgreSQL checks a deferred unique
// constraint, SQLite a deferred foreign key, Firebird runs a commit trigger that raises.
void tst_Faults::refusedCommit_data() {
    QTest::addColumn<DbKind>("kind");
    QTest::addColumn<Schema>("schema");
    QTest::addColumn<QString>("errorBox");
    for (Schema s : {Schema::Combined, Schema::Split}) {
        QTest::newRow(qPrintable("PostgreSQL, " + SchemaName(s)))
            << DbKind::PostgreSQL << s << "franking_number";
        QTest::newRow(qPrintable("Firebird, " + SchemaName(s))) << DbKind::Firebird << s << "commit refused";
        QTest::newRow(qPrintable("SQLite, " + SchemaName(s))) << DbKind::SQLite << s << "(?i)foreign key";
    }
}

void tst_Faults::refusedCommit() {
    QFETCH(DbKind, kind);
    QFETCH(Schema, schema);
    QFETCH(QString, errorBox);
    REQUIRE_REGISTRY(kind);
    SeededRegistry seeded;
    RegistryOptions options;
    if (kind == DbKind::SQLite) options.dsnAttributes = {{"FKSupport", "1"}};
    QVERIFY(seeded.Build(kind, schema, options));
    Registry& reg = seeded.Reg();
    const QString second = QStringLiteral("%1/2").arg(ThisYear());
    switch (kind) {
    case DbKind::PostgreSQL:
        // Another franking row already holds the number the second entry gets.
        QVERIFY(reg.AddFranking(999, second));
        QVERIFY(reg.Exec("ALTER TABLE franking ADD CONSTRAINT franking_number UNIQUE (iktato) "
                         "DEFERRABLE INITIALLY DEFERRED"));
        break;
    case DbKind::SQLite:
        // A row that refers to the second entry's franking number, which the run changes.
        QVERIFY(reg.Exec("CREATE UNIQUE INDEX franking_number ON franking (iktato)"));
        QVERIFY(reg.Exec("CREATE TABLE postbook (number VARCHAR(24) REFERENCES franking (iktato) "
                         "DEFERRABLE INITIALLY DEFERRED)"));
        QVERIFY(reg.Exec(QStringLiteral("INSERT INTO postbook (number) VALUES ('%1/18')").arg(LastYear())));
        break;
    case DbKind::Firebird:
    case DbKind::FirebirdServer:
        QVERIFY(reg.Exec("CREATE EXCEPTION commit_refused 'commit refused'"));
        QVERIFY(reg.Exec("CREATE TRIGGER mark_renumbered FOR iktato AFTER UPDATE AS BEGIN "
                         "RDB$SET_CONTEXT('USER_TRANSACTION', 'renumbered', '1'); END"));
        QVERIFY(reg.Exec("CREATE TRIGGER refuse_commit ON TRANSACTION COMMIT AS BEGIN "
                         "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'renumbered') = '1') THEN EXCEPTION "
                         "commit_refused; END"));
        break;
    }
    const QStringList before = Dump(reg);

    const Ending ending{errorBox, QString()};
    std::optional<QMessageBox::StandardButton> review;
    if (schema == Schema::Split) review = QMessageBox::Yes;
    const FaultRun r = RunFault(seeded, ending, 0, {}, review, 2);
    if (QTest::currentTestFailed()) return;
    CHECK_LINES(Dump(reg), before);
    CheckLog(r, ending, Caption(reg), 2);
}

// The counter that the split schema resets is gone: the run fails at the reset, after every entry.
void tst_Faults::counterMissing_data() {
    QTest::addColumn<DbKind>("kind");
    QTest::addColumn<QString>("drop");
    QTest::addColumn<QString>("errorBox");
    QTest::newRow("Firebird") << DbKind::Firebird << "DROP GENERATOR gen_id_ikt_sorszam"
                              << "(?i)gen_id_ikt_sorszam";
    QTest::newRow("PostgreSQL") << DbKind::PostgreSQL << "DROP SEQUENCE seq_ikt_sorszam"
                                << "seq_ikt_sorszam";
}

void tst_Faults::counterMissing() {
    QFETCH(DbKind, kind);
    QFETCH(QString, drop);
    QFETCH(QString, errorBox);
    REQUIRE_REGISTRY(kind);
    SeededRegistry seeded;
    QVERIFY(seeded.Build(kind, Schema::Split));
    Registry& reg = seeded.Reg();
    QVERIFY(reg.Exec(drop));
    const QStringList before = Dump(reg);
    QVERIFY(before.last().startsWith("sequences: ") && before.at(before.size() - 2).endsWith(": none"));

    const Ending ending{errorBox, QString()};
    const FaultRun r = RunFault(seeded, ending, 0, {});
    if (QTest::currentTestFailed()) return;
    CHECK_LINES(Dump(reg), before);
    CheckLog(r, ending, Caption(reg));
}

// The server's login may read and update the registry, but it neither owns the generator nor has
// ALTER ANY SEQUENCE: the run fails at the counter reset, after every entry, and nothing of it stays.
void tst_Faults::counterResetNotPermitted() {
    REQUIRE_REGISTRY(DbKind::FirebirdServer);
    SeededRegistry seeded;
    QVERIFY(seeded.Build(DbKind::FirebirdServer, Schema::Split));
    Registry& reg = seeded.Reg();
    const QString user = QStringLiteral("TRV_NO_ALTER_%1").arg(QCoreApplication::applicationPid());
    const QString password = QStringLiteral("no;{alter}=any");
    QVERIFY(reg.AddLogin(user, password, LoginRights::NoAlterSequence));
    seeded.Folder().WriteIni(reg.NemorIni(user, password));
    const QStringList before = Dump(reg);
    QVERIFY2(before.contains(QStringLiteral("generator: %1").arg(SeededRegistry::kCounterBefore)),
             qPrintable(before.join('\n')));

    ServerTrace trace;
    const Ending ending{"no permission for ALTER access to GENERATOR", QString()};
    const FaultRun r = RunFault(seeded, ending, 0, {});
    if (QTest::currentTestFailed()) return;
    const QStringList executed = trace.Events().filter(QRegularExpression("^execute: "));
    QCOMPARE(executed.filter(QRegularExpression("^execute: UPDATE (iktato|franking) ")).size(), 6);
    QCOMPARE(executed.last(), "execute: SET GENERATOR gen_id_ikt_sorszam TO 3");
    QVERIFY(trace.Events().contains("rollback"));
    CHECK_LINES(Dump(reg), before);
    QCOMPARE(reg.GeneratorValue(), SeededRegistry::kCounterBefore);
    CheckLog(r, ending, Caption(reg));
}

// An entry whose franking row is gone: no failure, the run commits, and no other row is touched.
void tst_Faults::frankingRowMissing_data() {
    refusedUpdate_data();
}

void tst_Faults::frankingRowMissing() {
    QFETCH(DbKind, kind);
    QFETCH(Schema, schema);
    REQUIRE_REGISTRY(kind);
    SeededRegistry seeded;
    QVERIFY(seeded.Build(kind, schema));
    Registry& reg = seeded.Reg();
    QVERIFY(reg.Exec("DELETE FROM franking WHERE id = 80"));
    const QStringList before = Dump(reg);

    MessageBoxScript script;
    ExpectCount(script);
    ClickAndConfirm(script);
    if (schema == Schema::Split) {
        ExpectReview(script, QMessageBox::Yes);
        ExpectOutcome(script, true);
    }
    CloseWindow(script);
    const Run run = RunWith(seeded);
    CHECK_SCRIPT(script);
    CHECK_LINES(Dump(reg), Renumbered(before, schema, ThisYear(), kEntries, 3));
    QStringList log{"Database:" + Caption(reg) + " ver7", CountText(3)};
    if (schema == Schema::Split) log << "Commit.";
    CHECK_LINES(run.log, log);
    QCOMPARE(run.logFile, FileOf(log));
}

// The listing stops at a row that the engine cannot give: the rows before it are listed, and a run
// must not take them for the whole listing. Its move past them raises the fetch's error again, so the
// run ends in the error path and nothing of it stays.
void tst_Faults::listingStoppedPartWay_data() {
    QTest::addColumn<Schema>("schema");
    QTest::newRow("combined") << Schema::Combined;
    QTest::newRow("split") << Schema::Split;
}

void tst_Faults::listingStoppedPartWay() {
    QFETCH(Schema, schema);
    REQUIRE_REGISTRY(DbKind::Firebird);
    SeededRegistry seeded;
    QVERIFY(seeded.Build(DbKind::Firebird, schema));
    Registry& reg = seeded.Reg();
    // Firebird computes the column while it fetches the row: entry 8, the second listed, divides by zero
    // while failing_row has a row. The index gives the combined listing its order without a sort, which
    // would compute every row before the first one comes.
    const QString column =
        schema == Schema::Combined ? QStringLiteral("alszam") : QStringLiteral("ikt_alszam");
    QVERIFY(reg.Exec("CREATE TABLE failing_row (x INTEGER)"));
    if (schema == Schema::Combined) QVERIFY(reg.Exec("CREATE INDEX iktato_savedate ON iktato (savedate)"));
    QVERIFY(reg.Exec(QStringLiteral("ALTER TABLE iktato ALTER %1 TO %1_kept").arg(column)));
    QVERIFY(reg.Exec(QStringLiteral("ALTER TABLE iktato ADD %1 COMPUTED BY (CASE WHEN id = 8 AND EXISTS "
                                    "(SELECT 1 FROM failing_row) THEN 1 / (id - 8) ELSE %1_kept END)")
                         .arg(column)));
    const QStringList before = Dump(reg);
    QVERIFY(reg.Exec("INSERT INTO failing_row (x) VALUES (1)"));

    const QRegularExpression divide(QStringLiteral("(?i)divide"));
    ServerTrace trace;
    bool listed = false;
    int rowsRead = -1;
    TCursor cursor = crDefault;
    QString listingText, message;
    QStringList reopenTexts;
    MessageBoxScript script;
    script.ExpectMatch(kTitle, divide, QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok,
                       [&](QMessageBox* box) {
                           listingText = box->text();
                           listed = fMain->q->Active();
                           if (listed) rowsRead = fMain->q->RecordCount();
                           cursor = Screen->Cursor();
                       });
    ClickAndConfirm(script, [&] { trace.Clear(); });
    ExpectErrorBox(script, QStringLiteral("(?i)divide"), &message);
    // The split path's final reopen stops at the same row.
    if (schema == Schema::Split)
        script.ExpectMatch(kTitle, divide, QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok,
                           [&](QMessageBox* box) { reopenTexts << box->text(); });
    CloseWindow(script);
    const Run run = RunWith(seeded);
    CHECK_SCRIPT(script);
    QVERIFY(reg.Exec("DELETE FROM failing_row"));
    CHECK_LINES(Dump(reg), before);

    // It did stop part-way: the first entry was read, and the run renumbered it before the move past it.
    QVERIFY(listed);
    QCOMPARE(rowsRead, 1);
    QCOMPARE(cursor, crSQLWait);
    QCOMPARE(listingText, TApplication::ExceptionDisplayText(message));
    if (schema == Schema::Split) QCOMPARE(reopenTexts, QStringList{listingText});
    const QRegularExpression outline(
        QStringLiteral("^(start|commit|rollback|execute: UPDATE franking|execute: SET)"));
    const QString firstFranking =
        QStringLiteral("execute: UPDATE franking SET iktato = '%1/1' WHERE id = 50").arg(ThisYear());
    CHECK_LINES(trace.Events().filter(outline),
                (QStringList{QStringLiteral("start"), firstFranking, QStringLiteral("rollback")}));
    const QStringList log{QStringLiteral("Database:") + Caption(reg) + QStringLiteral(" ver7"),
                          QStringLiteral("Error: ") + message, QStringLiteral("Rolling back...")};
    CHECK_LINES(run.log, log);
    QCOMPARE(run.logFile, FileOf(log));
    QCOMPARE(run.cursor, crDefault);
    QVERIFY(!run.inTransaction);
}

// Another process has the Firebird file open (embedded, in the server mode that keeps the file to
// itself): the program's opening fails, it says so, ends, and changes nothing.
void tst_Faults::databaseHeldByAnotherProcess() {
    REQUIRE_REGISTRY(DbKind::Firebird);
    SeededRegistry seeded;
    QVERIFY(seeded.Build(DbKind::Firebird, Schema::Split));
    Registry& reg = seeded.Reg();
    const QStringList before = Dump(reg);
    reg.Disconnect();

    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-password"),
                QStringLiteral("masterkey"), QStringLiteral("-q"), reg.Database()});
    QVERIFY(isql.waitForStarted());
    isql.write("SELECT 'holding' || ' the file' FROM RDB$DATABASE;\n");
    QByteArray said;
    while (!said.contains("holding the file") && isql.state() == QProcess::Running &&
           isql.waitForReadyRead(20000))
        said += isql.readAll();
    QVERIFY2(said.contains("holding the file"), said.constData());

    MessageBoxScript script;
    script.Expect(kErrorTitle, kOpenFailed + Caption(reg), QMessageBox::Critical, MessageBoxScript::OkOnly,
                  QMessageBox::Ok);
    QCOMPARE(RunProgram(seeded.Folder()), 0);
    isql.write("QUIT;\n");
    isql.closeWriteChannel();
    QVERIFY(isql.waitForFinished(20000));
    CHECK_SCRIPT(script);
    QVERIFY(seeded.Folder().LogFiles().isEmpty());
    CHECK_LINES(Dump(reg), before);
}

namespace {
// A committed run on PostgreSQL, whose server writes nothing in this process: then the close. The
// first close is made under the fault given, which the first box's whileOpen ends.
struct LogFault {
    std::function<void()> start;
    std::function<void()> end;
    QRegularExpression message;
    // The folder's log files while the box is open.
    QStringList filesAtBox;
    QByteArray firstFileAtBox;
    bool windowOpenAfter = false;
};

Run RunWithLogFault(SeededRegistry& seeded, LogFault& fault, QStringList* failures) {
    MessageBoxScript script;
    ExpectCount(script);
    ClickAndConfirm(script);
    ExpectReview(script, QMessageBox::Yes);
    ExpectOutcome(script, true);
    script.Do([&] {
        fault.start();
        fMain->Close();
    });
    script.ExpectMatch(kTitle, fault.message, QMessageBox::Critical, MessageBoxScript::OkOnly,
                       QMessageBox::Ok, [&](QMessageBox*) {
                           fault.end();
                           fault.filesAtBox = seeded.Folder().LogFiles();
                           if (!fault.filesAtBox.isEmpty())
                               fault.firstFileAtBox = seeded.Folder().ReadLog(fault.filesAtBox.first());
                       });
    script.Do([&] {
        fault.windowOpenAfter = fMain->isVisible() && !Application->Terminated();
        fMain->Close();
    });
    const Run run = RunWith(seeded);
    fault.end();
    *failures = script.Failures();
    return run;
}
} // namespace

// The program's folder takes no new file. Root passes every permission check: the close is then
// made with the file-system identity of "nobody", which does not. The system's description comes in
// the language of the platform's texts.
void tst_Faults::logFolderUnwritable() {
    REQUIRE_REGISTRY(DbKind::PostgreSQL);
    SeededRegistry seeded;
    QVERIFY(seeded.Build(DbKind::PostgreSQL, Schema::Split));
    const QByteArray folder = QFile::encodeName(seeded.Folder().Path());
    bool locked = false;
    LogFault fault;
    fault.start = [&] {
        QVERIFY(chmod(folder.constData(), 0555) == 0);
        if (geteuid() == 0) setfsuid(65534);
        locked = true;
    };
    fault.end = [&] {
        if (!locked) return;
        if (geteuid() == 0) setfsuid(0);
        chmod(folder.constData(), 0700);
        locked = false;
    };
    fault.message = QRegularExpression(QStringLiteral("^Cannot create file \"%1/trasvold-\\d{10}\\.log\"\\. "
                                                      "(Permission denied|Hozzáférés megtagadva)\\.$")
                                           .arg(QRegularExpression::escape(seeded.Folder().Path())));
    QStringList failures;
    const Run run = RunWithLogFault(seeded, fault, &failures);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    QVERIFY(fault.windowOpenAfter);
    QVERIFY(fault.filesAtBox.isEmpty());
    // The second close writes the whole log.
    const QStringList log{"Database:" + Caption(seeded.Reg()) + " ver7", CountText(3), "Commit."};
    CHECK_LINES(run.log, log);
    QCOMPARE(run.logFiles, 1);
    QCOMPARE(run.logFile, FileOf(log));
}

void tst_Faults::logFileHeldOpen() {
    QSKIP("On Linux a file that another process holds open does not keep it from being replaced: no fault "
          "to make here");
}

// A file-size limit stops the write part-way: the platform ignores the limit's signal while it writes,
// so the process lives on, the box tells, and the next close writes the whole log.
void tst_Faults::logWriteCutShort() {
    REQUIRE_REGISTRY(DbKind::PostgreSQL);
    SeededRegistry seeded;
    QVERIFY(seeded.Build(DbKind::PostgreSQL, Schema::Split));
    constexpr rlim_t kLimit = 20;
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 4096)
        QSKIP("the hard file-size limit is already low");
    // Test output that goes to a file would meet the limit too: then this test ignores the signal itself.
    struct stat out {
    }, err{};
    const bool outputToFile =
        (fstat(1, &out) == 0 && S_ISREG(out.st_mode)) || (fstat(2, &err) == 0 && S_ISREG(err.st_mode));
    struct sigaction savedSignal {};
    bool limited = false;
    LogFault fault;
    fault.start = [&] {
        if (outputToFile) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGXFSZ, &ignore, &savedSignal);
        }
        rlimit low = saved;
        low.rlim_cur = kLimit;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &low) == 0);
        limited = true;
    };
    fault.end = [&] {
        if (!limited) return;
        setrlimit(RLIMIT_FSIZE, &saved);
        if (outputToFile) sigaction(SIGXFSZ, &savedSignal, nullptr);
        limited = false;
    };
    fault.message = QRegularExpression(QStringLiteral("^Stream write error\\.$"));
    QStringList failures;
    const Run run = RunWithLogFault(seeded, fault, &failures);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    QVERIFY(fault.windowOpenAfter);
    const QStringList log{"Database:" + Caption(seeded.Reg()) + " ver7", CountText(3), "Commit."};
    const QByteArray whole = FileOf(log);
    QVERIFY(whole.size() > qsizetype(kLimit));
    // The file as far as the limit let it be written.
    QCOMPARE(fault.filesAtBox.size(), 1);
    QCOMPARE(fault.firstFileAtBox, whole.left(kLimit));
    CHECK_LINES(run.log, log);
    QCOMPARE(run.logFile, whole);
}

QTEST_MAIN(tst_Faults)
#include "tst_Faults.moc"

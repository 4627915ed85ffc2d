// The renumbering run in the split-number schema on real registries: the updates and the counter reset
// that reach the server, the operator's review while the run is still open, commit and withdrawal, the
// error path, and what the listing shows after each run.
//
// Routes without a server of their own here: the MS SQL kind (through the data source "DB" and through
// an ODBC driver whose name holds "SQL SERVER") runs on a real PostgreSQL database that has been taught
// the "+" string concatenation of the MS SQL listing; an ODBC driver whose name holds "ORACLE" stands in
// for Oracle on a real SQLite database. The stand-in drivers are psqlODBC and the SQLite driver entered
// in this process's own copy of the run's odbcinst.ini under those names.
#include "fMain_.h"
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

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
enum class Target { Firebird, PostgreSQL, MssqlAlias, MssqlDriver, SQLite, OracleDriver, FirebirdServer };
}
Q_DECLARE_METATYPE(Target)

namespace {
using Button = QMessageBox::StandardButton;

const QString kSqlServerStandIn = QStringLiteral("SQL Server stand-in (psqlODBC)");
const QString kOracleStandIn = QStringLiteral("Oracle stand-in (SQLite3 ODBC)");
const QString kRefusal = QStringLiteral("franking row locked");
const QString kCommitRefusal = QStringLiteral("commit refused");
// The last serial number handed out before a run.
constexpr qint64 kCounterBefore = SeededRegistry::kCounterBefore;

const SaveClock Saved{QTime(10, 15)};
QString Num(int year, int serial, int sub) {
    return QStringLiteral("%1/%2/%3").arg(year).arg(serial).arg(sub);
}
QString Fr(int year, int serial) {
    return QStringLiteral("%1/%2").arg(year).arg(serial);
}

const QList<Target> kAllTargets{Target::Firebird,    Target::PostgreSQL, Target::MssqlAlias,
                                Target::MssqlDriver, Target::SQLite,     Target::OracleDriver};

QString TargetName(Target t) {
    switch (t) {
    case Target::Firebird:
        return QStringLiteral("Firebird");
    case Target::PostgreSQL:
        return QStringLiteral("PostgreSQL");
    case Target::MssqlAlias:
        return QStringLiteral("MS SQL (DB alias)");
    case Target::MssqlDriver:
        return QStringLiteral("MS SQL (driver name)");
    case Target::SQLite:
        return QStringLiteral("SQLite");
    case Target::OracleDriver:
        return QStringLiteral("Oracle (driver name)");
    case Target::FirebirdServer:
        return QStringLiteral("Firebird server");
    }
    return {};
}

DbKind DbOf(Target t) {
    switch (t) {
    case Target::Firebird:
        return DbKind::Firebird;
    case Target::FirebirdServer:
        return DbKind::FirebirdServer;
    case Target::PostgreSQL:
    case Target::MssqlAlias:
    case Target::MssqlDriver:
        return DbKind::PostgreSQL;
    case Target::SQLite:
    case Target::OracleDriver:
        return DbKind::SQLite;
    }
    return DbKind::SQLite;
}

bool HasCounter(Target t) {
    return t != Target::SQLite && t != Target::OracleDriver;
}

// The counter statement that a run over this many entries sends, or none.
QString CounterStatement(Target t, int count) {
    switch (t) {
    case Target::Firebird:
    case Target::FirebirdServer:
        return QStringLiteral("SET GENERATOR gen_id_ikt_sorszam TO %1").arg(count);
    case Target::MssqlAlias:
    case Target::MssqlDriver:
        return QStringLiteral("UPDATE sequences SET sequence_id = %1 WHERE seq = 'id_ikt_sorszam'")
            .arg(count);
    case Target::PostgreSQL:
        return QStringLiteral("ALTER SEQUENCE seq_ikt_sorszam RESTART WITH %1").arg(count + 1);
    default:
        return {};
    }
}

// The body of one odbcinst.ini section, or nothing.
QByteArray IniSection(const QByteArray& text, const QString& name) {
    QByteArray body;
    bool inside = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inside = QString::fromUtf8(line).compare(u'[' + name + u']', Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inside && !line.isEmpty()) body += line + '\n';
    }
    return body;
}

// unixODBC takes the folder of its driver list from ODBCSYSINI once per process, at its first use:
// this process gets its own copy of the run's list, with the stand-in drivers added.
bool RegisterStandInDrivers(const QString& folder, QString* why) {
    const QString from =
        qEnvironmentVariable("ODBCSYSINI", QStringLiteral("/etc")) + QStringLiteral("/odbcinst.ini");
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot read ") + from;
        return false;
    }
    QByteArray text = in.readAll();
    const QByteArray pg = IniSection(text, QStringLiteral("PostgreSQL Unicode"));
    const QByteArray sqlite = IniSection(text, QStringLiteral("SQLite3"));
    if (pg.isEmpty() || sqlite.isEmpty()) {
        *why = from + QStringLiteral(" lacks the drivers \"PostgreSQL Unicode\" or \"SQLite3\"");
        return false;
    }
    text +=
        "\n[" + kSqlServerStandIn.toUtf8() + "]\n" + pg + "\n[" + kOracleStandIn.toUtf8() + "]\n" + sqlite;
    QFile out(folder + QStringLiteral("/odbcinst.ini"));
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) {
        *why = QStringLiteral("cannot write ") + out.fileName();
        return false;
    }
    qputenv("ODBCSYSINI", QFile::encodeName(folder));
    return true;
}

QByteArray OdbcIni(const QString& driver, const QString& dsn, const QString& user, const QString& password) {
    QString text =
        QStringLiteral("[General]\r\nServerType=ODBC\r\nDriverName=%1\r\n\r\n[ODBC]\r\nODBC DSN=%2\r\n")
            .arg(driver, dsn);
    if (!user.isEmpty()) text += QStringLiteral("USER NAME=%1\r\nPASSWORD=%2\r\n").arg(user, password);
    return text.toLatin1();
}

// The seeded registry in the split-number schema, its entries saved in the reverse order of their ids,
// and the program's folder pointed at it by one route.
class RoutedRegistry {
public:
    explicit RoutedRegistry(Target target) : FTarget(target) {}
    ~RoutedRegistry() {
        for (const QString& dsn : FDsns)
            Registry::RemoveDsn(dsn);
    }
    RoutedRegistry(const RoutedRegistry&) = delete;
    RoutedRegistry& operator=(const RoutedRegistry&) = delete;

    bool Build(const RegistryOptions& options = {}, bool standardEntries = true) {
        if (!FSeeded.Build(DbOf(FTarget), Schema::Split, options,
                           standardEntries ? SeededRegistry::Seed::SavedAgainstIdOrder
                                           : SeededRegistry::Seed::NoEntries))
            return false;
        Registry& reg = FSeeded.Reg();
        const QString pgHost = qEnvironmentVariable("TRASVOLD_PG_HOST");
        const QString pgPort = qEnvironmentVariable("TRASVOLD_PG_PORT");
        switch (FTarget) {
        case Target::Firebird:
        case Target::FirebirdServer:
        case Target::PostgreSQL:
        case Target::SQLite:
            return true; // its own nemor.ini
        case Target::MssqlAlias:
            // No section and no driver name for this kind: the engine opens the data source "DB".
            if (!TeachPlusConcatenation() || !Registry::WriteDsn("DB", {{"Driver", reg.DriverName()},
                                                                        {"Servername", pgHost},
                                                                        {"Port", pgPort},
                                                                        {"Database", reg.Database()},
                                                                        {"Username", PgSuperuser()}}))
                return false;
            FDsns << QStringLiteral("DB");
            Folder().WriteIni("[General]\r\nServerType=MSSQL\r\n");
            return true;
        case Target::MssqlDriver: {
            const QString dsn = reg.Database() + QStringLiteral("_mssql");
            if (!TeachPlusConcatenation() || !Registry::WriteDsn(dsn, {{"Driver", kSqlServerStandIn},
                                                                       {"Servername", pgHost},
                                                                       {"Port", pgPort},
                                                                       {"Database", reg.Database()}}))
                return false;
            FDsns << dsn;
            Folder().WriteIni(OdbcIni(kSqlServerStandIn, dsn, qEnvironmentVariable("TRASVOLD_PG_USER"),
                                      qEnvironmentVariable("TRASVOLD_PG_PASSWORD")));
            return true;
        }
        case Target::OracleDriver: {
            const QString dsn = reg.DsnName() + QStringLiteral("_oracle");
            if (!Registry::WriteDsn(dsn, {{"Driver", kOracleStandIn}, {"Database", reg.Database()}}))
                return false;
            FDsns << dsn;
            Folder().WriteIni(OdbcIni(kOracleStandIn, dsn, QString(), QString()));
            return true;
        }
        }
        return false;
    }

    Registry& Reg() { return FSeeded.Reg(); }
    const ProgramFolder& Folder() const { return FSeeded.Folder(); }
    Target GetTarget() const { return FTarget; }

    // The last serial number handed out, as this route's counter keeps it; read without waiting for
    // the program's open transaction (on PostgreSQL nextval() would wait for an open restart of the
    // sequence). Routes without a counter: the untouched `sequences` row.
    qint64 Counter() {
        switch (FTarget) {
        case Target::Firebird:
        case Target::FirebirdServer:
            return Reg().GeneratorValue();
        case Target::PostgreSQL: {
            const QVariant v =
                Reg().Value("SELECT CASE WHEN is_called THEN last_value ELSE last_value - 1 END "
                            "FROM seq_ikt_sorszam");
            return v.isValid() ? v.toLongLong() : -1;
        }
        default:
            return Reg().SequencesRow();
        }
    }
    bool SetCounter(qint64 lastGiven) {
        switch (FTarget) {
        case Target::Firebird:
        case Target::FirebirdServer:
            return Reg().SetGenerator(lastGiven);
        case Target::PostgreSQL:
            return Reg().RestartSequence(lastGiven + 1);
        default:
            return Reg().SetSequencesRow(lastGiven);
        }
    }

private:
    // The MS SQL listing joins its texts with "+".
    bool TeachPlusConcatenation() {
        return Reg().Exec("CREATE OPERATOR + (LEFTARG = text, RIGHTARG = text, FUNCTION = textcat)");
    }

    Target FTarget;
    SeededRegistry FSeeded;
    QStringList FDsns;
};

Numbers OldNumbers() {
    const int p = ThisYear() - 1;
    return {{3, Num(p, 99, 1)}, {5, Num(p, 17, 1)}, {8, Num(p, 18, 2)}, {12, Num(p, 19, 3)}};
}
Numbers NewNumbers(int year) {
    const int p = ThisYear() - 1;
    return {{3, Num(p, 99, 1)}, {5, Num(year, 1, 1)}, {8, Num(year, 2, 2)}, {12, Num(year, 3, 3)}};
}
Numbers OldFrankings() {
    const int p = ThisYear() - 1;
    return {{30, Fr(p, 99)}, {50, Fr(p, 17)}, {80, Fr(p, 18)}, {120, Fr(p, 19)}};
}
Numbers NewFrankings(int year) {
    const int p = ThisYear() - 1;
    return {{30, Fr(p, 99)}, {50, Fr(year, 1)}, {80, Fr(year, 2)}, {120, Fr(year, 3)}};
}
QStringList Listed(const Numbers& numbers) {
    QStringList out;
    for (const auto& [id, number] : numbers)
        if (id != 3) out << number;
    return out;
}

QString RegistryUpdate(int year, int serial, qint64 id) {
    return QStringLiteral("execute: UPDATE iktato SET ikt_ev = %1, ikt_sorszam = %2 WHERE id = %3")
        .arg(year)
        .arg(serial)
        .arg(id);
}
QString FrankingUpdate(int year, int serial, qint64 frId) {
    return QStringLiteral("execute: UPDATE franking SET iktato = '%1/%2' WHERE id = %3")
        .arg(year)
        .arg(serial)
        .arg(frId);
}

// The entry statements of a run over these (id, fr_id) pairs, in list order.
QStringList EntryStatements(int year, const QList<std::pair<qint64, qint64>>& entries) {
    QStringList out;
    int serial = 1;
    for (const auto& [id, frId] : entries) {
        out << RegistryUpdate(year, serial, id) << FrankingUpdate(year, serial, frId);
        ++serial;
    }
    return out;
}

// The whole of a run that reaches the review question and ends with `end` ("commit", "rollback").
QStringList RunEvents(Target target, int year, const QList<std::pair<qint64, qint64>>& entries,
                      const QString& listing, const QString& end) {
    QStringList out{QStringLiteral("start")};
    out << EntryStatements(year, entries);
    const QString counter = CounterStatement(target, static_cast<int>(entries.size()));
    if (!counter.isEmpty()) out << QStringLiteral("execute: ") + counter;
    out << QStringLiteral("open: ") + listing << end << QStringLiteral("open: ") + listing;
    return out;
}

const QList<std::pair<qint64, qint64>> kStandardEntries{{5, 50}, {8, 80}, {12, 120}};

// A check that fails when a transaction that renumbered franking row 80 commits, while the table
// refuse_commit has a row.
bool RefuseCommit(Registry& reg) {
    if (!reg.Exec("CREATE TABLE refuse_commit (x INTEGER)") ||
        !reg.Exec("INSERT INTO refuse_commit (x) VALUES (1)"))
        return false;
    switch (reg.Kind()) {
    case DbKind::Firebird:
    case DbKind::FirebirdServer:
        return reg.Exec(QStringLiteral("CREATE EXCEPTION commit_refused '%1'").arg(kCommitRefusal)) &&
               reg.Exec(QStringLiteral("CREATE TRIGGER refuse_commit ON TRANSACTION COMMIT AS BEGIN "
                                       "IF (EXISTS (SELECT 1 FROM refuse_commit) AND "
                                       "EXISTS (SELECT 1 FROM franking WHERE id = 80 AND iktato = '%1')) "
                                       "THEN EXCEPTION commit_refused; END")
                            .arg(Fr(ThisYear(), 2)));
    case DbKind::PostgreSQL:
        return reg.Exec(
                   QStringLiteral("CREATE FUNCTION refuse_commit() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                  "BEGIN IF NEW.id = 80 AND EXISTS (SELECT 1 FROM refuse_commit) THEN "
                                  "RAISE EXCEPTION '%1'; END IF; RETURN NULL; END $$")
                       .arg(kCommitRefusal)) &&
               reg.Exec("CREATE CONSTRAINT TRIGGER refuse_commit AFTER UPDATE ON franking "
                        "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse_commit()");
    case DbKind::SQLite:
        break;
    }
    return false;
}

// Transactions that other connections than the fixture's hold open on the server.
int OpenTransactionsElsewhere(Registry& reg) {
    const QVariant n =
        reg.Kind() == DbKind::Firebird
            ? reg.Value("SELECT COUNT(*) FROM MON$TRANSACTIONS t JOIN MON$ATTACHMENTS a "
                        "ON a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID "
                        "WHERE a.MON$SYSTEM_FLAG = 0 AND t.MON$ATTACHMENT_ID <> CURRENT_CONNECTION")
            : reg.Value("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                        "AND pid <> pg_backend_pid() AND xact_start IS NOT NULL");
    return n.isValid() ? n.toInt() : -1;
}

// Clicks "Év/sorszám módosítása" with the trace emptied; the run happens inside the click.
void StartRun(CursorTrace& trace, QString& listing) {
    listing = fMain->q->ServerText();
    trace.Clear();
    fMain->Button1->click();
}
void ClickRun(MessageBoxScript& script, CursorTrace& trace, QString& listing) {
    script.Do([&] { StartRun(trace, listing); });
}
} // namespace

class tst_SplitRenumbering : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void commitOrWithdraw_data();
    void commitOrWithdraw();
    void failedRun_data();
    void failedRun();
    void failedCommit_data();
    void failedCommit();
    void sequencesWithoutTheRow_data();
    void sequencesWithoutTheRow();
    void secondRun_data();
    void secondRun();
    void emptyListingAtRunTime_data();
    void emptyListingAtRunTime();
    void failingFinalReopen_data();
    void failingFinalReopen();
    void idsBeyond32Bits_data();
    void idsBeyond32Bits();
    void entryWithoutId_data();
    void entryWithoutId();

private:
    QTemporaryDir FDriverFolder;
};

void tst_SplitRenumbering::initTestCase() {
    QVERIFY(FDriverFolder.isValid());
    QString why;
    QVERIFY2(RegisterStandInDrivers(FDriverFolder.path(), &why), qPrintable(why));
}

// Three entries renumbered in one transaction, the operator's review with the run open, then Yes or No.
void tst_SplitRenumbering::commitOrWithdraw_data() {
    QTest::addColumn<Target>("target");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("commit");
    for (Target t : kAllTargets) {
        QTest::newRow(qPrintable(TargetName(t) + ", Yes")) << t << QStringList{} << true;
        QTest::newRow(qPrintable(TargetName(t) + ", No")) << t << QStringList{} << false;
    }
    for (Target t : {Target::Firebird, Target::MssqlDriver, Target::SQLite})
        QTest::newRow(qPrintable(TargetName(t) + ", year argument 2030, Yes"))
            << t << QStringList{"2030"} << true;
    QTest::newRow("PostgreSQL, year argument 2030, No") << Target::PostgreSQL << QStringList{"2030"} << false;
    // Over TCP, logged in as a user that does not own the generator.
    QTest::newRow("Firebird server, Yes") << Target::FirebirdServer << QStringList{} << true;
    QTest::newRow("Firebird server, No") << Target::FirebirdServer << QStringList{} << false;
}

void tst_SplitRenumbering::commitOrWithdraw() {
    QFETCH(Target, target);
    QFETCH(QStringList, arguments);
    QFETCH(bool, commit);
    REQUIRE_REGISTRY(DbOf(target));
    RoutedRegistry routed(target);
    QVERIFY(routed.Build());
    Registry& reg = routed.Reg();
    const int year = arguments.isEmpty() ? ThisYear() : arguments.first().toInt();

    CursorTrace trace;
    QString listing;
    Shot review, outcome, after;
    Numbers reviewNumbers, reviewFrankings, outcomeNumbers;
    qint64 reviewCounter = -1;
    MessageBoxScript script;
    ExpectCount(script, 3);
    ClickRun(script, trace, listing);
    ExpectConfirm(script);
    ExpectReview(script, commit ? QMessageBox::Yes : QMessageBox::No, [&](QMessageBox*) {
        review = TakeShot();
        // Another connection still sees the database as it was before the run.
        reviewNumbers = reg.Numbers();
        reviewFrankings = reg.Frankings();
        reviewCounter = routed.Counter();
    });
    ExpectOutcome(script, commit, [&](QMessageBox*) {
        outcome = TakeShot();
        outcomeNumbers = reg.Numbers();
    });
    script.Do([] { fMain->Close(); });
    bool qFrankingUnused = false;
    QCOMPARE(RunProgram(routed.Folder(), arguments,
                        [&] {
                            after = TakeShot();
                            qFrankingUnused = fMain->qFranking->SQL().isEmpty();
                        }),
             0);
    CHECK_SCRIPT(script);
    QVERIFY(review.taken && outcome.taken && after.taken);

    const Numbers renumbered = commit ? NewNumbers(year) : OldNumbers();
    CHECK_LINES(trace.Events(),
                RunEvents(target, year, kStandardEntries, listing, commit ? "commit" : "rollback"));
    QCOMPARE(trace.CursorAt("start"), crSQLWait);
    QCOMPARE(trace.CursorAt("open"), crSQLWait);
    QCOMPARE(trace.CursorAt(commit ? "commit" : "rollback"), crDefault);

    // The review: the new numbers in the grid, the old ones in the database for everyone else.
    QCOMPARE(review.numbers, Listed(NewNumbers(year)));
    QCOMPARE(review.cursor, crDefault);
    QVERIFY(review.inTransaction);
    QCOMPARE(reviewNumbers, OldNumbers());
    QCOMPARE(reviewFrankings, OldFrankings());
    QCOMPARE(reviewCounter, kCounterBefore);

    // The line comes before the box, and the outcome is in the database by then.
    QCOMPARE(outcome.log.mid(1), (QStringList{CountText(3), commit ? "Commit." : "Rollback."}));
    QCOMPARE(outcomeNumbers, renumbered);
    QVERIFY(!outcome.inTransaction);

    QCOMPARE(after.numbers, Listed(renumbered));
    QCOMPARE(after.cursor, crDefault);
    QCOMPARE(after.log, outcome.log);
    QVERIFY(qFrankingUnused);
    QCOMPARE(reg.Numbers(), renumbered);
    QCOMPARE(reg.Frankings(), commit ? NewFrankings(year) : OldFrankings());
    QCOMPARE(routed.Counter(), commit && HasCounter(target) ? 3 : kCounterBefore);
}

// A statement of the run refused: the error path, no review question, and the old numbers listed again.
void tst_SplitRenumbering::failedRun_data() {
    QTest::addColumn<Target>("target");
    QTest::addColumn<QString>("sabotage");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message"); // a pattern for the engine's message
    for (Target t : kAllTargets)
        QTest::newRow(qPrintable(TargetName(t) + ", second franking update refused"))
            << t << "franking trigger" << QStringList{} << kRefusal;
    QTest::newRow("Firebird, no generator") << Target::Firebird << "DROP GENERATOR gen_id_ikt_sorszam"
                                            << QStringList{} << "(?i)gen_id_ikt_sorszam";
    QTest::newRow("PostgreSQL, no sequence")
        << Target::PostgreSQL << "DROP SEQUENCE seq_ikt_sorszam" << QStringList{} << "seq_ikt_sorszam";
    QTest::newRow("MS SQL (DB alias), no sequences table")
        << Target::MssqlAlias << "DROP TABLE sequences" << QStringList{} << "sequences";
    QTest::newRow("MS SQL (driver name), no sequences table")
        << Target::MssqlDriver << "DROP TABLE sequences" << QStringList{} << "sequences";
    // Firebird casts while it reads: a five-digit year does not fit the listing's VARCHAR(4), so the
    // listing cannot be read inside the transaction.
    QTest::newRow("Firebird, reopen inside the run fails")
        << Target::Firebird << "" << QStringList{"12345"} << "(?i)overflow|truncat";
}

void tst_SplitRenumbering::failedRun() {
    QFETCH(Target, target);
    QFETCH(QString, sabotage);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    REQUIRE_REGISTRY(DbOf(target));
    RoutedRegistry routed(target);
    QVERIFY(routed.Build());
    Registry& reg = routed.Reg();
    const int year = arguments.isEmpty() ? ThisYear() : arguments.first().toInt();
    const bool counterGone = sabotage.startsWith("DROP");
    if (sabotage == "franking trigger")
        QVERIFY(RefuseUpdate(reg, "franking", 80, kRefusal, "franking_guard", "franking_locked"));
    else if (!sabotage.isEmpty())
        QVERIFY(reg.Exec(sabotage));

    CursorTrace trace;
    QString listing, boxText;
    Shot atError, after;
    MessageBoxScript script;
    ExpectCount(script, 3);
    ClickRun(script, trace, listing);
    ExpectConfirm(script);
    script.ExpectMatch(
        kErrorTitle,
        QRegularExpression("^Hiba: .*(" + message + ")", QRegularExpression::DotMatchesEverythingOption),
        QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok, [&](QMessageBox* box) {
            atError = TakeShot();
            boxText = box->text();
        });
    script.Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(routed.Folder(), arguments, [&] { after = TakeShot(); }), 0);
    CHECK_SCRIPT(script);
    QVERIFY(atError.taken && after.taken);

    QStringList expected{"start"};
    if (sabotage == "franking trigger") {
        expected << EntryStatements(year, kStandardEntries).mid(0, 4);
    } else {
        expected << EntryStatements(year, kStandardEntries) << "execute: " + CounterStatement(target, 3);
        if (!counterGone) expected << "open: " + listing;
    }
    expected << "rollback"
             << "open: " + listing;
    CHECK_LINES(trace.Events(), expected);

    // The error path has done its work when its box shows.
    const QString engineMessage = boxText.mid(QStringLiteral("Hiba: ").size());
    QCOMPARE(atError.log.mid(1), (QStringList{CountText(3), "Error: " + engineMessage, "Rolling back..."}));
    QCOMPARE(atError.cursor, crDefault);
    QVERIFY(!atError.inTransaction);

    QCOMPARE(after.numbers, Listed(OldNumbers()));
    QCOMPARE(after.log, atError.log);
    QCOMPARE(after.cursor, crDefault);
    QCOMPARE(reg.Numbers(), OldNumbers());
    QCOMPARE(reg.Frankings(), OldFrankings());
    if (!counterGone) QCOMPARE(routed.Counter(), kCounterBefore);
}

// The commit after Yes is refused: the error path in place of "Commit.", nothing of the run stays (the
// counter reset included), no transaction of it stays open, and once the cause is gone a new run commits.
void tst_SplitRenumbering::failedCommit_data() {
    QTest::addColumn<Target>("target");
    for (Target t : {Target::Firebird, Target::PostgreSQL, Target::MssqlAlias})
        QTest::newRow(qPrintable(TargetName(t))) << t;
}

void tst_SplitRenumbering::failedCommit() {
    QFETCH(Target, target);
    REQUIRE_REGISTRY(DbOf(target));
    RoutedRegistry routed(target);
    QVERIFY(routed.Build());
    Registry& reg = routed.Reg();
    QVERIFY(RefuseCommit(reg));

    CursorTrace trace;
    QString listing, boxText;
    QStringList firstEvents;
    Shot atError, after;
    Numbers numbersAtError, frankingsAtError;
    qint64 counterAtError = -1;
    int openAtError = -1;
    MessageBoxScript script;
    ExpectCount(script, 3);
    ClickRun(script, trace, listing);
    ExpectConfirm(script);
    ExpectReview(script, QMessageBox::Yes);
    script.ExpectMatch(kErrorTitle, QRegularExpression("^Hiba: .*" + kCommitRefusal), QMessageBox::Critical,
                       MessageBoxScript::OkOnly, QMessageBox::Ok, [&](QMessageBox* box) {
                           atError = TakeShot();
                           boxText = box->text();
                           numbersAtError = reg.Numbers();
                           frankingsAtError = reg.Frankings();
                           counterAtError = routed.Counter();
                           openAtError = OpenTransactionsElsewhere(reg);
                           QVERIFY(reg.Exec("DELETE FROM refuse_commit"));
                       });
    script.Do([&] {
        firstEvents = trace.Events();
        // A run still held up by what the refused one left open would wait for it for ever.
        if (openAtError == 0) StartRun(trace, listing);
    });
    ExpectConfirm(script);
    ExpectReview(script, QMessageBox::Yes);
    ExpectOutcome(script, true);
    script.Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(routed.Folder(), {}, [&] { after = TakeShot(); }), 0);
    QVERIFY(atError.taken);

    QCOMPARE(numbersAtError, OldNumbers());
    QCOMPARE(frankingsAtError, OldFrankings());
    QCOMPARE(counterAtError, kCounterBefore);
    QCOMPARE(openAtError, 0);
    CHECK_SCRIPT(script);

    QStringList expected = RunEvents(target, ThisYear(), kStandardEntries, listing, "commit");
    expected.insert(expected.size() - 1, "rollback");
    CHECK_LINES(firstEvents, expected);
    QCOMPARE(atError.log.mid(1), (QStringList{CountText(3), "Error: " + boxText.mid(6), "Rolling back..."}));
    QVERIFY(!atError.inTransaction);
    QCOMPARE(atError.cursor, crDefault);
    CHECK_LINES(trace.Events(), RunEvents(target, ThisYear(), kStandardEntries, listing, "commit"));
    QCOMPARE(after.log, atError.log + QStringList{"Commit."});
    QCOMPARE(reg.Numbers(), NewNumbers(ThisYear()));
    QCOMPARE(reg.Frankings(), NewFrankings(ThisYear()));
    QCOMPARE(routed.Counter(), 3);
}

// The MS SQL counter table without its row: nothing to change, and no failure.
void tst_SplitRenumbering::sequencesWithoutTheRow_data() {
    QTest::addColumn<Target>("target");
    for (Target t : {Target::MssqlAlias, Target::MssqlDriver})
        QTest::newRow(qPrintable(TargetName(t))) << t;
}

void tst_SplitRenumbering::sequencesWithoutTheRow() {
    QFETCH(Target, target);
    REQUIRE_REGISTRY(DbOf(target));
    RoutedRegistry routed(target);
    QVERIFY(routed.Build());
    Registry& reg = routed.Reg();
    QVERIFY(reg.Exec("DELETE FROM sequences"));
    QVERIFY(reg.Exec("INSERT INTO sequences (seq, sequence_id) VALUES ('id_other', 7)"));

    CursorTrace trace;
    QString listing;
    Shot after;
    MessageBoxScript script;
    ExpectCount(script, 3);
    ClickRun(script, trace, listing);
    ExpectConfirm(script);
    ExpectReview(script, QMessageBox::Yes);
    ExpectOutcome(script, true);
    script.Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(routed.Folder(), {}, [&] { after = TakeShot(); }), 0);
    CHECK_SCRIPT(script);

    CHECK_LINES(trace.Events(), RunEvents(target, ThisYear(), kStandardEntries, listing, "commit"));
    QCOMPARE(after.log.mid(1), (QStringList{CountText(3), "Commit."}));
    QCOMPARE(reg.Numbers(), NewNumbers(ThisYear()));
    QCOMPARE(reg.Value("SELECT COUNT(*) FROM sequences").toInt(), 1);
    QCOMPARE(reg.Value("SELECT sequence_id FROM sequences WHERE seq = 'id_other'").toInt(), 7);
}

// A second run in the same program run works on the listing as the final reopen of the first one read
// it: an entry saved meanwhile takes its place by id, and whatever the registry changed meanwhile is
// overwritten the same way.
void tst_SplitRenumbering::secondRun_data() {
    QTest::addColumn<Target>("target");
    QTest::addColumn<bool>("firstCommits");
    for (Target t : kAllTargets) {
        QTest::newRow(qPrintable(TargetName(t) + ", after a commit")) << t << true;
        QTest::newRow(qPrintable(TargetName(t) + ", after a withdrawal")) << t << false;
    }
}

void tst_SplitRenumbering::secondRun() {
    QFETCH(Target, target);
    QFETCH(bool, firstCommits);
    REQUIRE_REGISTRY(DbOf(target));
    RoutedRegistry routed(target);
    QVERIFY(routed.Build());
    Registry& reg = routed.Reg();
    const int y = ThisYear();
    const int p = y - 1;

    CursorTrace trace;
    QString listing;
    QStringList firstEvents, gridBetween;
    Shot secondReview, after;
    MessageBoxScript script;
    ExpectCount(script, 3);
    ClickRun(script, trace, listing);
    ExpectConfirm(script);
    ExpectReview(script, firstCommits ? QMessageBox::Yes : QMessageBox::No);
    ExpectOutcome(script, firstCommits, [&](QMessageBox*) {
        // The registry application at work before the final reopen.
        QVERIFY(reg.AddSplitEntry(7, Saved(y, 4, 4), p, 50, 4, 70));
        QVERIFY(reg.AddFranking(70, Fr(p, 50)));
        QVERIFY(reg.Exec("UPDATE iktato SET ikt_sorszam = 77 WHERE id = 12"));
        QVERIFY(routed.SetCounter(99));
    });
    script.Do([&] {
        firstEvents = trace.Events();
        gridBetween = GridNumbers();
    });
    ClickRun(script, trace, listing);
    ExpectConfirm(script);
    ExpectReview(script, QMessageBox::Yes, [&](QMessageBox*) { secondReview = TakeShot(); });
    ExpectOutcome(script, true);
    script.Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(routed.Folder(), {}, [&] { after = TakeShot(); }), 0);
    CHECK_SCRIPT(script);

    CHECK_LINES(firstEvents,
                RunEvents(target, y, kStandardEntries, listing, firstCommits ? "commit" : "rollback"));
    const int e = firstCommits ? y : p;
    QCOMPARE(gridBetween, (QStringList{firstCommits ? Num(y, 1, 1) : Num(p, 17, 1), Num(p, 50, 4),
                                       firstCommits ? Num(y, 2, 2) : Num(p, 18, 2), Num(e, 77, 3)}));

    const QList<std::pair<qint64, qint64>> four{{5, 50}, {7, 70}, {8, 80}, {12, 120}};
    CHECK_LINES(trace.Events(), RunEvents(target, y, four, listing, "commit"));
    const QStringList renumbered{Num(y, 1, 1), Num(y, 2, 4), Num(y, 3, 2), Num(y, 4, 3)};
    QCOMPARE(secondReview.numbers, renumbered);
    QCOMPARE(after.numbers, renumbered);
    QCOMPARE(after.log.mid(1),
             (QStringList{CountText(3), firstCommits ? "Commit." : "Rollback.", "Commit."}));
    QCOMPARE(reg.Numbers(), (Numbers{{3, Num(p, 99, 1)},
                                     {5, Num(y, 1, 1)},
                                     {7, Num(y, 2, 4)},
                                     {8, Num(y, 3, 2)},
                                     {12, Num(y, 4, 3)}}));
    QCOMPARE(reg.Frankings(),
             (Numbers{{30, Fr(p, 99)}, {50, Fr(y, 1)}, {70, Fr(y, 2)}, {80, Fr(y, 3)}, {120, Fr(y, 4)}}));
    QCOMPARE(routed.Counter(), HasCounter(target) ? 4 : 99);
}

// The final reopen of a first run finds no entry: a second run has nothing to renumber, resets the
// counter alone, and still asks before it commits.
void tst_SplitRenumbering::emptyListingAtRunTime_data() {
    QTest::addColumn<Target>("target");
    for (Target t : {Target::Firebird, Target::PostgreSQL, Target::MssqlAlias, Target::SQLite})
        QTest::newRow(qPrintable(TargetName(t))) << t;
}

void tst_SplitRenumbering::emptyListingAtRunTime() {
    QFETCH(Target, target);
    REQUIRE_REGISTRY(DbOf(target));
    RoutedRegistry routed(target);
    QVERIFY(routed.Build());
    Registry& reg = routed.Reg();

    CursorTrace trace;
    QString listing;
    QStringList gridBetween;
    Shot secondReview, after;
    qint64 counterAtSecondReview = -1;
    MessageBoxScript script;
    ExpectCount(script, 3);
    ClickRun(script, trace, listing);
    ExpectConfirm(script);
    ExpectReview(script, QMessageBox::Yes);
    ExpectOutcome(script, true, [&](QMessageBox*) { QVERIFY(reg.Exec("DELETE FROM iktato WHERE id <> 3")); });
    script.Do([&] { gridBetween = GridNumbers(); });
    ClickRun(script, trace, listing);
    ExpectConfirm(script);
    ExpectReview(script, QMessageBox::Yes, [&](QMessageBox*) {
        secondReview = TakeShot();
        counterAtSecondReview = routed.Counter();
    });
    ExpectOutcome(script, true);
    script.Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(routed.Folder(), {}, [&] { after = TakeShot(); }), 0);
    CHECK_SCRIPT(script);

    QVERIFY(gridBetween.isEmpty());
    CHECK_LINES(trace.Events(), RunEvents(target, ThisYear(), {}, listing, "commit"));
    QVERIFY(secondReview.numbers.isEmpty());
    QCOMPARE(secondReview.cursor, crDefault);
    QCOMPARE(counterAtSecondReview, HasCounter(target) ? 3 : kCounterBefore);
    QCOMPARE(after.log.mid(1), (QStringList{CountText(3), "Commit.", "Commit."}));
    QCOMPARE(routed.Counter(), HasCounter(target) ? 0 : kCounterBefore);
}

// The final reopen fails after the outcome: the default exception display, the outcome stands, and the
// listing stays closed.
void tst_SplitRenumbering::failingFinalReopen_data() {
    QTest::addColumn<Target>("target");
    QTest::addColumn<bool>("commit");
    QTest::addColumn<QString>("message");
    for (Target t : {Target::Firebird, Target::PostgreSQL, Target::SQLite}) {
        const QString message = t == Target::Firebird ? "(?i)overflow|truncat" : "ikt_alszam";
        QTest::newRow(qPrintable(TargetName(t) + ", Yes")) << t << true << message;
        QTest::newRow(qPrintable(TargetName(t) + ", No")) << t << false << message;
    }
}

void tst_SplitRenumbering::failingFinalReopen() {
    QFETCH(Target, target);
    QFETCH(bool, commit);
    QFETCH(QString, message);
    REQUIRE_REGISTRY(DbOf(target));
    RoutedRegistry routed(target);
    QVERIFY(routed.Build());
    Registry& reg = routed.Reg();
    const int y = ThisYear();
    if (target == Target::PostgreSQL) QVERIFY(reg.Exec("SET lock_timeout = '10s'"));

    CursorTrace trace;
    QString listing;
    Shot atError, after;
    MessageBoxScript script;
    ExpectCount(script, 3);
    ClickRun(script, trace, listing);
    ExpectConfirm(script);
    ExpectReview(script, commit ? QMessageBox::Yes : QMessageBox::No);
    ExpectOutcome(script, commit, [&](QMessageBox*) {
        // Between the outcome and the final reopen the listing becomes unreadable: on Firebird by a
        // first listed entry whose year overflows the listing's cast, elsewhere by a renamed column.
        if (target == Target::Firebird)
            QVERIFY(reg.AddSplitEntry(1, Saved(y, 5, 5), 12345, 1, 1, QVariant()));
        else
            QVERIFY(reg.Exec("ALTER TABLE iktato RENAME COLUMN ikt_alszam TO ikt_alszam_gone"));
    });
    script.ExpectMatch(kTitle, QRegularExpression(message), QMessageBox::Critical, MessageBoxScript::OkOnly,
                       QMessageBox::Ok, [&](QMessageBox*) { atError = TakeShot(); });
    QStringList firstEvents;
    script.Do([&] { firstEvents = trace.Events(); });
    // A later run stops at the closed listing, before any transaction: it cannot reset the counter
    // over a listing that it never read.
    ClickRun(script, trace, listing);
    ExpectConfirm(script);
    script.Expect(kTitle, "Cannot perform this operation on a closed dataset.", QMessageBox::Critical,
                  MessageBoxScript::OkOnly, QMessageBox::Ok);
    script.Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(routed.Folder(), {}, [&] { after = TakeShot(); }), 0);
    CHECK_SCRIPT(script);
    QVERIFY(atError.taken && after.taken);

    CHECK_LINES(firstEvents, RunEvents(target, y, kStandardEntries, listing, commit ? "commit" : "rollback"));
    QVERIFY2(trace.Events().isEmpty(), qPrintable(trace.Events().join("\n")));
    // Outside the run: no error path, no line of its own.
    QCOMPARE(atError.log.mid(1), (QStringList{CountText(3), commit ? "Commit." : "Rollback."}));
    QCOMPARE(atError.cursor, crDefault);
    QVERIFY(!atError.inTransaction);
    QVERIFY(!atError.active);
    QVERIFY(atError.numbers.isEmpty());
    QVERIFY(!after.active);
    QCOMPARE(after.log, atError.log);
    QCOMPARE(routed.Folder().LogFiles().size(), 1);

    if (target != Target::Firebird)
        QVERIFY(reg.Exec("ALTER TABLE iktato RENAME COLUMN ikt_alszam_gone TO ikt_alszam"));
    Numbers numbers = commit ? NewNumbers(y) : OldNumbers();
    if (target == Target::Firebird) numbers.prepend({1, Num(12345, 1, 1)});
    QCOMPARE(reg.Numbers(), numbers);
    QCOMPARE(reg.Frankings(), commit ? NewFrankings(y) : OldFrankings());
    QCOMPARE(routed.Counter(), commit && HasCounter(target) ? 3 : kCounterBefore);
}

// The statements carry id and fr_id as 32-bit numbers: a wider one stops the run before anything is
// committed, and no row that a narrowed number would name is touched.
void tst_SplitRenumbering::idsBeyond32Bits_data() {
    QTest::addColumn<Target>("target");
    QTest::addColumn<bool>("wideId"); // else a wide fr_id
    for (Target t : {Target::Firebird, Target::PostgreSQL, Target::SQLite}) {
        QTest::newRow(qPrintable(TargetName(t) + ", id")) << t << true;
        QTest::newRow(qPrintable(TargetName(t) + ", fr_id")) << t << false;
    }
}

void tst_SplitRenumbering::idsBeyond32Bits() {
    QFETCH(Target, target);
    QFETCH(bool, wideId);
    REQUIRE_REGISTRY(DbOf(target));
    RoutedRegistry routed(target);
    RegistryOptions options;
    options.idType = IdType::BigInt;
    QVERIFY(routed.Build(options, false));
    Registry& reg = routed.Reg();
    const int y = ThisYear();
    const int p = y - 1;
    const qint64 wide = (qint64(1) << 32) + (wideId ? 8 : 80);
    // Last year's entry 8 and franking row 80 are what the narrowed numbers would name.
    QVERIFY(reg.AddSplitEntry(8, Saved(p, 6, 6), p, 18, 2, 80));
    QVERIFY(reg.AddFranking(80, Fr(p, 18)));
    QVERIFY(reg.AddSplitEntry(5, Saved(y, 3, 3), p, 17, 1, 50));
    QVERIFY(reg.AddFranking(50, Fr(p, 17)));
    QVERIFY(reg.AddSplitEntry(wideId ? wide : 9, Saved(y, 2, 2), p, 20, 1, wideId ? 90 : wide));
    QVERIFY(reg.AddFranking(wideId ? 90 : wide, Fr(p, 20)));
    QVERIFY(reg.AddSplitEntry(12, Saved(y, 1, 1), p, 19, 3, 120));
    QVERIFY(reg.AddFranking(120, Fr(p, 19)));
    const Numbers numbers = reg.Numbers();
    const Numbers frankings = reg.Frankings();

    CursorTrace trace;
    QString listing, boxText;
    Shot atError, after;
    MessageBoxScript script;
    ExpectCount(script, 3);
    ClickRun(script, trace, listing);
    ExpectConfirm(script);
    script.ExpectMatch(
        kErrorTitle,
        QRegularExpression(QStringLiteral("^Hiba: '%1' is not a valid integer value for field '%2'$")
                               .arg(wide)
                               .arg(wideId ? "id" : "fr_id"),
                           QRegularExpression::CaseInsensitiveOption),
        QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok, [&](QMessageBox* box) {
            atError = TakeShot();
            boxText = box->text();
        });
    script.Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(routed.Folder(), {}, [&] { after = TakeShot(); }), 0);
    CHECK_SCRIPT(script);
    QVERIFY(atError.taken && after.taken);

    QStringList expected{"start"};
    if (wideId)
        expected << EntryStatements(y, {{5, 50}, {12, 120}});
    else
        expected << EntryStatements(y, {{5, 50}}) << RegistryUpdate(y, 2, 9);
    expected << "rollback"
             << "open: " + listing;
    CHECK_LINES(trace.Events(), expected);
    QCOMPARE(atError.log.mid(1), (QStringList{CountText(3), "Error: " + boxText.mid(6), "Rolling back..."}));
    QCOMPARE(after.numbers, (wideId ? QStringList{Num(p, 17, 1), Num(p, 19, 3), Num(p, 20, 1)}
                                    : QStringList{Num(p, 17, 1), Num(p, 20, 1), Num(p, 19, 3)}));
    QCOMPARE(reg.Numbers(), numbers);
    QCOMPARE(reg.Frankings(), frankings);
    QCOMPARE(routed.Counter(), kCounterBefore);
}

// An entry whose id is empty would read as 0 and renumber the row whose id is 0 (last year's here):
// the run stops at it through the error path, naming the field, and nothing changes. Where the server
// sorts empty ids first, such an entry at the listing step ends the program as an empty listing; it
// still comes to a run when it is saved before an earlier run's final reopen.
void tst_SplitRenumbering::entryWithoutId_data() {
    QTest::addColumn<Target>("target");
    QTest::addColumn<bool>("savedBeforeReopen");
    QTest::newRow("PostgreSQL, listed last") << Target::PostgreSQL << false;
    QTest::newRow("Firebird, saved before a final reopen") << Target::Firebird << true;
    QTest::newRow("SQLite, saved before a final reopen") << Target::SQLite << true;
}

void tst_SplitRenumbering::entryWithoutId() {
    QFETCH(Target, target);
    QFETCH(bool, savedBeforeReopen);
    REQUIRE_REGISTRY(DbOf(target));
    RoutedRegistry routed(target);
    QVERIFY(routed.Build({}, false));
    Registry& reg = routed.Reg();
    QVERIFY(reg.Exec("DROP TABLE iktato"));
    QVERIFY(reg.Exec("CREATE TABLE iktato (id INTEGER, savedate TIMESTAMP, ikt_ev INTEGER, "
                     "ikt_sorszam INTEGER, ikt_alszam INTEGER, fr_id INTEGER)"));
    const int y = ThisYear();
    const int p = y - 1;
    QVERIFY(reg.AddSplitEntry(0, Saved(p, 6, 6), p, 18, 2, 80));
    QVERIFY(reg.AddFranking(80, Fr(p, 18)));
    QVERIFY(reg.AddSplitEntry(5, Saved(y, 3, 3), p, 17, 1, 50));
    QVERIFY(reg.AddFranking(50, Fr(p, 17)));
    QVERIFY(reg.AddFranking(90, Fr(p, 20)));
    const auto addEntryWithoutId = [&] {
        QVERIFY(reg.Exec("INSERT INTO iktato (id, savedate, ikt_ev, ikt_sorszam, ikt_alszam, fr_id) "
                         "VALUES (?, ?, ?, ?, ?, ?)",
                         {QVariant(QMetaType::fromType<qlonglong>()), Saved(y, 2, 2), p, 20, 1, 90}));
    };
    if (!savedBeforeReopen) addEntryWithoutId();
    QStringList before = Dump(reg);

    CursorTrace trace;
    QString listing, boxText;
    Shot atError, after;
    MessageBoxScript script;
    ExpectCount(script, savedBeforeReopen ? 1 : 2);
    if (savedBeforeReopen) {
        ClickRun(script, trace, listing);
        ExpectConfirm(script);
        ExpectReview(script, QMessageBox::Yes);
        ExpectOutcome(script, true, [&](QMessageBox*) { addEntryWithoutId(); });
        script.Do([&] { before = Dump(reg); });
    }
    ClickRun(script, trace, listing);
    ExpectConfirm(script);
    script.ExpectMatch(kErrorTitle,
                       QRegularExpression(QStringLiteral("^Hiba: Field 'id' must have a value$"),
                                          QRegularExpression::CaseInsensitiveOption),
                       QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok,
                       [&](QMessageBox* box) {
                           atError = TakeShot();
                           boxText = box->text();
                       });
    script.Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(routed.Folder(), {}, [&] { after = TakeShot(); }), 0);
    CHECK_SCRIPT(script);
    QVERIFY(atError.taken && after.taken);

    CHECK_LINES(Dump(reg), before);
    QCOMPARE(reg.Rows("SELECT ikt_ev, ikt_sorszam, ikt_alszam FROM iktato WHERE id = 0"),
             (QList<QVariantList>{{p, 18, 2}}));
    const QStringList& events = trace.Events();
    QVERIFY2(events.filter(QRegularExpression("WHERE id = 0$")).isEmpty(), qPrintable(events.join("\n")));
    QVERIFY2(events.filter(QRegularExpression("^execute: (SET|ALTER|UPDATE sequences)")).isEmpty(),
             qPrintable(events.join("\n")));
    QCOMPARE(events.first(), QStringLiteral("start"));
    QCOMPARE(events.mid(events.size() - 2), (QStringList{"rollback", "open: " + listing}));
    QCOMPARE(atError.log.mid(atError.log.size() - 2),
             (QStringList{"Error: " + boxText.mid(6), "Rolling back..."}));
    QCOMPARE(atError.cursor, crDefault);
    QVERIFY(!atError.inTransaction);
    QCOMPARE(after.numbers.size(), 2);
}

QTEST_MAIN(tst_SplitRenumbering)
#include "tst_SplitRenumbering.moc"

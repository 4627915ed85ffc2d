// The program's listing and renumbering against what a user would do instead: the same statements in
// a script run by the database's own client (psql -f, isql-fb -i), and the set-based floor, one
// UPDATE over a numbered selection plus one for franking. Prints one table of medians.
//
//   bench_trasvold --work DIR [--runs 3] [--large-runs 1] [--sizes 1000,10000,100000]
//                  [--kinds firebird,postgresql] [--schemas combined,split] [--markdown FILE]
//                  [--dsn-options "Name=Value;..."]
// --large-runs is the number of runs at 100,000 entries and more, where one run of the program and
// its client takes over a minute.
//   bench_trasvold --child DIR [--trace]
//
// The whole benchmark needs the PostgreSQL server of scripts/bench (TRASVOLD_PG_HOST, _PORT; its
// superuser "postgres" trusted on the socket), Firebird embedded's folders (FIREBIRD_LOCK,
// FIREBIRD_TMP) and an odbc.ini of the run (ODBCINI, ODBCSYSINI with "PostgreSQL Unicode").
//
// Each program run is a child process (--child), so that its peak memory is its own: it runs the
// program's start-up and message loop in-process on DIR/nemor.ini, answers the boxes as an operator
// would (the count box, the confirmation, in the split-number schema the review question and the
// result box), and prints the times it measured. With --trace it also writes every statement that
// reaches the database, prepared values filled in, to DIR/listing.trace and DIR/renumber.trace; the
// client scripts are made from them, so that the clients do exactly the program's work.
//
// What is timed:
//   listing     program: from the timer's tick to the count box; client: the listing statement
//   renumbering program: from the confirmation's Yes to the commit (split: to the review question,
//               then from its Yes to the commit); client: the same statements in one transaction
// The clients' times are taken by the server's clock in marker statements just before the work and
// just after its commit, so neither side pays for its start-up or its login.
#include "fMain_.h"
#include "platform/TApplication.h"
#include "platform/TDatabase.h"
#include "support/MessageBoxScript.h"
#include "support/ProgramRun.h"
#include "support/ProgramTexts.h"
#include "support/Registry.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <tuple>

namespace {

// --- small helpers --------------------------------------------------------------------------------

double Now() {
    using namespace std::chrono;
    // The steady clock does not follow changes of the system time, so only the difference of two
    // readings in one process means anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Exit code 2 with the reason on stderr; when a child ends this way, RunChild sees the code and
// passes the text on. Being noreturn, it can close a branch of a function that must return a
// value, as in Literal.
[[noreturn]] void Die(const QString& message) {
    std::fprintf(stderr, "bench_trasvold: %s\n", qPrintable(message));
    std::fflush(stderr);
    std::exit(2);
}

// Progress goes to stderr so that stdout holds nothing but the results.
void Note(const QString& message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::fflush(stderr);
}

// kB, from the kernel's account of this process.
long StatusValue(const char* key) {
    // A line such as "VmHWM:   51234 kB" loses the key, is trimmed and cut at the first blank,
    // which gives 51234. The key must include its colon, or the colon would stay in front of the
    // number. A file that cannot be opened or a key that is not there gives -1.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    return -1;
}

// Replaces what the file held; a failed open or a short write gives false, and the callers stop on
// it.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

// A bound value as the literal that does the same in the statement's text.
QString Literal(const QVariant& v) {
    // Tested before the type, because a null variant still carries a type and would otherwise come
    // out as 0 or an empty string.
    if (!v.isValid() || v.isNull()) return QStringLiteral("NULL");
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        // Milliseconds are kept, so a comparison with a bound time picks the same rows in the
        // client's script.
        return QStringLiteral("TIMESTAMP ") +
               SqlString(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    case QMetaType::QDate:
        return QStringLiteral("DATE ") + SqlString(v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case QMetaType::QString:
        return SqlString(v.toString());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
        return v.toString();
    default:
        // Stopping is better than an approximate literal: the client would then do other work than
        // the program and the two times could not be compared.
        Die(QStringLiteral("no literal for a bound value of type %1").arg(v.typeName()));
    }
}

// The server text with each "?" outside quotes replaced by the literal of its parameter.
QString Filled(const QString& text, const QList<TParam>& params) {
    // With one parameter 5, "SELECT '?' FROM t WHERE a = ?" becomes "SELECT '?' FROM t WHERE a =
    // 5": the first mark is inside quotes and stays. A doubled quote within a string closes it and
    // opens it again at once, so the state is right after it.
    QString out;
    // Holds the quote character that opened the current string or name; a null QChar means outside
    // quotes.
    QChar quote;
    int next = 0;
    for (QChar c : text) {
        if (!quote.isNull()) {
            // Only the character that opened the quotes closes them, so an apostrophe within a
            // double-quoted name changes nothing.
            if (c == quote) quote = QChar();
            out += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
        } else if (c == u'?') {
            // Parameters are taken by position, one for each marker. Running out means that the
            // text and the list belong to different statements.
            if (next >= params.size()) Die(QStringLiteral("more markers than parameters: ") + text);
            out += Literal(params.at(next++).Value);
        } else {
            out += c;
        }
    }
    return out;
}

// --- the child: one program run ---------------------------------------------------------------------

// Sees the timer's tick and every message box as it is shown, with the time.
class Clock : public QObject {
public:
    // 0 means not seen yet. The first matching tick is kept and later ones are ignored, since the
    // listing is timed from the first.
    double Tick = 0;
    struct Shown {
        QString Title, Text;
        double At;
    };
    // In the order shown, which lets ShownAt return the first match.
    QList<Shown> Boxes;

    // An empty text matches any box with the title, for a box that its title alone identifies. The
    // result 0 means that no such box was shown, and ChildMain treats a zero time as a failure.
    double ShownAt(const QString& title, const QString& text) const {
        for (const Shown& s : Boxes)
            if (s.Title == title && (text.isEmpty() || s.Text == text)) return s.At;
        return 0;
    }

protected:
    // Installed on the application object, it sees an event before the receiver does, so Tick is
    // taken before the timer's handler starts its work. It returns false throughout, so that no
    // event is held back from the program.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer && Tick == 0) {
            // The main window's one timer: a repeating precise 1000 ms timer (TTimer's own QTimer).
            auto* t = qobject_cast<QTimer*>(watched);
            // fMain is tested first because timers may fire before the window exists. Type,
            // repetition, interval and timer id must all agree, so that another timer of Qt or of
            // the script is not taken for the program's.
            if (t && fMain && t->timerType() == Qt::PreciseTimer && !t->isSingleShot() &&
                t->interval() == fMain->Timer1->Interval() &&
                static_cast<QTimerEvent*>(event)->timerId() == t->timerId())
                Tick = Now();
        } else if (event->type() == QEvent::Show) {
            // Title and text are copied at this moment, because the box itself is gone by the time
            // the results are worked out.
            if (auto* box = qobject_cast<QMessageBox*>(watched))
                Boxes.append({box->windowTitle(), box->text(), Now()});
        }
        return false;
    }
};

// Writes what reaches the database, one statement a line; "@start", "@commit", "@rollback" for the
// transaction's steps. The listing step goes to one file, the renumbering run to the other.
class Tracer {
public:
    // Both files are emptied at once, so a trace left by an earlier run cannot be mistaken for
    // this one's.
    explicit Tracer(const QString& dir)
        : FListing(dir + QStringLiteral("/listing.trace")),
          FRenumber(dir + QStringLiteral("/renumber.trace")) {
        if (!FListing.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            !FRenumber.open(QIODevice::WriteOnly | QIODevice::Truncate))
            Die(QStringLiteral("cannot write the trace files in ") + dir);
    }
    // The trace has three stages: before "start" statements go to the listing file, after it to
    // the renumbering file, and after the first commit or rollback nothing is written. The events
    // open, start, execute, commit thus leave one line in listing.trace and "@start", the
    // statement and "@commit" in renumber.trace.
    void See(const QString& event, const QString& sql) {
        // Preparing is left out because the same text is reported again when it is run, and only
        // then do its parameters have their values.
        if (FDone || event == QLatin1String("prepare")) return;
        QFile& out = FInRun ? FRenumber : FListing;
        if (event == QLatin1String("start")) {
            FInRun = true;
            FRenumber.write("@start\n");
        } else if (event == QLatin1String("commit") || event == QLatin1String("rollback")) {
            // Written before FDone is set, as the last line of the trace; ParentMain looks for
            // "@commit" there to know that the run went through.
            out.write("@" + event.toUtf8() + "\n");
            FDone = true;
        } else if (event == QLatin1String("execute") || event == QLatin1String("open")) {
            // ReadLines takes the file apart at line breaks, so a statement must fit on one line.
            out.write(Filled(sql, ParamsOf(sql)).toUtf8() + "\n");
        } else {
            // An event passed over in silence could leave a gap in the client's script, so a new
            // kind of event has to be handled here first.
            Die(QStringLiteral("unknown trace event ") + event);
        }
    }

private:
    // The parameters of the window's query that runs this text.
    static QList<TParam> ParamsOf(const QString& sql) {
        // The hook is given only the text, so the query is found by comparing server texts; the
        // first of the three that matches supplies the parameters.
        for (TQuery* query : {fMain->q, fMain->qGeneral, fMain->qFranking})
            if (query->ServerText() == sql) return query->Params();
        // A statement that belongs to none of the queries is accepted as long as it has no marker
        // to fill.
        if (sql.contains(u'?')) Die(QStringLiteral("no query of the window runs ") + sql);
        return {};
    }
    // The files are buffered and are written out at the latest when the tracer is destroyed at the
    // end of ChildMain, before the parent reads them.
    QFile FListing, FRenumber;
    bool FInRun = false;
    bool FDone = false;
};

// Sets up the whole script of answers first and then starts the program, which runs through it in
// one go. The times are collected by the callbacks and by Clock, and worked out after the program
// has ended.
int ChildMain(int argc, char** argv, const QString& dir, bool trace) {
    QApplication app(argc, argv);
    QFile ini(dir + QStringLiteral("/nemor.ini"));
    if (!ini.open(QIODevice::ReadOnly)) Die(QStringLiteral("no nemor.ini in ") + dir);
    const QByteArray iniBytes = ini.readAll();
    // RunChild sets this variable; when it is absent the value is 0 and the combined schema is
    // assumed. It decides which boxes the script waits for, so it must agree with the database
    // that nemor.ini names.
    const bool split = qEnvironmentVariableIntValue("BENCH_SPLIT") != 0;

    ProgramFolder folder;
    folder.WriteIni(iniBytes);
    Clock clock;
    // Must come before the program starts, or the first tick could pass unseen.
    app.installEventFilter(&clock);
    // Created only with --trace: a timed run has no hook to pay for and leaves the recorded trace
    // files alone.
    std::optional<Tracer> tracer;
    if (trace) {
        tracer.emplace(dir);
        TDatabase::TraceHook = [&tracer](const QString& event, const QString& sql) {
            tracer->See(event, sql);
        };
    }

    // Used twice: it builds the pattern that recognises the count box, and its length is cut off
    // later to leave the number alone.
    const QString countPrefix = QStringLiteral("Az idei évben rögzített darabszám: ");
    double yes = 0, reviewYes = 0, end = 0;
    long peakListing = 0, peak = 0;
    QString countText;
    MessageBoxScript script;
    // In milliseconds, so three hours: the largest registries take minutes and must not be cut
    // short.
    script.SetTimeout(3 * 3600 * 1000);
    // Matched by a pattern because the number is not known beforehand; the digits up to the end of
    // the text make sure that nothing follows it.
    script.ExpectMatch(
        kNoticeTitle, QRegularExpression(QStringLiteral("^") + countPrefix + QStringLiteral("\\d+$")),
        QMessageBox::Information, MessageBoxScript::OkOnly, QMessageBox::Ok, [&](QMessageBox* box) {
            // Kept so that ShownAt can pick out this box exactly, since the confirmation and the
            // review question have the same title.
            countText = box->text();
            // VmHWM is a high-water mark, so it has to be read now; after the renumbering it would
            // cover that work too.
            peakListing = StatusValue("VmHWM:");
        });
    // BENCH_LISTING_ONLY: the listing step alone, for a profile of it.
    const bool listingOnly = qEnvironmentVariableIntValue("BENCH_LISTING_ONLY") != 0;
    // For starting by hand: the window is closed instead of the button pressed, and the RESULT
    // line has no count or renumbering time, so RunChild's pattern would not accept it.
    if (listingOnly) {
        script.Do([] { fMain->Close(); });
        RunProgram(folder, {}, [&] { peak = StatusValue("VmHWM:"); });
        std::printf("RESULT listing=%.6f peak_kb=%ld\n", clock.ShownAt(kNoticeTitle, countText) - clock.Tick,
                    peak);
        return script.Failures().isEmpty() ? 0 : 1;
    }
    // click() runs the handler and comes back when it is done, boxes included. The boxes expected
    // below are therefore answered while this call is still running, and "end" is taken after the
    // work.
    script.Do([&] {
        fMain->Button1->click();
        end = Now();
    });
    // The start of the renumbering time is taken while the confirmation is being answered, so the
    // wait for the answer is left out.
    script.Expect(kNoticeTitle, kConfirm, QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::Yes,
                  [&](QMessageBox*) { yes = Now(); });
    // These two boxes come up only in the split schema and must be listed in the order in which
    // they appear.
    if (split)
        script
            .Expect(kNoticeTitle, kReview, QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::Yes,
                    [&](QMessageBox*) { reviewYes = Now(); })
            .Expect(kCommittedTitle, kCommitted, QMessageBox::Information, MessageBoxScript::OkOnly,
                    QMessageBox::Ok);
    script.Do([] { fMain->Close(); });

    RunProgram(folder, {}, [&] { peak = StatusValue("VmHWM:"); });
    // The hook holds a reference to the local tracer, so it is taken off before the tracer goes
    // out of scope.
    TDatabase::TraceHook = nullptr;
    // Checked before any time is used: after a missing or unexpected box the times would belong to
    // another course of events.
    if (!script.Failures().isEmpty())
        Die(QStringLiteral("the program run went wrong: ") + script.Failures().join(QStringLiteral("; ")));

    const double countBox = clock.ShownAt(kNoticeTitle, countText);
    const double listing = countBox - clock.Tick;
    double renumber = 0;
    if (split) {
        const double review = clock.ShownAt(kNoticeTitle, kReview);
        const double result = clock.ShownAt(kCommittedTitle, QString());
        // Two spans without the pause for the answer. With Yes at 10.0, the review question at
        // 14.0, its Yes at 14.2 and the result box at 15.0, the sum is 4.0 + 0.8 = 4.8 s, not 5.0.
        renumber = (review - yes) + (result - reviewYes);
    } else {
        // Without a review question the span from the answer to the return of click() is one
        // piece.
        renumber = end - yes;
    }
    // Times start at 0, so a tick or count box that was not seen shows up here, and so does an
    // "end" that was never set, which makes the difference negative.
    if (clock.Tick == 0 || countBox == 0 || renumber <= 0) Die(QStringLiteral("a time was not taken"));
    // RunChild reads this line with a regular expression, so names, order and number formats must
    // be changed in both places together.
    std::printf("RESULT count=%s listing=%.6f renumber=%.6f peak_listing_kb=%ld peak_kb=%ld\n",
                qPrintable(countText.mid(countPrefix.size())), listing, renumber, peakListing, peak);
    return 0;
}

// --- the parent: databases, clients, table ---------------------------------------------------------

enum class Kind { Firebird, PostgreSQL };
// Combined keeps the number as one text, such as '2023/17', in iktatoszam; Split keeps it as two
// integers, ikt_ev and ikt_sorszam.
enum class Schema { Combined, Split };

QString KindName(Kind k) {
    return k == Kind::Firebird ? QStringLiteral("Firebird") : QStringLiteral("PostgreSQL");
}
// Also part of the template's file and database names, so the words must stay valid in an unquoted
// SQL name.
QString SchemaName(Schema s) {
    return s == Schema::Combined ? QStringLiteral("combined") : QStringLiteral("split");
}

const QString kFbUser = QStringLiteral("SYSDBA");
const QString kFbPassword = QStringLiteral("masterkey");
// The name joins two files: ParentMain writes it as the section of odbc.ini and NemorIni gives it
// to the program.
const QString kPgDsn = QStringLiteral("bench_pg");
// Fresh drops and recreates this database, so nothing in it outlives a run.
const QString kPgRunDb = QStringLiteral("bench_run");

// Filled by ParentMain before the first database is made; the functions below read it instead of
// taking the values as arguments.
struct Env {
    QString Work;
    QString PgHost, PgPort;
    // Taken once, so that the template's dates and the floor's statements speak of the same year
    // however long the benchmark runs.
    int Year = QDate::currentDate().year();
};
Env E;

struct ProcResult {
    // -1 stands for a process that crashed or was killed, so a test for anything but 0 catches
    // that as well.
    int Code = -1;
    QByteArray Out, Err;
};

// Gives the input, waits for the end and returns both outputs whole. A failure of the process
// itself is left to the caller; only one that does not start ends the benchmark here.
ProcResult Run(const QString& program, const QStringList& args, const QByteArray& input = {},
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(30000)) Die(program + QStringLiteral(" did not start: ") + p.errorString());
    if (!input.isEmpty()) p.write(input);
    // Closing the channel gives the client its end of input; without it psql or isql-fb, reading a
    // script from stdin, would wait for more.
    p.closeWriteChannel();
    // No time limit, since a run may take minutes; QProcess goes on collecting output while it
    // waits, so a full pipe does not block the client.
    p.waitForFinished(-1);
    ProcResult r;
    r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    return r;
}

// For steps whose output does not matter as long as they succeed. The message keeps the last 2000
// bytes of each stream, where the error that stopped the client is likely to stand.
ProcResult MustRun(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    ProcResult r = Run(program, args, input);
    if (r.Code != 0)
        Die(QStringLiteral("%1 %2 failed (%3): %4%5")
                .arg(program, args.join(u' '))
                .arg(r.Code)
                .arg(QString::fromUtf8(r.Err.right(2000)), QString::fromUtf8(r.Out.right(2000))));
    return r;
}

// -X keeps a user's psqlrc from changing the run. -A and -t reduce a marker to "T0|1700000000.25",
// the form RunClient looks for. Without ON_ERROR_STOP psql would go on after a failed statement
// and still return 0.
QStringList PsqlArgs(const QString& db) {
    return {QStringLiteral("-X"), QStringLiteral("-q"),
            QStringLiteral("-A"), QStringLiteral("-t"),
            QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
            QStringLiteral("-h"), E.PgHost,
            QStringLiteral("-p"), E.PgPort,
            QStringLiteral("-U"), QStringLiteral("postgres"),
            QStringLiteral("-d"), db};
}

// The script goes in through stdin, so psql sends its statements one by one; CREATE DATABASE and
// VACUUM need that, as they cannot run inside a transaction block.
void Psql(const QString& db, const QString& script) {
    MustRun(QStringLiteral("psql"), PsqlArgs(db), script.toUtf8());
}

// -b makes isql-fb stop at the first error and return a failure code, as ON_ERROR_STOP does for
// psql.
QStringList IsqlArgs() {
    return {QStringLiteral("-q"),        QStringLiteral("-b"), QStringLiteral("-user"), kFbUser,
            QStringLiteral("-password"), kFbPassword};
}

// Schema and size are in the name, for example template-split-1000.fdb, so that MakeTemplate,
// Fresh and the final removal find the same file.
QString FbTemplate(Schema s, int n) {
    return E.Work + QStringLiteral("/template-%1-%2.fdb").arg(SchemaName(s)).arg(n);
}
QString FbRunFile() {
    return E.Work + QStringLiteral("/run.fdb");
}
QString PgTemplate(Schema s, int n) {
    return QStringLiteral("bench_tmpl_%1_%2").arg(SchemaName(s)).arg(n);
}

// The DDL of the registry schemas, as the registry application has it.
QStringList SchemaDdl(Kind k, Schema s) {
    // One statement an entry, without its semicolon; MakeTemplate adds that, and for Firebird a
    // COMMIT as well.
    QStringList ddl;
    if (s == Schema::Combined)
        ddl << QStringLiteral("CREATE TABLE iktato (id INTEGER NOT NULL PRIMARY KEY, savedate TIMESTAMP, "
                              "iktatoszam VARCHAR(24), alszam INTEGER, fr_id INTEGER)");
    else
        ddl << QStringLiteral("CREATE TABLE iktato (id INTEGER NOT NULL PRIMARY KEY, savedate TIMESTAMP, "
                              "ikt_ev INTEGER, ikt_sorszam INTEGER, ikt_alszam INTEGER, fr_id INTEGER)")
            << QStringLiteral("CREATE TABLE DEAD_RECORDS (id INTEGER)");
    // franking keeps the number as text in both schemas, which is why FloorWork has to join year
    // and number with a slash in the split one.
    ddl << QStringLiteral("CREATE TABLE franking (id INTEGER NOT NULL PRIMARY KEY, iktato VARCHAR(24))")
        << QStringLiteral(
               "CREATE TABLE sequences (seq VARCHAR(40) NOT NULL PRIMARY KEY, sequence_id INTEGER)")
        << QStringLiteral("INSERT INTO sequences (seq, sequence_id) VALUES ('id_ikt_sorszam', 0)");
    // The counter has a different name in each database, and FloorWork must set it by the same
    // names.
    ddl << (k == Kind::Firebird ? QStringLiteral("CREATE GENERATOR gen_id_ikt_sorszam")
                                : QStringLiteral("CREATE SEQUENCE seq_ikt_sorszam"));
    return ddl;
}

// A registry of n entries saved this year, one second apart from 1 January on, each with its
// franking row; last year's numbers.
void MakeTemplate(Kind k, Schema s, int n) {
    // With 2024 as the year, entry 5 is saved at 2024-01-01 00:00:05 with number 2023/5, alszam 5
    // mod 3 + 1 = 3 and franking row 5. 100,000 entries reach 03:46:40 on 2 January. Dates rise
    // with the ids, so ordering by either gives the same sequence.
    const QString first = QStringLiteral("TIMESTAMP '%1-01-01 00:00:00'").arg(E.Year);
    // Numbers of another year make sure that the renumbering changes every row; with this year's
    // numbers the work could leave values as they were.
    const int last = E.Year - 1;
    if (k == Kind::Firebird) {
        const QString file = FbTemplate(s, n);
        // CREATE DATABASE refuses a file that exists, such as one left by a run that was broken
        // off.
        if (QFile::exists(file)) QFile::remove(file);
        QString script =
            QStringLiteral("SET SQL DIALECT 3;\nCREATE DATABASE %1 USER %2 PASSWORD %3 PAGE_SIZE 8192 "
                           "DEFAULT CHARACTER SET UTF8;\n")
                .arg(SqlString(file), SqlString(kFbUser), SqlString(kFbPassword));
        // Firebird lets rows be put into a new table only after the CREATE TABLE is committed.
        for (const QString& statement : SchemaDdl(k, s))
            script += statement + QStringLiteral(";\nCOMMIT;\n");
        // ":i" is the loop variable of the block that this text is pasted into. Its own markers
        // are filled here, before it becomes an argument itself.
        const QString entry =
            s == Schema::Combined
                ? QStringLiteral("INSERT INTO iktato (id, savedate, iktatoszam, alszam, fr_id) VALUES "
                                 "(:i, DATEADD(:i SECOND TO %1), '%2/' || :i, MOD(:i, 3) + 1, :i);")
                      .arg(first)
                      .arg(last)
                : QStringLiteral(
                      "INSERT INTO iktato (id, savedate, ikt_ev, ikt_sorszam, ikt_alszam, fr_id) VALUES "
                      "(:i, DATEADD(:i SECOND TO %1), %2, :i, MOD(:i, 3) + 1, :i);")
                      .arg(first)
                      .arg(last);
        // The block contains semicolons, at which isql would cut it apart, so the terminator is
        // changed to ^ around it. The entry goes in as %2 and the year as %3 afterwards, so the
        // entry must not bring any marker of its own.
        script += QStringLiteral(
                      "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %1) DO BEGIN "
                      "%2 INSERT INTO franking (id, iktato) VALUES (:i, '%3/' || :i); i = i + 1; END END^\n"
                      "SET TERM ; ^\nCOMMIT;\n")
                      .arg(n)
                      .arg(entry)
                      .arg(last);
        // No user or database is given, since the script's CREATE DATABASE makes the connection
        // itself.
        MustRun(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-b")}, script.toUtf8());
        return;
    }
    const QString db = PgTemplate(s, n);
    // Sent to the database "postgres", because a database can be neither dropped nor created from
    // a connection to itself.
    Psql(QStringLiteral("postgres"),
         QStringLiteral("DROP DATABASE IF EXISTS %1;\nCREATE DATABASE %1;\n").arg(db));
    QString script;
    for (const QString& statement : SchemaDdl(k, s))
        script += statement + QStringLiteral(";\n");
    // In "g % 3" the blank after the percent sign matters: written together, QString::arg would
    // take it for the marker %3 and put the number of entries there.
    if (s == Schema::Combined)
        script +=
            QStringLiteral("INSERT INTO iktato (id, savedate, iktatoszam, alszam, fr_id) SELECT g, %1 + g * "
                           "INTERVAL '1 second', '%2/' || g, g % 3 + 1, g FROM generate_series(1, %3) g;\n")
                .arg(first)
                .arg(last)
                .arg(n);
    else
        script += QStringLiteral(
                      "INSERT INTO iktato (id, savedate, ikt_ev, ikt_sorszam, ikt_alszam, fr_id) SELECT g, "
                      "%1 + g * INTERVAL '1 second', %2, g, g % 3 + 1, g FROM generate_series(1, %3) g;\n")
                      .arg(first)
                      .arg(last)
                      .arg(n);
    // VACUUM ANALYZE leaves the planner's statistics and the rows' visibility settled in the
    // template, and the copies take both over. Otherwise the first reader of a copy would pay for
    // that work within its measured time.
    script += QStringLiteral(
                  "INSERT INTO franking (id, iktato) SELECT g, '%1/' || g FROM generate_series(1, %2) g;\n"
                  "VACUUM ANALYZE;\n")
                  .arg(last)
                  .arg(n);
    Psql(db, script);
}

// A fresh copy of the template for one run.
void Fresh(Kind k, Schema s, int n) {
    // The previous program or client has ended by now, as Run waits for it, so the old file is no
    // longer in use.
    if (k == Kind::Firebird) {
        // QFile::copy does not overwrite, so without this the second run would fail.
        QFile::remove(FbRunFile());
        if (!QFile::copy(FbTemplate(s, n), FbRunFile()))
            Die(QStringLiteral("cannot copy ") + FbTemplate(s, n));
        // The copy takes over the template's permissions; the run has to be able to write to it.
        QFile::setPermissions(FbRunFile(), QFile::ReadOwner | QFile::WriteOwner);
        return;
    }
    // Two -c options are sent as two requests, so neither statement ends up in a transaction
    // block. FORCE ends a session still open on the old run database, which would otherwise make
    // the DROP fail.
    MustRun(QStringLiteral("psql"),
            PsqlArgs(QStringLiteral("postgres"))
                << QStringLiteral("-c")
                << QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(kPgRunDb)
                << QStringLiteral("-c")
                << QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(kPgRunDb, PgTemplate(s, n)));
}

// The settings the program connects with, pointing at the copy that Fresh makes. The driver name
// must be one that the ODBC driver manager knows, the same as in the data source of ParentMain.
QByteArray NemorIni(Kind k) {
    QStringList lines{QStringLiteral("[General]")};
    if (k == Kind::Firebird)
        lines << QStringLiteral("ServerType=InterBase") << QString() << QStringLiteral("[InterBase]")
              << QStringLiteral("SERVER NAME=") + FbRunFile() << QStringLiteral("USER NAME=") + kFbUser
              << QStringLiteral("PASSWORD=") + kFbPassword;
    else
        lines << QStringLiteral("ServerType=ODBC") << QStringLiteral("DriverName=PostgreSQL Unicode")
              << QString() << QStringLiteral("[ODBC]") << QStringLiteral("ODBC DSN=") + kPgDsn
              << QStringLiteral("USER NAME=postgres");
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
}

struct ProgramResult {
    double Listing = 0, Renumber = 0;
    double PeakListingMb = 0, PeakMb = 0;
    int Count = -1;
};

// The program run gets a process of its own on the database that Fresh has just made, and its one
// line of results is turned back into numbers. A crash, a failure code or a missing line ends the
// benchmark, so a median is not made from a partial set.
ProgramResult RunChild(const QString& self, Kind k, Schema s, bool trace) {
    const QString dir = E.Work + QStringLiteral("/program");
    QDir().mkpath(dir);
    if (!WriteFile(dir + QStringLiteral("/nemor.ini"), NemorIni(k)))
        Die(QStringLiteral("cannot write nemor.ini"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for both schemas, so that a value inherited from the caller's environment cannot decide.
    env.insert(QStringLiteral("BENCH_SPLIT"), s == Schema::Split ? QStringLiteral("1") : QStringLiteral("0"));
    QStringList args{QStringLiteral("--child"), dir};
    if (trace) args << QStringLiteral("--trace");
    const ProcResult r = Run(self, args, {}, env);
    // Not anchored, so other output of the program before or after the line does no harm.
    const QRegularExpression re(QStringLiteral(
        "RESULT count=(-?\\d+) listing=([\\d.]+) renumber=([\\d.]+) peak_listing_kb=(\\d+) peak_kb=(\\d+)"));
    const auto m = re.match(QString::fromUtf8(r.Out));
    if (r.Code != 0 || !m.hasMatch())
        Die(QStringLiteral("the program run failed (%1): %2%3")
                .arg(r.Code)
                .arg(QString::fromUtf8(r.Err.right(3000)), QString::fromUtf8(r.Out.right(1000))));
    ProgramResult p;
    p.Count = m.captured(1).toInt();
    p.Listing = m.captured(2).toDouble();
    p.Renumber = m.captured(3).toDouble();
    // The kernel's kB are units of 1024 bytes: 51200 becomes 50.0.
    p.PeakListingMb = m.captured(4).toDouble() / 1024.0;
    p.PeakMb = m.captured(5).toDouble() / 1024.0;
    return p;
}

QStringList ReadLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) Die(QStringLiteral("cannot read ") + path);
    // "a\nb\n" splits into "a", "b" and an empty piece, which is dropped below. An empty file
    // therefore gives an empty list, not a list with one empty statement.
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// A client script: the marker, the work with its output thrown away, the marker after the commit.
QString ClientScript(Kind k, const QStringList& work) {
    // Work is a list in the notation of the trace files, whether recorded by Tracer or made by
    // FloorWork; the @ lines become the client's own commands for a transaction.
    QString s;
    if (k == Kind::PostgreSQL) {
        // The output is turned away after the first marker, so that the marker still reaches
        // RunClient. The rows are fetched and formatted by psql all the same and count in its
        // time. clock_timestamp() gives the moment itself, where now() would give the start of the
        // transaction.
        s = QStringLiteral("SELECT 'T0', extract(epoch FROM clock_timestamp());\n\\o /dev/null\n");
        for (const QString& line : work) {
            if (line == QLatin1String("@start"))
                s += QStringLiteral("BEGIN;\n");
            else if (line == QLatin1String("@commit"))
                s += QStringLiteral("COMMIT;\n");
            else if (line == QLatin1String("@rollback"))
                s += QStringLiteral("ROLLBACK;\n");
            else
                s += line + QStringLiteral(";\n");
        }
        // \o without a file name brings the output back to stdout, or the second marker would be
        // lost as well.
        s += QStringLiteral("\\o\nSELECT 'T1', extract(epoch FROM clock_timestamp());\n");
        return s;
    }
    // isql: DDL such as SET GENERATOR stays in the transaction; its default transaction is the
    // same as the program's (snapshot, wait), and COMMIT starts the next one.
    s = QStringLiteral("SET AUTODDL OFF;\nSET HEADING OFF;\nCOMMIT;\n"
                       "SELECT 'T0', CAST('NOW' AS TIMESTAMP) FROM RDB$DATABASE;\nOUTPUT /dev/null;\n");
    for (const QString& line : work) {
        // Nothing to send: isql opens a transaction by itself with the first statement.
        if (line == QLatin1String("@start"))
            continue;
        else if (line == QLatin1String("@commit"))
            s += QStringLiteral("COMMIT;\n");
        else if (line == QLatin1String("@rollback"))
            s += QStringLiteral("ROLLBACK;\n");
        else
            s += line + QStringLiteral(";\n");
    }
    // For a listing, whose trace need not end with a commit, this COMMIT closes the transaction
    // before the second marker is taken; after a renumbering it has nothing left to do.
    s += QStringLiteral(
        "COMMIT;\nOUTPUT;\nSELECT 'T1', CAST('NOW' AS TIMESTAMP) FROM RDB$DATABASE;\nCOMMIT;\n");
    return s;
}

// Runs a client script on the run's database; the seconds between its markers.
double RunClient(Kind k, const QString& script) {
    // The same file is overwritten for each client run, which also leaves the last script at hand
    // after a failure.
    const QString file = E.Work + QStringLiteral("/client.sql");
    if (!WriteFile(file, script.toUtf8())) Die(QStringLiteral("cannot write ") + file);
    ProcResult r;
    if (k == Kind::PostgreSQL)
        r = Run(QStringLiteral("psql"), PsqlArgs(kPgRunDb) << QStringLiteral("-f") << file);
    else
        r = Run(QStringLiteral("isql-fb"), IsqlArgs() << QStringLiteral("-i") << file << FbRunFile());
    const QString out = QString::fromUtf8(r.Out);
    // Anything on stderr counts as a failure too, even with exit code 0, since a statement that
    // was refused would make the client look faster than it is.
    if (r.Code != 0 || !r.Err.trimmed().isEmpty())
        Die(QStringLiteral("the client failed (%1): %2 %3")
                .arg(r.Code)
                .arg(QString::fromUtf8(r.Err.left(3000)), out.left(1000)));
    double t[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const QString tag = QStringLiteral("T%1").arg(i);
        if (k == Kind::PostgreSQL) {
            // "T0|1700000000.25" gives 1700000000.25, seconds since 1970.
            const auto m = QRegularExpression(tag + QStringLiteral("\\|([\\d.]+)")).match(out);
            if (!m.hasMatch())
                Die(QStringLiteral("no marker %1 in psql's output: %2").arg(tag, out.left(1000)));
            t[i] = m.captured(1).toDouble();
        } else {
            // isql-fb prints a date with a fraction of four digits, as in "2024-01-05
            // 10:00:00.1234". The whole seconds and the fraction are captured apart, because Qt's
            // format for milliseconds takes three digits.
            const auto m =
                QRegularExpression(tag +
                                   QStringLiteral("\\s+(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)\\.(\\d+)"))
                    .match(out);
            if (!m.hasMatch())
                Die(QStringLiteral("no marker %1 in isql-fb's output: %2").arg(tag, out.left(1000)));
            const QDateTime when =
                QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // The fraction is put back as 0.1234. Both markers are read in the same way, so the
            // time zone assumed for them drops out of the difference.
            t[i] = when.toMSecsSinceEpoch() / 1000.0 + (QStringLiteral("0.") + m.captured(2)).toDouble();
        }
    }
    return t[1] - t[0];
}

// One UPDATE over a numbered selection, one for franking (and the counter), as an expert writes it.
QStringList FloorWork(Kind k, Schema s, int n) {
    const QString from = QStringLiteral("TIMESTAMP '%1-01-01 00:00:00'").arg(E.Year);
    // The templates' dates rise with their ids, so both orders give an entry the same number.
    const QString order = s == Schema::Combined ? QStringLiteral("savedate") : QStringLiteral("id");
    const QString numbered =
        QStringLiteral("SELECT id, ROW_NUMBER() OVER (ORDER BY %1) AS rn FROM iktato WHERE savedate >= %2")
            .arg(order, from);
    // Row number 7 in 2024 becomes '2024/7' in the combined schema, and 2024 and 7 in the split
    // one.
    const QString set = s == Schema::Combined ? QStringLiteral("iktatoszam = '%1/' || n.rn").arg(E.Year)
                                              : QStringLiteral("ikt_ev = %1, ikt_sorszam = n.rn").arg(E.Year);
    const QString number = s == Schema::Combined ? QStringLiteral("i.iktatoszam")
                                                 : QStringLiteral("i.ikt_ev || '/' || i.ikt_sorszam");
    // The same notation as a recorded trace, so that ClientScript turns it into a script without a
    // case of its own.
    QStringList work{QStringLiteral("@start")};
    if (k == Kind::PostgreSQL) {
        // The order of the two updates matters: the franking row is given the number that the
        // first one has just written, seen within the same transaction.
        work << QStringLiteral("UPDATE iktato t SET %1 FROM (%2) n WHERE t.id = n.id").arg(set, numbered)
             << QStringLiteral("UPDATE franking f SET iktato = %1 FROM iktato i WHERE f.id = i.fr_id AND "
                               "i.savedate >= %2")
                    .arg(number, from);
        // RESTART WITH names the value handed out next, so it is one more than the last number
        // used: after 1000 entries the next is 1001.
        if (s == Schema::Split)
            work << QStringLiteral("ALTER SEQUENCE seq_ikt_sorszam RESTART WITH %1").arg(n + 1);
    } else {
        // Firebird has no UPDATE with a FROM clause, so MERGE joins the numbered selection to the
        // table. In the second MERGE the new number is worked out in the source and only assigned
        // in the update.
        work << QStringLiteral(
                    "MERGE INTO iktato t USING (%1) n ON t.id = n.id WHEN MATCHED THEN UPDATE SET %2")
                    .arg(numbered, set)
             << QStringLiteral("MERGE INTO franking f USING (SELECT i.fr_id, %1 AS nr FROM iktato i WHERE "
                               "i.savedate >= %2) i "
                               "ON f.id = i.fr_id WHEN MATCHED THEN UPDATE SET iktato = i.nr")
                    .arg(number, from);
        // SET GENERATOR names the current value, and the next step of 1 leads to n + 1; hence n
        // here where the PostgreSQL sequence takes n + 1.
        if (s == Schema::Split) work << QStringLiteral("SET GENERATOR gen_id_ikt_sorszam TO %1").arg(n);
    }
    work << QStringLiteral("@commit");
    return work;
}

// Works on its own copy, so the caller's list keeps its order. An even count takes the mean of the
// middle two: 1, 2, 4 and 10 give 3. An empty list gives 0.
double Median(QList<double> v) {
    if (v.isEmpty()) return 0;
    std::sort(v.begin(), v.end());
    const qsizetype m = v.size() / 2;
    return v.size() % 2 ? v.at(m) : (v.at(m - 1) + v.at(m)) / 2;
}

struct Row {
    QString Step;
    Kind K;
    Schema S;
    int N;
    // A Floor of -1 means there is none, as for a listing; Fmt and the ratio column turn it into a
    // dash.
    double Program, Client, Floor = -1, Peak;
};

// Negative stands for "no value" here; real times, ratios and sizes do not go below 0.
QString Fmt(double v, int decimals = 3) {
    return v < 0 ? QStringLiteral("–") : QString::number(v, 'f', decimals);
}

QString Table(const QList<Row>& rows) {
    QStringList out;
    // The names and the numbers of the columns have to match the ten markers in the row below. One
    // call of arg takes nine texts at most, so the tenth, the memory, follows in a second call.
    out << QStringLiteral("| step | kind | schema | entries | program s | client s | ratio | floor s | ratio "
                          "to floor | peak MB |")
        << QStringLiteral("|---|---|---|---:|---:|---:|---:|---:|---:|---:|");
    for (const Row& r : rows)
        out << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 |")
                   .arg(r.Step, KindName(r.K), SchemaName(r.S), QString::number(r.N), Fmt(r.Program),
                        Fmt(r.Client), Fmt(r.Program / r.Client, 2), Fmt(r.Floor),
                        r.Floor > 0 ? Fmt(r.Program / r.Floor, 1) : QStringLiteral("–"))
                   .arg(Fmt(r.Peak, 0));
    return out.join(u'\n') + u'\n';
}

// The goals, each with what was found.
QString Goals(const QList<Row>& rows) {
    // Judges each goal over the collected rows and lists the figures behind the verdict; for the
    // renumbering goal only the misses are listed.
    QStringList out;
    auto mark = [](bool ok) { return ok ? QStringLiteral("met") : QStringLiteral("NOT met"); };
    bool renumberOk = true;
    QStringList worst;
    for (const Row& r : rows) {
        if (r.Step != QLatin1String("renumbering")) continue;
        // A ratio equal to the limit still passes. For PostgreSQL 12.0 s against 10.0 s is met and
        // 12.1 s is not; for Firebird the program may not take longer than its client at all.
        const double limit = r.K == Kind::PostgreSQL ? 1.2 : 1.0;
        if (r.Program / r.Client > limit) {
            renumberOk = false;
            worst << QStringLiteral("%1 %2 %3: %4")
                         .arg(KindName(r.K), SchemaName(r.S))
                         .arg(r.N)
                         .arg(r.Program / r.Client, 0, 'f', 2);
        }
    }
    out << QStringLiteral("- renumbering no slower than 1.2 × psql -f and 1.0 × isql-fb -i: %1%2")
               .arg(mark(renumberOk), worst.isEmpty()
                                          ? QString()
                                          : QStringLiteral(" (") + worst.join(QStringLiteral(", ")) + u')');
    // The iterator is read at once, so there must be at least one row. The largest and smallest
    // sizes are taken from the rows, not from the options.
    const int largest =
        std::max_element(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.N < b.N; })->N;
    const int smallest =
        std::min_element(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.N < b.N; })->N;
    QStringList listing, peak, scale;
    bool listingOk = true, peakOk = true, scaleOk = true;
    for (const Row& r : rows) {
        // The remaining goals are judged at the largest size alone; smaller ones appear only as
        // the base of the scaling.
        if (r.N != largest) continue;
        if (r.Step == QLatin1String("listing")) {
            listing << QStringLiteral("%1 %2 %3 s").arg(KindName(r.K), SchemaName(r.S), Fmt(r.Program, 2));
            listingOk = listingOk && r.Program < 2.0;
        }
        // The renumbering row carries the peak of the whole program run, which includes the
        // listing before it, so one row covers both steps.
        if (r.Step == QLatin1String("renumbering")) {
            peak << QStringLiteral("%1 %2 %3 MB").arg(KindName(r.K), SchemaName(r.S), Fmt(r.Peak, 0));
            peakOk = peakOk && r.Peak < 150;
        }
        // Looks for the row with the same step, database and schema at the smallest size. With a
        // single size there is nothing to compare and the goal is left out of the output.
        for (const Row& small : rows)
            if (small.N == smallest && small.Step == r.Step && small.K == r.K && small.S == r.S &&
                smallest != largest) {
                // Time per entry at the large size over that at the small one: 60 s for 100,000
                // entries is 0.0006 s each, 0.5 s for 1,000 is 0.0005 s, so the factor is 1.20 and
                // within 1.3.
                const double f = (r.Program / r.N) / (small.Program / small.N);
                scale << QStringLiteral("%1 %2 %3 %4").arg(r.Step, KindName(r.K), SchemaName(r.S), Fmt(f, 2));
                scaleOk = scaleOk && f <= 1.3;
            }
    }
    out << QStringLiteral("- listing of %1 entries under 2 s: %2 (%3)")
               .arg(largest)
               .arg(mark(listingOk), listing.join(QStringLiteral(", ")));
    out << QStringLiteral("- peak memory under 150 MB at %1 entries: %2 (%3)")
               .arg(largest)
               .arg(mark(peakOk), peak.join(QStringLiteral(", ")));
    if (!scale.isEmpty())
        out << QStringLiteral("- cost per entry at %1 within 1.3 × that at %2: %3 (%4)")
                   .arg(largest)
                   .arg(smallest)
                   .arg(mark(scaleOk), scale.join(QStringLiteral(", ")));
    return out.join(u'\n') + u'\n';
}

// For each size, database and schema it makes a template, records one program run, builds the
// client scripts from that record and then takes the timed rounds. The rows are sorted and printed
// after the last combination, so a failure on the way leaves no table.
int ParentMain(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The value is the argument after the name; a name that is missing or stands last gives the
    // fallback.
    auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    E.Work = QDir(option(QStringLiteral("--work"), QString())).absolutePath();
    // Without the option E.Work would be the current folder, so this stops before anything is
    // created or deleted there.
    if (!args.contains(QStringLiteral("--work"))) Die(QStringLiteral("--work DIR is needed"));
    QDir().mkpath(E.Work);
    const int runs = option(QStringLiteral("--runs"), QStringLiteral("3")).toInt();
    const int largeRuns = option(QStringLiteral("--large-runs"), QStringLiteral("1")).toInt();
    constexpr int kLarge = 100000;
    QList<int> sizes;
    for (const QString& s :
         option(QStringLiteral("--sizes"), QStringLiteral("1000,10000,100000")).split(u','))
        sizes << s.toInt();
    const QStringList kinds =
        option(QStringLiteral("--kinds"), QStringLiteral("firebird,postgresql")).split(u',');
    const QStringList schemas =
        option(QStringLiteral("--schemas"), QStringLiteral("combined,split")).split(u',');
    const QString markdown = option(QStringLiteral("--markdown"), QString());
    // psqlODBC: the values bound into the statement's text by the driver, as psql sends them, and
    // no savepoint around each statement, since the program rolls the whole run back at the first
    // error. Neither changes a statement's text.
    const QString dsnOptions =
        option(QStringLiteral("--dsn-options"), QStringLiteral("UseServerSidePrepare=0;Protocol=7.4-1"));

    E.PgHost = qEnvironmentVariable("TRASVOLD_PG_HOST");
    E.PgPort = qEnvironmentVariable("TRASVOLD_PG_PORT");
    if (kinds.contains(QStringLiteral("postgresql"))) {
        if (E.PgHost.isEmpty() || E.PgPort.isEmpty())
            Die(QStringLiteral("TRASVOLD_PG_HOST and TRASVOLD_PG_PORT are needed"));
        // The data source the program opens, as a user would set one up.
        QString dsn =
            QStringLiteral("[%1]\nDriver = PostgreSQL Unicode\nServername = %2\nPort = %3\nDatabase = %4\n")
                .arg(kPgDsn, E.PgHost, E.PgPort, kPgRunDb);
        // "Protocol=7.4-1" becomes the line "Protocol = 7.4-1" of the data source; empty pieces,
        // as after a final semicolon, are skipped.
        for (const QString& pair : dsnOptions.split(u';', Qt::SkipEmptyParts))
            dsn += pair.trimmed().replace(u'=', QStringLiteral(" = ")) + u'\n';
        const QString odbcIni = qEnvironmentVariable("ODBCINI");
        if (odbcIni.isEmpty()) Die(QStringLiteral("ODBCINI is needed"));
        // The file is replaced whole, so ODBCINI must point to one that belongs to the benchmark
        // and not to a user's own list of data sources. The children inherit the variable and so
        // find the same file.
        if (!WriteFile(odbcIni, dsn.toUtf8())) Die(QStringLiteral("cannot write ") + odbcIni);
    }

    const QString self = QCoreApplication::applicationFilePath();
    QList<Row> rows;
    QElapsedTimer total;
    total.start();
    for (int n : sizes)
        for (const QString& kindName : kinds)
            for (const QString& schemaName : schemas) {
                const Kind k = kindName == QLatin1String("firebird") ? Kind::Firebird : Kind::PostgreSQL;
                const Schema s = schemaName == QLatin1String("split") ? Schema::Split : Schema::Combined;
                const QString what = QStringLiteral("%1 %2 %3").arg(KindName(k), SchemaName(s)).arg(n);
                Note(QStringLiteral("[%1 s] %2: making the registry").arg(total.elapsed() / 1000).arg(what));
                MakeTemplate(k, s, n);

                // An untimed run that records the statements; it also warms the caches.
                Fresh(k, s, n);
                // The times of this run are thrown away; what counts is its trace and the number
                // of entries.
                const ProgramResult traced = RunChild(self, k, s, true);
                // Shows that the program found every entry of the template. With fewer listed, the
                // program and the floor statements would be working on different amounts.
                if (traced.Count != n)
                    Die(QStringLiteral("%1: the program listed %2 entries").arg(what).arg(traced.Count));
                const QStringList listingWork = ReadLines(E.Work + QStringLiteral("/program/listing.trace"));
                const QStringList renumberWork =
                    ReadLines(E.Work + QStringLiteral("/program/renumber.trace"));
                // After a rollback, or with no transaction at all, the client's script would
                // repeat work that was not completed, so its time would be no measure.
                if (renumberWork.isEmpty() || renumberWork.last() != QLatin1String("@commit"))
                    Die(what + QStringLiteral(": the traced run did not commit"));

                // Program, client and floor take turns, so that a change of the machine's load
                // falls on all three alike.
                const QString listingScript = ClientScript(k, listingWork);
                // Built once for all rounds. The recorded values fit each of them, because a fresh
                // copy starts with the same rows.
                const QString renumberScript = ClientScript(k, renumberWork);
                const QString floorScript = ClientScript(k, FloorWork(k, s, n));
                QList<double> pl, pr, peakL, peakR, cl, cr, fl;
                // Sizes of 100,000 and more take the count from --large-runs, the others that from
                // --runs.
                for (int i = 0; i < (n >= kLarge ? largeRuns : runs); ++i) {
                    Fresh(k, s, n);
                    const ProgramResult p = RunChild(self, k, s, false);
                    pl << p.Listing;
                    pr << p.Renumber;
                    peakL << p.PeakListingMb;
                    peakR << p.PeakMb;
                    // The program has renumbered its copy, so the client gets a new one and starts
                    // from the same state.
                    Fresh(k, s, n);
                    // Listing and renumbering follow each other on one copy, as they do within the
                    // program run, so the renumbering finds the pages that the listing has read.
                    cl << RunClient(k, listingScript);
                    cr << RunClient(k, renumberScript);
                    // The floor gets its own copy too; on the client's it would meet rows already
                    // renumbered.
                    Fresh(k, s, n);
                    fl << RunClient(k, floorScript);
                }
                Note(QStringLiteral("[%1 s] %2: program listing %3 s, renumbering %4 s")
                         .arg(total.elapsed() / 1000)
                         .arg(what, Fmt(Median(pl)), Fmt(Median(pr))));
                Note(QStringLiteral("[%1 s] %2: client listing %3 s, renumbering %4 s, floor %5 s")
                         .arg(total.elapsed() / 1000)
                         .arg(what, Fmt(Median(cl)), Fmt(Median(cr)), Fmt(Median(fl))));
                rows << Row{QStringLiteral("listing"), k, s, n, Median(pl), Median(cl), -1, Median(peakL)};
                rows << Row{QStringLiteral("renumbering"),
                            k,
                            s,
                            n,
                            Median(pr),
                            Median(cr),
                            Median(fl),
                            Median(peakR)};
                // Removed as soon as its rounds are over, so that the templates of all sizes do
                // not pile up on the disk.
                if (k == Kind::Firebird)
                    QFile::remove(FbTemplate(s, n));
                else
                    Psql(QStringLiteral("postgres"),
                         QStringLiteral("DROP DATABASE IF EXISTS %1;\n").arg(PgTemplate(s, n)));
            }

    // The loops go through the sizes first; sorted by step, database and schema with the size
    // last, the rows that show how one case grows stand together.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::tuple(a.Step, a.K, a.S, a.N) < std::tuple(b.Step, b.K, b.S, b.N);
    });
    const QString table = Table(rows);
    const QString goals = Goals(rows);
    // The header mentions the second number of runs only if a large size was asked for and the two
    // numbers differ.
    const bool anyLarge = std::any_of(sizes.begin(), sizes.end(), [](int n) { return n >= kLarge; });
    const QString header =
        QStringLiteral(
            "Medians of %1 runs%2 after one untimed run; client: psql -f for PostgreSQL, isql-fb -i "
            "for Firebird; PostgreSQL data source: %3.\n")
            .arg(runs)
            .arg(anyLarge && largeRuns != runs
                     ? QStringLiteral(" (%1 at %2 entries and more)").arg(largeRuns).arg(kLarge)
                     : QString())
            .arg(dsnOptions.isEmpty() ? QStringLiteral("the driver's defaults") : dsnOptions);
    std::printf("%s\n%s\n%s", qPrintable(header), qPrintable(table), qPrintable(goals));
    // The file gets the same three parts as stdout, in UTF-8, with an empty line between them.
    if (!markdown.isEmpty() && !WriteFile(markdown, (header + u'\n' + table + u'\n' + goals).toUtf8()))
        Die(QStringLiteral("cannot write ") + markdown);
    Note(QStringLiteral("[%1 s] done").arg(total.elapsed() / 1000));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Looks for the child's mode before any Qt application object exists, because the two modes
    // need different ones: the child shows windows and makes a QApplication, while the parent gets
    // by with a QCoreApplication and so without a display.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--child") == 0) {
            if (i + 1 >= argc) Die(QStringLiteral("--child DIR"));
            bool trace = false;
            // --trace counts wherever it stands on the command line, before or after the folder.
            for (int j = 1; j < argc; ++j)
                trace = trace || qstrcmp(argv[j], "--trace") == 0;
            return ChildMain(argc, argv, QString::fromLocal8Bit(argv[i + 1]), trace);
        }
    return ParentMain(argc, argv);
}

// Helpers that the program's tests share: dates of this year, the standard entries, the steps of the
// message-box script, what reaches the server with the cursor of each step, what the window shows at
// one moment, and what the process prints.
#pragma once

#include "platform/TScreen.h"
#include "platform/TTimer.h"
#include "support/MessageBoxScript.h"
#include "support/Registry.h"
#include "support/ServerTrace.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QTemporaryFile>
#include <QTest>
#include <QVariant>

#include <functional>

class TfMain;

// Registry rows by id: (id, number text), as Registry::Numbers and Registry::Frankings give them.
using Numbers = QList<std::pair<qint64, QString>>;

// One and a half of Timer1's intervals: a wait this long lets a tick that is due come and go.
constexpr int kTickAndAHalf = TTimer::kInterval * 3 / 2;

inline int ThisYear() {
    return QDate::currentDate().year();
}
inline int LastYear() {
    return ThisYear() - 1;
}
// 9:00 on this day of this year, of last year.
inline QDateTime ThisYear(int month, int day) {
    return QDateTime(QDate(ThisYear(), month, day), QTime(9, 0));
}
inline QDateTime LastYear(int month, int day) {
    return QDateTime(QDate(LastYear(), month, day), QTime(9, 0));
}
// A number of last year's: the year and then this.
inline QString Last(const QString& number) {
    return QString::number(LastYear()) + number;
}

// The save time of a test's entries: the day given, at the test's own time of day.
class SaveClock {
public:
    explicit SaveClock(QTime at) : FAt(at) {}
    QDateTime operator()(int year, int month, int day) const {
        return QDateTime(QDate(year, month, day), FAt);
    }

private:
    QTime FAt;
};

inline QString SchemaName(Schema s) {
    return s == Schema::Combined ? QStringLiteral("combined") : QStringLiteral("split");
}

// Tests of logins whose passwords the server checks need the run's checked group (scripts/test makes it).
#define REQUIRE_CHECKED_LOGINS()                                                                             \
    do {                                                                                                     \
        REQUIRE_REGISTRY(DbKind::PostgreSQL);                                                                \
        if (qEnvironmentVariableIsEmpty("TRASVOLD_PG_CHECKED_GROUP")) {                                      \
            const char* why_ = "no TRASVOLD_PG_CHECKED_GROUP: run the tests through scripts/test";           \
            if (qEnvironmentVariableIsSet("TRASVOLD_TESTENV")) QFAIL(why_);                                  \
            QSKIP(why_);                                                                                     \
        }                                                                                                    \
    } while (false)

// A trigger that refuses the update of the row of this table with this id, with this message. The
// trigger (and PostgreSQL's function) is named guard; Firebird raises the exception of that name.
inline bool RefuseUpdate(Registry& reg, const QString& table, qint64 id, const QString& message,
                         const QString& guard, const QString& exception) {
    const QString n = QString::number(id);
    switch (reg.Kind()) {
    case DbKind::Firebird:
    case DbKind::FirebirdServer:
        // The server's login is not the exception's owner: the trigger needs its own right to raise it.
        return reg.Exec(QStringLiteral("CREATE EXCEPTION %1 '%2'").arg(exception, message)) &&
               reg.Exec(QStringLiteral("CREATE TRIGGER %1 FOR %2 BEFORE UPDATE AS BEGIN "
                                       "IF (OLD.id = %3) THEN EXCEPTION %4; END")
                            .arg(guard, table, n, exception)) &&
               (reg.Kind() == DbKind::Firebird ||
                reg.Exec(QStringLiteral("GRANT USAGE ON EXCEPTION %1 TO TRIGGER %2").arg(exception, guard)));
    case DbKind::PostgreSQL:
        return reg.Exec(QStringLiteral(
                            "CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ "
                            "BEGIN IF OLD.id = %2 THEN RAISE EXCEPTION '%3'; END IF; RETURN NEW; END $$")
                            .arg(guard, n, message)) &&
               reg.Exec(
                   QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE ON %2 FOR EACH ROW EXECUTE FUNCTION %1()")
                       .arg(guard, table));
    case DbKind::SQLite:
        return reg.Exec(QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE ON %2 WHEN OLD.id = %3 "
                                       "BEGIN SELECT RAISE(ABORT, '%4'); END")
                            .arg(guard, table, n, message));
    }
    return false;
}

// The standard entries of the combined schema: three of this year, saved in an order that their ids do
// not follow (list order: 3, 4, 2, franking rows 7, 8, 9), one of last year, and one more franking
// row; and the rows as they are before a run.
bool AddStandardEntries(Registry& reg);
extern const Numbers kStandardNumbers;
extern const Numbers kStandardFrankings;

// The log file's text as the run log's lines, each ended by CR LF.
QByteArray FileOf(const QStringList& lines);

// The script's steps for the count box, for Yes to the renumbering's question, for the review question
// with this answer, and for the box that tells the outcome of a reviewed run (committed or withdrawn).
void ExpectCount(MessageBoxScript& script, int n = 3);
void ExpectConfirm(MessageBoxScript& script);
void ExpectReview(MessageBoxScript& script, QMessageBox::StandardButton answer,
                  std::function<void(QMessageBox*)> whileOpen = {});
void ExpectOutcome(MessageBoxScript& script, bool committed,
                   std::function<void(QMessageBox*)> whileOpen = {});
// The start of a renumbering run: the count box, a click on "Év/sorszám módosítása" and Yes to its
// question; whileConfirming runs while that question is open.
MessageBoxScript& ExpectConfirmedRun(MessageBoxScript& script, int count,
                                     std::function<void(QMessageBox*)> whileConfirming = {});

// What reaches the server while it lives, and the screen cursor at each step.
class CursorTrace : public ServerTrace {
public:
    CursorTrace();
    void Clear();
    // The cursor at the i-th event; crDefault past the end.
    TCursor CursorAt(qsizetype i) const { return FCursors.value(i, crDefault); }
    // The cursor at the first event that starts with this text; crHourGlass when there is none.
    TCursor CursorAt(const QString& eventStart) const;

private:
    QList<TCursor> FCursors;
};

// What the window and its listing show at one moment.
struct Shot {
    bool taken = false;
    TCursor cursor = crHourGlass;
    bool panelShown = false;
    bool windowShown = false;
    bool active = false; // the listing is open
    int recordCount = -1;
    int gridRows = -1;
    QStringList numbers; // grid column "Raziziszám", top down
    QStringList saved;   // grid column "Mentve"
    QStringList fields;
    QStringList log;
    QString caption;
    bool split = false;
    int targetYear = 0;
    QString sql;
    int paramCount = -1;
    QVariant param;
    QVariant firstId;
    bool eof = true;
    bool inTransaction = false;
};
Shot TakeShot();
// The grid's column "Raziziszám", top down.
QStringList GridNumbers();

// Runs the action on each main window that a program run makes, at the window's first event: before
// it is shown, so before its activation and the first tick.
class OnMainWindow : public QObject {
public:
    explicit OnMainWindow(std::function<void(TfMain*)> action);
    ~OnMainWindow() override;
    OnMainWindow(const OnMainWindow&) = delete;
    OnMainWindow& operator=(const OnMainWindow&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(TfMain*)> FAction;
    QPointer<QObject> FSeen; // the window acted on; null again once it has gone
};

// Standard output and error of the process, at the level of its file descriptors, and Qt's messages,
// from its construction to Stop().
class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture() { Stop(); }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;
    // Restores the output and gives what came.
    QByteArray Stop();
    static QStringList& Messages();

private:
    QtMessageHandler FPrevious = nullptr;
    QTemporaryFile FFile;
    int FOut = -1, FErr = -1;
    QByteArray FPrinted;
};

#define CHECK_SCRIPT(script)                                                                                 \
    QVERIFY2((script).Failures().isEmpty(), qPrintable((script).Failures().join("\n")))
#define CHECK_LINES(actual, expected)                                                                        \
    QVERIFY2((actual) == (expected),                                                                         \
             qPrintable("got:\n  " + (actual).join("\n  ") + "\nexpected:\n  " + (expected).join("\n  ")))

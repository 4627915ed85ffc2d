// Helpers that the program's tests share: dates of this year, the database kinds of a `_data()` table,
// what reaches the server, and what the process prints.
#pragma once

#include "platform/TScreen.h"
#include "support/MessageBoxScript.h"
#include "support/Registry.h"

#include <QDateTime>
#include <QStringList>
#include <QTemporaryFile>
#include <QTest>

#include <functional>

Q_DECLARE_METATYPE(DbKind)
Q_DECLARE_METATYPE(Schema)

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

// A text as an SQL string literal and as a quoted SQL name.
QString SqlString(QString text);
QString SqlName(QString name);
// 1, 2, 3, ...: a name of its own for each object of the process that needs one.
int NextSerial();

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
        return reg.Exec(QStringLiteral("CREATE EXCEPTION %1 '%2'").arg(exception, message)) &&
               reg.Exec(QStringLiteral("CREATE TRIGGER %1 FOR %2 BEFORE UPDATE AS BEGIN "
                                       "IF (OLD.id = %3) THEN EXCEPTION %4; END")
                            .arg(guard, table, n, exception));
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

// The column "kind" with a row for each registry kind of the test run.
inline void AddKinds() {
    QTest::addColumn<DbKind>("kind");
    for (DbKind kind : {DbKind::Firebird, DbKind::PostgreSQL, DbKind::SQLite})
        QTest::newRow(qPrintable(Registry::KindName(kind))) << kind;
}

// The log file's text as the run log's lines, each ended by CR LF.
QByteArray FileOf(const QStringList& lines);

// The script's steps for the count box and for the review question with this answer.
void ExpectCount(MessageBoxScript& script, int n = 3);
void ExpectReview(MessageBoxScript& script, QMessageBox::StandardButton answer,
                  std::function<void(QMessageBox*)> whileOpen = {});
// The start of a renumbering run: the count box, a click on "Év/sorszám módosítása" and Yes to its
// question; whileConfirming runs while that question is open.
MessageBoxScript& ExpectConfirmedRun(MessageBoxScript& script, int count,
                                     std::function<void(QMessageBox*)> whileConfirming = {});

// What reaches the server while it lives, as "event: statement"; with the cursor, also the screen
// cursor at each step.
class ServerTrace {
public:
    enum Recording { EventsOnly, WithCursor };
    explicit ServerTrace(Recording recording = EventsOnly);
    ~ServerTrace();
    ServerTrace(const ServerTrace&) = delete;
    ServerTrace& operator=(const ServerTrace&) = delete;

    void Clear();
    const QStringList& Events() const { return FEvents; }
    // The cursor at the i-th event; crDefault past the end or without the cursor's recording.
    TCursor CursorAt(qsizetype i) const { return FCursors.value(i, crDefault); }
    // Leaves out the preparation that a statement run only once makes for itself.
    QStringList Statements() const;

private:
    QStringList FEvents;
    QList<TCursor> FCursors;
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

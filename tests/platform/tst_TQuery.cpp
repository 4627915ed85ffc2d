// The query on real databases: parameters from the placeholders, bound by position; the result read
// whole, walked from its first row, its fields by name or position in their own types; close and open
// again; the refusals of a closed query.
#include "platform/EDBEngineError.h"
#include "platform/EDatabaseError.h"
#include "platform/SysUtils.h"
#include "platform/TDatabase.h"
#include "platform/TQuery.h"
#include "support/Registry.h"
#include "support/ServerTrace.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
// Tests rely on the column order, with id at position 0 and iktatoszam at 2, and on the order by
// date. The placeholder's name is "1", but the tests fill it as the first parameter.
const QString kListing = QStringLiteral(
    "SELECT id, savedate, iktatoszam, alszam, fr_id FROM iktato WHERE savedate >= :1 ORDER BY savedate");

// Entries are dated relative to the current year, while their numbers, such as "2024/1", are fixed
// text that says nothing about the date.
int Year() {
    return QDate::currentDate().year();
}
QDateTime At(int year, int month, int day, int h = 0, int m = 0, int s = 0) {
    return QDateTime(QDate(year, month, day), QTime(h, m, s));
}

// Integer columns may arrive in different widths depending on the driver, so any of these types
// will do; a text or a floating-point value will not.
bool IsWholeNumber(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
        return true;
    default:
        return false;
    }
}

// Moves the query: it starts from First wherever the query stood and leaves it at the end, so a
// caller that needs a position must set it again.
QList<qint64> Ids(TQuery& q, const char* field = "id") {
    QList<qint64> ids;
    for (q.First(); !q.Eof(); q.Next())
        ids << q.FieldByName(field).Value.toLongLong();
    return ids;
}
} // namespace

// The tests given AddKinds as their data function run once for each database kind it adds, and
// fetch that kind from the "kind" column.
class tst_TQuery : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void paramsFollowThePlaceholders_data() { AddKinds(); }
    void paramsFollowThePlaceholders();
    void walksTheWholeResult_data() { AddKinds(); }
    void walksTheWholeResult();
    void reopenRunsTheSameStatementAndDate_data() { AddKinds(); }
    void reopenRunsTheSameStatementAndDate();
    void emptyResult_data() { AddKinds(); }
    void emptyResult();
    void rejectedStatementLeavesItClosed_data() { AddKinds(); }
    void rejectedStatementLeavesItClosed();
    void rowThatCannotBeRead_data();
    void rowThatCannotBeRead();
    void closedQueryRefuses_data();
    void closedQueryRefuses();

private:
    // A combined-schema registry with three entries of this year and one of last year, and the
    // connection "DB" open on it.
    bool Connect(DbKind kind);

    // Connect fills FReg and FDb, so both stay empty in a test that never calls it; init makes the
    // folder and the trace beforehand.
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<Registry> FReg;
    std::unique_ptr<TDatabase> FDb;
    std::unique_ptr<ServerTrace> FTrace;
};

// The trace exists before Connect runs. A test that compares its whole event list therefore also
// proves that setting up the registry left no event in it.
void tst_TQuery::init() {
    FDir = std::make_unique<QTemporaryDir>();
    FTrace = std::make_unique<ServerTrace>();
}

// Runs after each row. The connection goes before the registry it is open on, and the folder last,
// as the registry was created in it. Resetting an empty pointer does nothing, so this also works
// when Connect stopped early or was not called.
void tst_TQuery::cleanup() {
    FTrace.reset();
    FDb.reset();
    FReg.reset();
    FDir.reset();
}

// Reports failure by its result, because a helper cannot leave the calling test; callers wrap it
// in QVERIFY.
bool tst_TQuery::Connect(DbKind kind) {
    FReg = Registry::Create(kind, Schema::Combined, FDir->path());
    if (!FReg) return false;
    const int y = Year();
    // Ids do not follow the dates: by date this year's entries are 3, 1, 2, so a missing sort
    // shows. Entry 3 lies exactly on the bound of 1 January that the tests use, and entry 4 one
    // second before it, so >= is tested from both sides. Entry 2 has a null in the last field.
    if (!FReg->AddEntry(3, At(y, 1, 1), "2024/1", 1, 30) ||
        !FReg->AddEntry(1, At(y, 5, 6, 7, 8, 9), "2024/2", 2, 10) ||
        !FReg->AddEntry(2, At(y, 9, 1), "2024/3", 3, QVariant()) ||
        !FReg->AddEntry(4, At(y - 1, 12, 31, 23, 59, 59), "2023/9", 1, 40))
        return false;
    // Queries find this connection by its name, through DatabaseName = "DB".
    FDb = std::make_unique<TDatabase>("DB");
    FDb->DriverName = FReg->DriverName();
    for (const QString& line : FReg->ConnectionParams())
        FDb->Params.Add(line);
    try {
        FDb->Open();
    } catch (const Exception& e) {
        // qFail only records the failure with its text and then returns, so the false below is
        // still needed to stop the caller.
        QTest::qFail(qPrintable("cannot open the connection: " + e.Message), __FILE__, __LINE__);
        return false;
    }
    return true;
}

void tst_TQuery::paramsFollowThePlaceholders() {
    QFETCH(DbKind, kind);
    REQUIRE_REGISTRY(kind);
    QVERIFY(Connect(kind));
    TQuery q;
    q.DatabaseName = "DB";
    // The first placeholder is the upper bound: the values go by position, not by name.
    q.SetSQL("SELECT id FROM iktato WHERE id <= :hi AND id >= :lo ORDER BY id");
    QCOMPARE(q.Params().size(), 2);
    QCOMPARE(q.Params()[0].Name, QString("hi"));
    QCOMPARE(q.Params()[1].Name, QString("lo"));
    QCOMPARE(q.ServerText(), QString("SELECT id FROM iktato WHERE id <= ? AND id >= ? ORDER BY id"));
    // With hi = 3 and lo = 2 the ids 2 and 3 match. Bound the wrong way round, the statement would
    // ask for id <= 2 and id >= 3 and find nothing.
    q.Params()[0].SetValue(3);
    q.Params()[1].SetValue(2);
    q.Open();
    QCOMPARE(Ids(q), (QList<qint64>{2, 3}));

    // A new text closes the query; "lo" keeps its value, "top" comes new and "hi" goes.
    q.SetSQL("SELECT id FROM iktato WHERE id >= :lo AND id <= :top ORDER BY id");
    QVERIFY(!q.Active());
    QCOMPARE(q.Params().size(), 2);
    QCOMPARE(q.Params()[0].Name, QString("lo"));
    // "lo" was second and is now first, so its 2 was carried over by name, although values are
    // sent by position.
    QCOMPARE(q.Params()[0].Value, QVariant(2));
    QCOMPARE(q.Params()[1].Name, QString("top"));
    // A parameter new to the text starts unbound and null; it does not inherit the 3 of "hi".
    QVERIFY(!q.Params()[1].Bound);
    QVERIFY(q.Params()[1].Value.isNull());
    q.Params()[1].SetValue(4);
    q.Open();
    QCOMPARE(Ids(q), (QList<qint64>{2, 3, 4}));

    // A colon inside a literal is text, not a placeholder.
    q.SetSQL("SELECT id FROM iktato WHERE iktatoszam <> 'x:y' AND id = :only");
    QCOMPARE(q.Params().size(), 1);
    q.Params()[0].SetValue(1);
    q.Open();
    QCOMPARE(Ids(q), QList<qint64>{1});
}

void tst_TQuery::walksTheWholeResult() {
    QFETCH(DbKind, kind);
    REQUIRE_REGISTRY(kind);
    QVERIFY(Connect(kind));
    const int y = Year();
    TQuery q;
    q.DatabaseName = "DB";
    q.SetSQL(kListing);
    q.Params().first().SetValue(EncodeDate(y, 1, 1));
    q.Open();
    QVERIFY(q.Active());
    QVERIFY(!q.Eof());
    // Open already stands on the first row; no First is needed.
    QCOMPARE(q.Fields(0).Value.toLongLong(), 3);
    // Fetching the rest must not move the current row, which is why CurrentRow is still 0 after
    // it.
    q.FetchAll();
    QCOMPARE(q.RecordCount(), 3);
    QCOMPARE(q.CurrentRow(), 0);

    // Letter case of the name does not matter; the position gives the same field.
    QCOMPARE(q.FieldCount(), 5);
    for (const char* name : {"ID", "id", "Id"})
        QCOMPARE(q.FieldByName(name).Value, q.Fields(0).Value);
    QCOMPARE(q.FieldByName("IKTATOSZAM").Value, q.Fields(2).Value);

    QList<qint64> ids;
    QList<QDateTime> saved;
    QStringList numbers;
    QList<int32_t> frIds;
    int steps = 0;
    // The step count guards against a Next that never reaches the end: the result has three rows,
    // so a limit of ten fails the comparisons below instead of hanging.
    for (q.First(); !q.Eof() && steps < 10; q.Next(), ++steps) {
        const TField id = q.FieldByName("id");
        QVERIFY2(IsWholeNumber(id.Value), id.Value.metaType().name());
        const TField savedate = q.FieldByName("savedate");
        // The types are compared, not just the values, since a date delivered as text could still
        // convert to the right QDateTime.
        QCOMPARE(savedate.Value.metaType(), QMetaType::fromType<QDateTime>());
        const TField number = q.FieldByName("iktatoszam");
        QCOMPARE(number.Value.metaType(), QMetaType::fromType<QString>());
        ids << id.Value.toLongLong();
        saved << savedate.Value.toDateTime();
        numbers << number.AsString();
        frIds << q.FieldByName("fr_id").AsInteger();
    }
    QCOMPARE(ids, (QList<qint64>{3, 1, 2}));
    QCOMPARE(saved, (QList<QDateTime>{At(y, 1, 1), At(y, 5, 6, 7, 8, 9), At(y, 9, 1)}));
    QCOMPARE(numbers, (QStringList{"2024/1", "2024/2", "2024/3"}));
    // An empty integer reads as 0.
    QCOMPARE(frIds, (QList<int32_t>{30, 10, 0}));
    // The loop has ended, yet the fields still show the last row, id 2, whose fr_id is null.
    // IsNull tells this apart from a stored 0, which AsInteger cannot.
    QVERIFY(q.FieldByName("fr_id").IsNull());

    // At the end it stays at the end, on the last row; First goes back to the top.
    q.Next();
    QVERIFY(q.Eof());
    QCOMPARE(q.FieldByName("id").Value.toLongLong(), 2);
    q.First();
    QVERIFY(!q.Eof());
    QCOMPARE(q.FieldByName("id").Value.toLongLong(), 3);
    QCOMPARE(q.RecordCount(), 3);

    try {
        // An unknown name raises and the message must name the field; a null field returned
        // instead would hide a misspelling.
        q.FieldByName("nosuchfield");
        QFAIL("an unknown field was found");
    } catch (const EDatabaseError& e) {
        QVERIFY2(e.Message.contains("nosuchfield"), qPrintable(e.Message));
    }
}

void tst_TQuery::reopenRunsTheSameStatementAndDate() {
    QFETCH(DbKind, kind);
    REQUIRE_REGISTRY(kind);
    QVERIFY(Connect(kind));
    const int y = Year();
    TQuery q;
    q.DatabaseName = "DB";
    q.SetSQL(kListing);
    q.Params().first().SetValue(EncodeDate(y, 1, 1));
    q.Open();
    q.FetchAll();
    QCOMPARE(q.RecordCount(), 3);
    // Leaves the first row on purpose: the list read after reopening must start from the top
    // again.
    q.Next();

    // One new entry falls one second after the bound and one in the year before it. Run again with
    // the same date, the statement must pick up 5, between 3 and 1, and leave out 6: four rows,
    // not five.
    QVERIFY(FReg->AddEntry(5, At(y, 1, 1, 0, 0, 1), "2024/4", 1, 50));
    QVERIFY(FReg->AddEntry(6, At(y - 1, 6, 1), "2023/8", 1, 60));
    q.Close();
    QVERIFY(!q.Active());
    QVERIFY(q.Eof());
    q.Open();
    q.FetchAll();
    QCOMPARE(q.RecordCount(), 4);
    QCOMPARE(Ids(q), (QList<qint64>{3, 5, 1, 2}));
    QCOMPARE(q.Params().size(), 1);
    // The value was set once, before the first Open; Close keeps it.
    QCOMPARE(q.Params().first().Value.toDateTime(), At(y, 1, 1));
    const QString server =
        "SELECT id, savedate, iktatoszam, alszam, fr_id FROM iktato WHERE savedate >= ? ORDER BY savedate";
    // Both openings sent the same text with ? in it, and nothing else was traced.
    QCOMPARE(FTrace->Events(), (QStringList{"open: " + server, "open: " + server}));
}

void tst_TQuery::emptyResult() {
    QFETCH(DbKind, kind);
    REQUIRE_REGISTRY(kind);
    QVERIFY(Connect(kind));
    TQuery q;
    q.DatabaseName = "DB";
    q.SetSQL(kListing);
    // Five years ahead no entry matches, so the statement succeeds without rows: the query is open
    // and at its end at once.
    q.Params().first().SetValue(EncodeDate(Year() + 5, 1, 1));
    q.Open();
    QVERIFY(q.Active());
    QVERIFY(q.Eof());
    q.FetchAll();
    QCOMPARE(q.RecordCount(), 0);
    // No current row: the first field is null.
    QVERIFY(q.Fields(0).IsNull());
    // The columns are known even without a row, so a lookup by name succeeds and the null reads as
    // 0.
    QCOMPARE(q.FieldByName("ID").AsInteger(), 0);
    // Moving in an empty result raises nothing; it just stays at the end.
    q.First();
    q.Next();
    QVERIFY(q.Eof());
}

void tst_TQuery::rejectedStatementLeavesItClosed() {
    QFETCH(DbKind, kind);
    REQUIRE_REGISTRY(kind);
    QVERIFY(Connect(kind));
    TQuery q;
    q.DatabaseName = "DB";
    q.SetSQL("SELECT id, nosuchcolumn FROM iktato WHERE savedate >= :1");
    q.Params().first().SetValue(EncodeDate(Year(), 1, 1));
    try {
        q.Open();
        QFAIL("the statement was taken");
    } catch (const EDBEngineError& e) {
        // Case is ignored because an engine may report the column name in capitals.
        QVERIFY2(e.Message.contains("nosuchcolumn", Qt::CaseInsensitive), qPrintable(e.Message));
    }
    QVERIFY(!q.Active());
    // The connection is still good for the next statement.
    q.SetSQL(kListing);
    q.Params().first().SetValue(EncodeDate(Year(), 1, 1));
    q.Open();
    // The count is complete right after Open, without a FetchAll.
    QCOMPARE(q.RecordCount(), 3);
}

// By date the rows are 3, 1, 2. A failure at id 3 leaves nothing to keep; one at id 2 leaves the
// two rows before it.
void tst_TQuery::rowThatCannotBeRead_data() {
    QTest::addColumn<qint64>("failingId");
    QTest::addColumn<int>("rowsRead"); // -1: the query stays closed
    QTest::newRow("the first row") << qint64(3) << -1;
    QTest::newRow("the third row") << qint64(2) << 2;
}

// Firebird computes a column while it fetches the row (the index gives the order without a sort): a
// division by zero in one row stops the reading there. The rows before it stay, and every later ask for
// more rows gets the engine's error again, never the end of the data.
void tst_TQuery::rowThatCannotBeRead() {
    QFETCH(qint64, failingId);
    QFETCH(int, rowsRead);
    REQUIRE_REGISTRY(DbKind::Firebird);
    QVERIFY(Connect(DbKind::Firebird));
    QVERIFY(FReg->Exec("CREATE INDEX iktato_savedate ON iktato (savedate)"));
    QVERIFY(FReg->Exec("ALTER TABLE iktato DROP alszam"));
    // For a failing id of 2 the rows compute 1 / 1, 1 / -1 and then 1 / 0. The column keeps the
    // name alszam, so the listing runs unchanged.
    QVERIFY(FReg->Exec(
        QStringLiteral("ALTER TABLE iktato ADD alszam COMPUTED BY (1 / (id - %1))").arg(failingId)));
    TQuery q;
    q.DatabaseName = "DB";
    q.SetSQL(kListing);
    q.Params().first().SetValue(EncodeDate(Year(), 1, 1));
    QString message;
    try {
        q.Open();
        QFAIL("the listing was read whole");
    } catch (const EDBEngineError& e) {
        message = e.Message;
    }
    QVERIFY2(message.contains("divide", Qt::CaseInsensitive), qPrintable(message));
    // Open raises in both cases. Only the state afterwards differs: closed when no row was read,
    // open when some were.
    if (rowsRead < 0) {
        QVERIFY(!q.Active());
        return;
    }
    QVERIFY(q.Active());
    QCOMPARE(q.RecordCount(), rowsRead);
    // Asked twice, to show that the error is kept and not used up by the first report.
    for (int i = 0; i < 2; ++i) {
        try {
            q.FetchAll();
            QFAIL("the fetch's error was lost");
        } catch (const EDBEngineError& e) {
            QCOMPARE(e.Message, message);
        }
    }
    // The rows read before the failure can still be walked, even after the errors above.
    q.First();
    QCOMPARE(q.FieldByName("id").Value.toLongLong(), 3);
    q.Next();
    QCOMPARE(q.FieldByName("id").Value.toLongLong(), 1);
    for (int i = 0; i < 2; ++i) {
        try {
            q.Next();
            QFAIL("the move past the last row read reported the end");
        } catch (const EDBEngineError& e) {
            QCOMPARE(e.Message, message);
        }
        // A failed move leaves the query on row 1, the second one, and not at its end. A loop that
        // runs until Eof thus gets the error and cannot take a partial result for a whole one.
        QVERIFY(!q.Eof());
        QCOMPARE(q.CurrentRow(), 1);
    }
    QCOMPARE(q.RecordCount(), rowsRead);
    // A new reading starts afresh.
    q.Close();
    QVERIFY(FReg->Exec("ALTER TABLE iktato DROP alszam"));
    // A constant cannot fail, so the reopened query must read three rows; an error left over from
    // the first reading would show here.
    QVERIFY(FReg->Exec("ALTER TABLE iktato ADD alszam COMPUTED BY (0)"));
    q.Open();
    QCOMPARE(Ids(q), (QList<qint64>{3, 1, 2}));
}

void tst_TQuery::closedQueryRefuses_data() {
    QTest::addColumn<bool>("wasOpen");
    QTest::addColumn<QString>("operation");
    // Two states and six operations make 12 rows; the row name tells which pair failed.
    for (bool wasOpen : {false, true})
        for (const char* op : {"First", "Next", "FetchAll", "RecordCount", "FieldByName", "Fields"})
            QTest::newRow(qPrintable(QString(wasOpen ? "closed: " : "never opened: ") + op)) << wasOpen << op;
}

void tst_TQuery::closedQueryRefuses() {
    QFETCH(bool, wasOpen);
    QFETCH(QString, operation);
    TQuery q;
    q.DatabaseName = "DB";
    q.SetSQL(kListing);
    // The rows that were never opened make no connection at all, so their refusal has to come
    // before the query looks for "DB".
    if (wasOpen) {
        REQUIRE_REGISTRY(DbKind::SQLite);
        QVERIFY(Connect(DbKind::SQLite));
        q.Params().first().SetValue(EncodeDate(Year(), 1, 1));
        q.Open();
        q.Close();
    }
    // Eof is the one question a closed query answers, with true, so a loop over it ends at once.
    QVERIFY(q.Eof());
    try {
        if (operation == "First") q.First();
        if (operation == "Next") q.Next();
        if (operation == "FetchAll") q.FetchAll();
        if (operation == "RecordCount") q.RecordCount();
        if (operation == "FieldByName") q.FieldByName("id");
        if (operation == "Fields") q.Fields(0);
        QFAIL("a closed query did it");
    } catch (const EDBEngineError&) {
        QFAIL("an engine error, not the data set's own");
    } catch (const EDatabaseError& e) {
        QCOMPARE(e.Message, QString("Cannot perform this operation on a closed dataset"));
    }
}

QTEST_MAIN(tst_TQuery)
#include "tst_TQuery.moc"

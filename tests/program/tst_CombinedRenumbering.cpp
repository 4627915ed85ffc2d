// The renumbering run in the combined-number schema, on real registries of every kind: what it writes,
// the statements that reach the server, and what a refused registry update leaves behind.
#include "fMain_.h"
#include "platform/CodePage.h"
#include "platform/TApplication.h"
#include "platform/TDatabase.h"
#include "platform/TScreen.h"
#include "support/MessageBoxScript.h"
#include "support/ProgramRun.h"
#include "support/ProgramTexts.h"
#include "support/Registry.h"
#include "support/TestHelpers.h"

#include <QTest>

namespace {
const QString kRegistryUpdate = QStringLiteral("UPDATE iktato SET iktatoszam = ? WHERE id = ?");
const QString kRefusal = QStringLiteral("Registry update refused");

const SaveClock Saved{QTime(9, 30)};

QString FrankingUpdate(int year, int serial, qint64 frId) {
    return QStringLiteral("execute: UPDATE franking SET iktato = '%1/%2' WHERE id = %3")
        .arg(year)
        .arg(serial)
        .arg(frId);
}

// The statements of a run over entries with these franking ids (an invalid one: no franking row).
QStringList RunStatements(int year, const QVariantList& frIds,
                          const QString& end = QStringLiteral("commit")) {
    QStringList out{QStringLiteral("start"), QStringLiteral("prepare: ") + kRegistryUpdate};
    for (int i = 0; i < frIds.size(); ++i) {
        out << QStringLiteral("execute: ") + kRegistryUpdate;
        if (frIds.at(i).isValid()) out << FrankingUpdate(year, i + 1, frIds.at(i).toLongLong());
    }
    out << end;
    return out;
}

// A trigger that refuses to update the registry row with this id while the table "refusal" has a row.
bool RefuseRegistryUpdate(Registry& reg, qint64 id) {
    bool ok = reg.Exec("CREATE TABLE refusal (x INTEGER)") && reg.Exec("INSERT INTO refusal (x) VALUES (1)");
    switch (reg.Kind()) {
    case DbKind::Firebird:
    case DbKind::FirebirdServer:
        ok = ok && reg.Exec(QStringLiteral("CREATE EXCEPTION refused '%1'").arg(kRefusal)) &&
             reg.Exec(QStringLiteral(
                          "CREATE TRIGGER refuse FOR iktato BEFORE UPDATE AS BEGIN "
                          "IF (OLD.id = %1 AND EXISTS (SELECT 1 FROM refusal)) THEN EXCEPTION refused; END")
                          .arg(id));
        break;
    case DbKind::PostgreSQL:
        ok = ok &&
             reg.Exec(QStringLiteral(
                          "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                          "IF OLD.id = %1 AND EXISTS (SELECT 1 FROM refusal) THEN RAISE EXCEPTION '%2'; "
                          "END IF; RETURN NEW; END $$")
                          .arg(id)
                          .arg(kRefusal)) &&
             reg.Exec("CREATE TRIGGER refuse BEFORE UPDATE ON iktato FOR EACH ROW EXECUTE FUNCTION refuse()");
        break;
    case DbKind::SQLite:
        ok = ok && reg.Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON iktato "
                                           "WHEN OLD.id = %1 AND EXISTS (SELECT 1 FROM refusal) "
                                           "BEGIN SELECT RAISE(ABORT, '%2'); END")
                                .arg(id)
                                .arg(kRefusal));
        break;
    }
    return ok;
}

// Registry rows by id, the ids read as text: a wide decimal id read as a number may come as a double.
Numbers ExactNumbers(Registry& reg) {
    Numbers out;
    for (const QVariantList& row :
         reg.Rows("SELECT CAST(id AS VARCHAR(20)) AS id_text, iktatoszam FROM iktato ORDER BY id"))
        out.append({row.at(0).toString().toLongLong(), row.at(1).toString()});
    return out;
}
} // namespace

class tst_CombinedRenumbering : public QObject {
    Q_OBJECT
private slots:
    void threeEntriesInListOrder_data() {
        AddKinds();
        QTest::newRow("Firebird server") << DbKind::FirebirdServer;
    }
    void threeEntriesInListOrder();
    void secondRunWritesTheSameNumbers_data() { AddKinds(); }
    void secondRunWritesTheSameNumbers();
    void idBeyond32Bits_data();
    void idBeyond32Bits();
    void entryWithoutFrankingRow_data() { AddKinds(); }
    void entryWithoutFrankingRow();
    void refusedRegistryUpdate_data() { AddKinds(); }
    void refusedRegistryUpdate();
};

// In list order the entries get year/1, year/2, year/3 in their own rows and in their franking rows;
// the sub-number and last year's entry stay; nothing is shown or logged; the grid keeps what it showed.
void tst_CombinedRenumbering::threeEntriesInListOrder() {
    QFETCH(DbKind, kind);
    REQUIRE_REGISTRY(kind);
    ProgramFolder folder;
    auto reg = Registry::Create(kind, Schema::Combined, folder.Path());
    QVERIFY(reg);
    QVERIFY(AddStandardEntries(*reg));
    folder.WriteIni(reg->NemorIni());

    CursorTrace trace;
    QStringList grid, runLog;
    TCursor cursor = crHourGlass;
    bool inTransaction = true, listingOpen = false;
    int currentRow = -1;
    MessageBoxScript script;
    ExpectConfirmedRun(script, 3, [&](QMessageBox*) { trace.Clear(); }).Do([&] {
        for (int row = 0; row < 3; ++row)
            grid << fMain->DBGrid1->CellText(row, 1);
        runLog = fMain->mLog->Lines->Lines();
        cursor = Screen->Cursor();
        inTransaction = fMain->DB->InTransaction();
        listingOpen = fMain->q->Active();
        currentRow = fMain->q->CurrentRow();
        fMain->Close();
    });
    QCOMPARE(RunProgram(folder, {"2026"}), 0);
    CHECK_SCRIPT(script);

    QCOMPARE(reg->Numbers(), (Numbers{{1, Last("/918")}, {2, "2026/3"}, {3, "2026/1"}, {4, "2026/2"}}));
    QCOMPARE(reg->Frankings(),
             (Numbers{{7, "2026/1"}, {8, "2026/2"}, {9, "2026/3"}, {10, Last("/918")}, {11, "other"}}));
    QCOMPARE(reg->Rows("SELECT id, alszam FROM iktato ORDER BY id"),
             (QList<QVariantList>{{1, 2}, {2, 6}, {3, 4}, {4, 5}}));

    QCOMPARE(trace.Events(), RunStatements(2026, {7, 8, 9}));
    // The wait cursor comes after the preparation and stays until the commit.
    const QStringList& events = trace.Events();
    for (qsizetype i = 0; i < events.size(); ++i) {
        const bool beforeCursor = events[i] == "start" || events[i] == "prepare: " + kRegistryUpdate;
        QVERIFY2(trace.CursorAt(i) == (beforeCursor ? crDefault : crSQLWait), qPrintable(events[i]));
    }

    QCOMPARE(grid, (QStringList{"old/1", "old/2", "old/3"}));
    QCOMPARE(runLog.size(), 2);
    QCOMPARE(runLog.at(1), CountText(3));
    QCOMPARE(cursor, crDefault);
    QVERIFY(!inTransaction);
    QVERIFY(listingOpen);
    QCOMPARE(currentRow, 2);
    const QStringList logs = folder.LogFiles();
    QCOMPARE(logs.size(), 1);
    const QByteArray log = folder.ReadLog(logs.first());
    QCOMPARE(log.count("\r\n"), 2);
    QVERIFY2(log.endsWith(" ver7\r\n" + CodePage::ToCp1250(CountText(3)) + "\r\n"), log.constData());
}

// The listing is not read again: a second run gives the same entries the same numbers, prepares the
// registry update once more, and writes rows that were changed meanwhile back to those numbers.
void tst_CombinedRenumbering::secondRunWritesTheSameNumbers() {
    QFETCH(DbKind, kind);
    REQUIRE_REGISTRY(kind);
    ProgramFolder folder;
    auto reg = Registry::Create(kind, Schema::Combined, folder.Path());
    QVERIFY(reg);
    QVERIFY(AddStandardEntries(*reg));
    folder.WriteIni(reg->NemorIni());

    const Numbers numbers{{1, Last("/918")}, {2, "2026/3"}, {3, "2026/1"}, {4, "2026/2"}};
    const Numbers frankings{{7, "2026/1"}, {8, "2026/2"}, {9, "2026/3"}, {10, Last("/918")}, {11, "other"}};
    CursorTrace trace;
    QStringList firstRun, grid;
    Numbers afterFirst;
    int logLines = -1;
    MessageBoxScript script;
    ExpectConfirmedRun(script, 3, [&](QMessageBox*) { trace.Clear(); })
        .Do([&] {
            firstRun = trace.Events();
            afterFirst = reg->Numbers();
            QVERIFY(reg->Exec("UPDATE iktato SET iktatoszam = 'changed' WHERE id > 1"));
            QVERIFY(reg->Exec("UPDATE franking SET iktato = 'changed'"));
            fMain->Button1->click();
        })
        .Expect(kNoticeTitle, kConfirm, QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::Yes,
                [&](QMessageBox*) { trace.Clear(); })
        .Do([&] {
            for (int row = 0; row < 3; ++row)
                grid << fMain->DBGrid1->CellText(row, 1);
            logLines = fMain->mLog->Lines->Count();
            fMain->Close();
        });
    QCOMPARE(RunProgram(folder, {"2026"}), 0);
    CHECK_SCRIPT(script);

    QCOMPARE(afterFirst, numbers);
    QCOMPARE(firstRun, RunStatements(2026, {7, 8, 9}));
    QCOMPARE(trace.Events(), RunStatements(2026, {7, 8, 9}));
    QCOMPARE(reg->Numbers(), numbers);
    QCOMPARE(reg->Frankings(),
             (Numbers{{7, "2026/1"}, {8, "2026/2"}, {9, "2026/3"}, {10, "changed"}, {11, "changed"}}));
    QCOMPARE(grid, (QStringList{"old/1", "old/2", "old/3"}));
    QCOMPARE(logLines, 2);
}

void tst_CombinedRenumbering::idBeyond32Bits_data() {
    QTest::addColumn<DbKind>("kind");
    QTest::addColumn<IdType>("idType");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<qint64>("trap"); // the id that the listed one would become if narrowed
    const qint64 beyond32 = 5000000000LL, beyond53 = (1LL << 53) + 1;
    for (DbKind kind : Registry::Kinds()) {
        const QString name = Registry::KindName(kind);
        QTest::newRow(qPrintable(name + " BIGINT"))
            << kind << IdType::BigInt << beyond32 << beyond32 - (1LL << 32);
        QTest::newRow(qPrintable(name + " NUMERIC(18,0)"))
            << kind << IdType::Numeric18 << beyond32 << beyond32 - (1LL << 32);
        QTest::newRow(qPrintable(name + " BIGINT beyond a double"))
            << kind << IdType::BigInt << beyond53 << beyond53 - 1;
        QTest::newRow(qPrintable(name + " NUMERIC(18,0) beyond a double"))
            << kind << IdType::Numeric18 << beyond53 << beyond53 - 1;
    }
}

// The listed id reaches the update in its own type: narrowed to 32 bits 5000000000 would be
// 705032704, and 2^53 + 1 as a double 2^53, each the id of last year's entry, which must stay.
void tst_CombinedRenumbering::idBeyond32Bits() {
    QFETCH(DbKind, kind);
    QFETCH(IdType, idType);
    QFETCH(qint64, id);
    QFETCH(qint64, trap);
    REQUIRE_REGISTRY(kind);
    ProgramFolder folder;
    RegistryOptions options;
    options.idType = idType;
    auto reg = Registry::Create(kind, Schema::Combined, folder.Path(), options);
    QVERIFY(reg);
    const int y = ThisYear();
    const qint64 wide = id;
    const qint64 narrowed = trap;
    QVERIFY(reg->AddEntry(narrowed, Saved(y - 1, 6, 1), Last("/400"), 1, 70));
    QVERIFY(reg->AddEntry(wide, Saved(y, 1, 5), "old/1", 1, 7));
    QVERIFY(reg->AddEntry(wide + 2, Saved(y, 1, 6), "old/2", 1, 8));
    QVERIFY(reg->AddFranking(7, "fr/1"));
    QVERIFY(reg->AddFranking(8, "fr/2"));
    QVERIFY(reg->AddFranking(70, Last("/400")));
    folder.WriteIni(reg->NemorIni());

    CursorTrace trace;
    MessageBoxScript script;
    ExpectConfirmedRun(script, 2, [&](QMessageBox*) { trace.Clear(); }).Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(folder, {"2026"}), 0);
    CHECK_SCRIPT(script);

    QCOMPARE(ExactNumbers(*reg), (Numbers{{narrowed, Last("/400")}, {wide, "2026/1"}, {wide + 2, "2026/2"}}));
    QCOMPARE(reg->Frankings(), (Numbers{{7, "2026/1"}, {8, "2026/2"}, {70, Last("/400")}}));
    QCOMPARE(trace.Events(), RunStatements(2026, {7, 8}));
}

// An entry whose fr_id is NULL runs no franking update: the franking row with the id 0 stays.
void tst_CombinedRenumbering::entryWithoutFrankingRow() {
    QFETCH(DbKind, kind);
    REQUIRE_REGISTRY(kind);
    ProgramFolder folder;
    auto reg = Registry::Create(kind, Schema::Combined, folder.Path());
    QVERIFY(reg);
    const int y = ThisYear();
    QVERIFY(reg->AddEntry(1, Saved(y, 1, 2), "old/1", 1, 7));
    QVERIFY(reg->AddEntry(2, Saved(y, 1, 3), "old/2", 1, QVariant()));
    QVERIFY(reg->AddEntry(3, Saved(y, 1, 4), "old/3", 1, 9));
    QVERIFY(reg->AddFranking(0, "zero"));
    QVERIFY(reg->AddFranking(7, "fr/1"));
    QVERIFY(reg->AddFranking(9, "fr/3"));
    folder.WriteIni(reg->NemorIni());

    CursorTrace trace;
    MessageBoxScript script;
    ExpectConfirmedRun(script, 3, [&](QMessageBox*) { trace.Clear(); }).Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(folder, {"2026"}), 0);
    CHECK_SCRIPT(script);

    QCOMPARE(reg->Numbers(), (Numbers{{1, "2026/1"}, {2, "2026/2"}, {3, "2026/3"}}));
    QCOMPARE(reg->Frankings(), (Numbers{{0, "zero"}, {7, "2026/1"}, {9, "2026/3"}}));
    QCOMPARE(trace.Events(), RunStatements(2026, {7, QVariant(), 9}));
}

// The server refuses the third entry's registry update: the two renumbered entries go back with it,
// its franking update never runs, the listing stands on it, and the error path logs and shows the
// server's message. The next run, once the server accepts, starts again from the first entry.
void tst_CombinedRenumbering::refusedRegistryUpdate() {
    QFETCH(DbKind, kind);
    REQUIRE_REGISTRY(kind);
    ProgramFolder folder;
    auto reg = Registry::Create(kind, Schema::Combined, folder.Path());
    QVERIFY(reg);
    QVERIFY(AddStandardEntries(*reg));
    QVERIFY(RefuseRegistryUpdate(*reg, 2)); // the third in list order
    folder.WriteIni(reg->NemorIni());

    CursorTrace trace;
    QStringList failedRun, logWhileOpen;
    QString boxText;
    qint64 idWhileOpen = -1;
    TCursor cursorWhileOpen = crHourGlass;
    bool inTransaction = true;
    Numbers numbersWhileOpen, frankingsWhileOpen;
    MessageBoxScript script;
    ExpectConfirmedRun(script, 3, [&](QMessageBox*) { trace.Clear(); })
        .ExpectMatch(kErrorTitle, QRegularExpression("^Hiba: .*" + kRefusal), QMessageBox::Critical,
                     MessageBoxScript::OkOnly, QMessageBox::Ok,
                     [&](QMessageBox* box) {
                         boxText = box->text();
                         idWhileOpen = fMain->q->FieldByName("id").Value.toLongLong();
                         cursorWhileOpen = Screen->Cursor();
                         inTransaction = fMain->DB->InTransaction();
                         logWhileOpen = fMain->mLog->Lines->Lines();
                         numbersWhileOpen = reg->Numbers();
                         frankingsWhileOpen = reg->Frankings();
                     })
        .Do([&] {
            failedRun = trace.Events();
            QVERIFY(reg->Exec("DELETE FROM refusal"));
            fMain->Button1->click();
        })
        .Expect(kNoticeTitle, kConfirm, QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::Yes,
                [&](QMessageBox*) { trace.Clear(); })
        .Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(folder, {"2026"}), 0);
    CHECK_SCRIPT(script);

    // The rollback came before the box.
    QCOMPARE(numbersWhileOpen, kStandardNumbers);
    QCOMPARE(frankingsWhileOpen, kStandardFrankings);
    QVERIFY(!inTransaction);
    QCOMPARE(idWhileOpen, 2);
    QCOMPARE(cursorWhileOpen, crDefault);
    QCOMPARE(failedRun, (QStringList{"start", "prepare: " + kRegistryUpdate, "execute: " + kRegistryUpdate,
                                     FrankingUpdate(2026, 1, 7), "execute: " + kRegistryUpdate,
                                     FrankingUpdate(2026, 2, 8), "execute: " + kRegistryUpdate, "rollback"}));

    // The message as the server gave it, nothing appended, in the log and in the box.
    QCOMPARE(logWhileOpen.size(), 4);
    QVERIFY2(logWhileOpen.at(2).startsWith("Error: ") && logWhileOpen.at(2).contains(kRefusal),
             qPrintable(logWhileOpen.at(2)));
    const QString message = logWhileOpen.at(2).mid(7);
    QCOMPARE(logWhileOpen.at(3), QStringLiteral("Rolling back..."));
    QCOMPARE(boxText, "Hiba: " + message);

    QCOMPARE(trace.Events(), RunStatements(2026, {7, 8, 9}));
    QCOMPARE(reg->Numbers(), (Numbers{{1, Last("/918")}, {2, "2026/3"}, {3, "2026/1"}, {4, "2026/2"}}));
    QCOMPARE(reg->Frankings(),
             (Numbers{{7, "2026/1"}, {8, "2026/2"}, {9, "2026/3"}, {10, Last("/918")}, {11, "other"}}));
    const QStringList logs = folder.LogFiles();
    QCOMPARE(logs.size(), 1);
    const QByteArray log = folder.ReadLog(logs.first());
    QVERIFY2(log.endsWith("\r\nError: " + CodePage::ToCp1250(message) + "\r\nRolling back...\r\n"),
             log.constData());
}

QTEST_MAIN(tst_CombinedRenumbering)
#include "tst_CombinedRenumbering.moc"

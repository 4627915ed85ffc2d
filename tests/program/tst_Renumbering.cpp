// The frame of a renumbering run, driven through the real window on real registries (combined-number
// schema): the confirmation, the year argument, a run over a listing that is not open, and the error
// path of a statement the server refuses.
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
const QString kRefusal = QStringLiteral("Franking update refused");

const SaveClock Saved{QTime(9, 30)};

Numbers RenumberedNumbers(int year) {
    const QString y = QString::number(year);
    return {{1, Last("/918")}, {2, y + "/3"}, {3, y + "/1"}, {4, y + "/2"}};
}
Numbers RenumberedFrankings(int year) {
    const QString y = QString::number(year);
    return {{7, y + "/1"}, {8, y + "/2"}, {9, y + "/3"}, {10, Last("/918")}, {11, "other"}};
}

// Clicks Button1 once activation has opened the connection. It waits in the message loop, not in a
// loop of its own: this may run inside the activation, which opens the connection only when it returns.
void ClickWhenConnected(bool* listedBefore) {
    if (!fMain->DB->Connected()) {
        QTimer::singleShot(10, fMain, [listedBefore] { ClickWhenConnected(listedBefore); });
        return;
    }
    *listedBefore = fMain->q->Active();
    fMain->Button1->click();
}
} // namespace

class tst_Renumbering : public QObject {
    Q_OBJECT
private slots:
    void yearArgument_data();
    void yearArgument();
    void yearArgumentReadAtEveryRun();
    void noAsTheAnswer();
    void listingNotOpen_data() { AddKinds(); }
    void listingNotOpen();
    void runBeforeTheFirstTick();
    void refusedFrankingUpdate_data() { AddKinds(); }
    void refusedFrankingUpdate();
};

void tst_Renumbering::yearArgument_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("year"); // -1: the argument is no integer
    const int y = ThisYear();
    QTest::newRow("none: the year of the first tick") << QStringList{} << y;
    QTest::newRow("2026") << QStringList{"2026"} << 2026;
    QTest::newRow("70000 keeps its low 16 bits") << QStringList{"70000"} << 4464;
    QTest::newRow("-1") << QStringList{"-1"} << 65535;
    QTest::newRow("0") << QStringList{"0"} << 0;
    QTest::newRow("hexadecimal $7EA") << QStringList{"$7EA"} << 2026;
    QTest::newRow("hexadecimal with the top bit") << QStringList{"$FFFFFFFF"} << 65535;
    QTest::newRow("only the first of two") << QStringList{"2027", "1999"} << 2027;
    QTest::newRow("a second that is no integer") << QStringList{"2027", "12a"} << 2027;
    QTest::newRow("a letter") << QStringList{"12a"} << -1;
    QTest::newRow("a trailing blank") << QStringList{"2026 "} << -1;
    QTest::newRow("a decimal point") << QStringList{"1.5"} << -1;
    QTest::newRow("beyond 32 bits") << QStringList{"99999999999"} << -1;
    QTest::newRow("a first that is no integer") << QStringList{"12a", "2027"} << -1;
    // Options of the windowing library are arguments like any other.
    QTest::newRow("-reverse") << QStringList{"-reverse"} << -1;
    QTest::newRow("-style fusion 2027") << QStringList{"-style", "fusion", "2027"} << -1;
}

// A valid argument numbers the entries from the first listed row, whatever row was current. One that
// is no integer ends each run after its confirmation in the conversion error, changing nothing.
void tst_Renumbering::yearArgument() {
    QFETCH(QStringList, arguments);
    QFETCH(int, year);
    REQUIRE_REGISTRY(DbKind::Firebird);
    ProgramFolder folder;
    auto reg = Registry::Create(DbKind::Firebird, Schema::Combined, folder.Path());
    QVERIFY(reg);
    QVERIFY(AddStandardEntries(*reg));
    folder.WriteIni(reg->NemorIni());

    const bool valid = year >= 0;
    const QString error = valid ? QString() : "'" + arguments.first() + "' is not a valid integer value.";
    ServerTrace trace;
    int targetYear = -1, currentRow = -1, logLines = -1;
    bool rightToLeft = true;
    MessageBoxScript script;
    script
        .Expect(kNoticeTitle, CountText(3), QMessageBox::Information, MessageBoxScript::OkOnly,
                QMessageBox::Ok)
        .Do([] {
            fMain->q->Next();
            fMain->Button1->click();
        })
        .Expect(kNoticeTitle, kConfirm, QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::Yes,
                [&](QMessageBox*) { trace.Clear(); });
    if (!valid)
        script.Expect(kTitle, error, QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok)
            .Do([] { fMain->Button1->click(); })
            .Expect(kNoticeTitle, kConfirm, QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::Yes)
            .Expect(kTitle, error, QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok);
    script.Do([&] {
        targetYear = TargetYear;
        currentRow = fMain->q->CurrentRow();
        logLines = fMain->mLog->Lines->Count();
        rightToLeft = fMain->isRightToLeft();
        fMain->Close();
    });
    QCOMPARE(RunProgram(folder, arguments), 0);
    CHECK_SCRIPT(script);
    QCOMPARE(logLines, 2);
    QVERIFY(!rightToLeft);

    if (valid) {
        QCOMPARE(targetYear, year);
        QCOMPARE(reg->Numbers(), RenumberedNumbers(year));
        QCOMPARE(reg->Frankings(), RenumberedFrankings(year));
        QCOMPARE(trace.Events().first(), QStringLiteral("start"));
        QCOMPARE(trace.Events().last(), QStringLiteral("commit"));
    } else {
        QCOMPARE(targetYear, ThisYear());
        QCOMPARE(currentRow, 1);
        QCOMPARE(trace.Events(), QStringList());
        QCOMPARE(reg->Numbers(), kStandardNumbers);
        QCOMPARE(reg->Frankings(), kStandardFrankings);
    }
}

// The argument is read anew at every run: a run after a failed conversion takes the new argument, and
// the year stays as the last run stored it.
void tst_Renumbering::yearArgumentReadAtEveryRun() {
    REQUIRE_REGISTRY(DbKind::Firebird);
    ProgramFolder folder;
    auto reg = Registry::Create(DbKind::Firebird, Schema::Combined, folder.Path());
    QVERIFY(reg);
    QVERIFY(AddStandardEntries(*reg));
    folder.WriteIni(reg->NemorIni());

    Numbers afterSecond;
    int targetYear = -1;
    MessageBoxScript script;
    ExpectConfirmedRun(script, 3)
        .Expect(kTitle, "'12a' is not a valid integer value.", QMessageBox::Critical,
                MessageBoxScript::OkOnly, QMessageBox::Ok)
        .Do([] {
            Application->SetParams({"2031"});
            fMain->Button1->click();
        })
        .Expect(kNoticeTitle, kConfirm, QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::Yes)
        .Do([&] {
            afterSecond = reg->Numbers();
            Application->SetParams({"$7EB"});
            fMain->Button1->click();
        })
        .Expect(kNoticeTitle, kConfirm, QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::Yes)
        .Do([&] {
            targetYear = TargetYear;
            fMain->Close();
        });
    QCOMPARE(RunProgram(folder, {"12a"}), 0);
    CHECK_SCRIPT(script);
    QCOMPARE(afterSecond, RenumberedNumbers(2031));
    QCOMPARE(reg->Numbers(), RenumberedNumbers(2027));
    QCOMPARE(targetYear, 2027);
}

// Any answer but Yes ends the run at once: no statement, no year stored, the listing not moved.
void tst_Renumbering::noAsTheAnswer() {
    REQUIRE_REGISTRY(DbKind::Firebird);
    ProgramFolder folder;
    auto reg = Registry::Create(DbKind::Firebird, Schema::Combined, folder.Path());
    QVERIFY(reg);
    QVERIFY(AddStandardEntries(*reg));
    folder.WriteIni(reg->NemorIni());

    ServerTrace trace;
    int targetYear = -1, currentRow = -1;
    QStringList runLog;
    TCursor cursor = crHourGlass;
    MessageBoxScript script;
    script
        .Expect(kNoticeTitle, CountText(3), QMessageBox::Information, MessageBoxScript::OkOnly,
                QMessageBox::Ok)
        .Do([] {
            fMain->q->Next();
            fMain->q->Next();
            fMain->Button1->click();
        })
        .Expect(kNoticeTitle, kConfirm, QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::No,
                [&](QMessageBox*) { trace.Clear(); })
        .Do([&] {
            targetYear = TargetYear;
            currentRow = fMain->q->CurrentRow();
            runLog = fMain->mLog->Lines->Lines();
            cursor = Screen->Cursor();
            fMain->Close();
        });
    QCOMPARE(RunProgram(folder, {"2030"}), 0);
    CHECK_SCRIPT(script);
    QCOMPARE(trace.Events(), QStringList());
    QCOMPARE(targetYear, ThisYear());
    QCOMPARE(currentRow, 2);
    QCOMPARE(runLog.size(), 2);
    QCOMPARE(runLog.at(1), CountText(3));
    QCOMPARE(cursor, crDefault);
    QCOMPARE(reg->Numbers(), kStandardNumbers);
    QCOMPARE(reg->Frankings(), kStandardFrankings);
    const QStringList logs = folder.LogFiles();
    QCOMPARE(logs.size(), 1);
    QCOMPARE(folder.ReadLog(logs.first()).count("\r\n"), 2);
}

// A click before the first tick finds no listing yet: the run fails at its first row, before any
// transaction; the tick still lists, and a run after it renumbers.
void tst_Renumbering::runBeforeTheFirstTick() {
    REQUIRE_REGISTRY(DbKind::Firebird);
    ProgramFolder folder;
    auto reg = Registry::Create(DbKind::Firebird, Schema::Combined, folder.Path());
    QVERIFY(reg);
    QVERIFY(AddStandardEntries(*reg));
    folder.WriteIni(reg->NemorIni());

    ServerTrace trace;
    bool listedBefore = true;
    QStringList firstRun;
    MessageBoxScript script;
    script.Do([&] { ClickWhenConnected(&listedBefore); })
        .Expect(kNoticeTitle, kConfirm, QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::Yes,
                [&](QMessageBox*) { trace.Clear(); })
        .Expect(kTitle, "Cannot perform this operation on a closed dataset.", QMessageBox::Critical,
                MessageBoxScript::OkOnly, QMessageBox::Ok, [&](QMessageBox*) { firstRun = trace.Events(); })
        .Expect(kNoticeTitle, CountText(3), QMessageBox::Information, MessageBoxScript::OkOnly,
                QMessageBox::Ok)
        .Do([] { fMain->Button1->click(); })
        .Expect(kNoticeTitle, kConfirm, QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::Yes)
        .Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(folder, {"2026"}), 0);
    CHECK_SCRIPT(script);
    QVERIFY(!listedBefore);
    QCOMPARE(firstRun, QStringList());
    QCOMPARE(reg->Numbers(), RenumberedNumbers(2026));
    QCOMPARE(reg->Frankings(), RenumberedFrankings(2026));
    const QStringList logs = folder.LogFiles();
    QCOMPARE(logs.size(), 1);
    QCOMPARE(folder.ReadLog(logs.first()).count("\r\n"), 2);
}

// A registry whose iktato lacks the listed columns: the first tick's listing fails, and a run then
// fails at the move to the first row with the closed data set's error, before any transaction.
void tst_Renumbering::listingNotOpen() {
    QFETCH(DbKind, kind);
    REQUIRE_REGISTRY(kind);
    ProgramFolder folder;
    RegistryOptions options;
    options.markerTable.clear(); // no marker: the combined listing runs on the split table
    auto reg = Registry::Create(kind, Schema::Split, folder.Path(), options);
    QVERIFY(reg);
    QVERIFY(reg->AddSplitEntry(1, Saved(ThisYear(), 1, 2), 2025, 7, 1, 7));
    QVERIFY(reg->AddFranking(7, "2025/7"));
    folder.WriteIni(reg->NemorIni());

    ServerTrace trace;
    bool listingOpen = true, shown = false;
    int logLines = -1;
    MessageBoxScript script;
    script
        .ExpectMatch(kTitle, QRegularExpression(".+"), QMessageBox::Critical, MessageBoxScript::OkOnly,
                     QMessageBox::Ok)
        .Do([&] {
            listingOpen = fMain->q->Active();
            fMain->Button1->click();
        })
        .Expect(kNoticeTitle, kConfirm, QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::Yes,
                [&](QMessageBox*) { trace.Clear(); })
        .Expect(kTitle, "Cannot perform this operation on a closed dataset.", QMessageBox::Critical,
                MessageBoxScript::OkOnly, QMessageBox::Ok)
        .Do([&] {
            shown = fMain->isVisible();
            logLines = fMain->mLog->Lines->Count();
            fMain->Close();
        });
    QCOMPARE(RunProgram(folder, {"2026"}), 0);
    CHECK_SCRIPT(script);
    QVERIFY(!listingOpen);
    QVERIFY(shown);
    QCOMPARE(trace.Events(), QStringList());
    QCOMPARE(logLines, 1); // the caption; the listing failed before its count
    QCOMPARE(reg->Numbers(), (Numbers{{1, "2025/7/1"}}));
    QCOMPARE(reg->Frankings(), (Numbers{{7, "2025/7"}}));
}

// The server refuses the third entry's franking update, after that entry's registry update went
// through: the error path rolls back all three entries, returns the cursor, logs the server's message
// and shows it, unchanged, in its box; the window stays open.
void tst_Renumbering::refusedFrankingUpdate() {
    QFETCH(DbKind, kind);
    REQUIRE_REGISTRY(kind);
    ProgramFolder folder;
    auto reg = Registry::Create(kind, Schema::Combined, folder.Path());
    QVERIFY(reg);
    QVERIFY(AddStandardEntries(*reg));
    QVERIFY(RefuseUpdate(*reg, "franking", 9, kRefusal, "refuse", "refused"));
    folder.WriteIni(reg->NemorIni());

    ServerTrace trace;
    QStringList logWhileOpen, runLog;
    QString boxText;
    qint64 idWhileOpen = -1;
    TCursor cursorWhileOpen = crHourGlass, cursor = crHourGlass;
    Numbers numbersWhileOpen;
    bool shown = false, inTransaction = true;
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
                     })
        .Do([&] {
            shown = fMain->isVisible();
            runLog = fMain->mLog->Lines->Lines();
            cursor = Screen->Cursor();
            fMain->Close();
        });
    QCOMPARE(RunProgram(folder, {"2026"}), 0);
    CHECK_SCRIPT(script);

    // The rollback came before the box.
    QVERIFY(!inTransaction);
    QCOMPARE(numbersWhileOpen, kStandardNumbers);
    QCOMPARE(reg->Numbers(), kStandardNumbers);
    QCOMPARE(reg->Frankings(), kStandardFrankings);
    QCOMPARE(idWhileOpen, 2);
    QCOMPARE(cursorWhileOpen, crDefault);
    QCOMPARE(cursor, crDefault);
    QVERIFY(shown);
    const QString frankingUpdate =
        QStringLiteral("execute: UPDATE franking SET iktato = '2026/%1' WHERE id = %2");
    QCOMPARE(trace.Events(),
             (QStringList{"start", "prepare: " + kRegistryUpdate, "execute: " + kRegistryUpdate,
                          frankingUpdate.arg(1).arg(7), "execute: " + kRegistryUpdate,
                          frankingUpdate.arg(2).arg(8), "execute: " + kRegistryUpdate,
                          frankingUpdate.arg(3).arg(9), "rollback"}));

    // The lines were there before the box; the message is the server's, with no full stop added.
    QCOMPARE(logWhileOpen, runLog);
    QCOMPARE(runLog.size(), 4);
    QVERIFY2(runLog.at(2).startsWith("Error: ") && runLog.at(2).contains(kRefusal), qPrintable(runLog.at(2)));
    const QString message = runLog.at(2).mid(7);
    QVERIFY2(message.back().isLetter(), qPrintable(message));
    QCOMPARE(runLog.at(3), QStringLiteral("Rolling back..."));
    QCOMPARE(boxText, "Hiba: " + message);
    const QStringList logs = folder.LogFiles();
    QCOMPARE(logs.size(), 1);
    const QByteArray log = folder.ReadLog(logs.first());
    QVERIFY2(log.endsWith("\r\nError: " + CodePage::ToCp1250(message) + "\r\nRolling back...\r\n"),
             log.constData());
}

QTEST_MAIN(tst_Renumbering)
#include "tst_Renumbering.moc"

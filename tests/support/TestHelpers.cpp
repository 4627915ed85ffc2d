/*
 * Builds the standard test data, queues the operator's answers and records what the program shows
 * while tests drive the global main window fMain. The Expect helpers add steps to a
 * MessageBoxScript, so a test calls them before the action that opens the boxes. TakeShot and
 * GridNumbers read fMain directly and need the window to exist. OnMainWindow and OutputCapture
 * change state of the whole process (the application's event filter, Qt's message handler,
 * descriptors 1 and 2) and put it back when they are destroyed.
 */
#include "support/TestHelpers.h"

#include "support/ProgramTexts.h"

#include "fMain_.h"
#include "platform/CodePage.h"
#include "platform/TDatabase.h"

#include <QApplication>

#include <cstdio>
#include <unistd.h>

namespace {
const SaveClock StandardSaved{QTime(9, 30)};
} // namespace

// The chain stops at the first insert that fails and returns false, with the earlier rows left in
// place.
bool AddStandardEntries(Registry& reg) {
    const int y = ThisYear();
    const SaveClock& at = StandardSaved;
    return reg.AddEntry(1, at(y - 1, 12, 31), Last("/918"), 2, 10) &&
           reg.AddEntry(2, at(y, 3, 1), "old/3", 6, 9) && reg.AddEntry(3, at(y, 1, 2), "old/1", 4, 7) &&
           reg.AddEntry(4, at(y, 2, 1), "old/2", 5, 8) && reg.AddFranking(7, "fr/1") &&
           reg.AddFranking(8, "fr/2") && reg.AddFranking(9, "fr/3") && reg.AddFranking(10, Last("/918")) &&
           reg.AddFranking(11, "other");
}

// These two lists mirror AddStandardEntries row for row, in order of id, so a change there must be
// made here too. Last() runs while the program starts, which fixes the year at that moment.
const Numbers kStandardNumbers{{1, Last("/918")}, {2, "old/3"}, {3, "old/1"}, {4, "old/2"}};
const Numbers kStandardFrankings{{7, "fr/1"}, {8, "fr/2"}, {9, "fr/3"}, {10, Last("/918")}, {11, "other"}};

QByteArray FileOf(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines)
        out += CodePage::ToCp1250(l) + "\r\n";
    return out;
}

void ExpectCount(MessageBoxScript& script, int n) {
    script.Expect(kNoticeTitle, CountText(n), QMessageBox::Information, MessageBoxScript::OkOnly,
                  QMessageBox::Ok);
}

void ExpectConfirm(MessageBoxScript& script) {
    script.Expect(kNoticeTitle, kConfirm, QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::Yes);
}

void ExpectOutcome(MessageBoxScript& script, bool committed, std::function<void(QMessageBox*)> whileOpen) {
    if (committed)
        script.Expect(kCommittedTitle, kCommitted, QMessageBox::Information, MessageBoxScript::OkOnly,
                      QMessageBox::Ok, std::move(whileOpen));
    else
        script.Expect(kWithdrawnTitle, kWithdrawn, QMessageBox::Information, MessageBoxScript::OkOnly,
                      QMessageBox::Ok, std::move(whileOpen));
}

void ExpectReview(MessageBoxScript& script, QMessageBox::StandardButton answer,
                  std::function<void(QMessageBox*)> whileOpen) {
    script.Expect(kNoticeTitle, kReview, QMessageBox::Question, MessageBoxScript::YesNo, answer,
                  std::move(whileOpen));
}

// The click is a step of the script, queued between the two boxes, so it comes after the count box
// and before the question it opens. Returning the script lets the caller chain further steps.
MessageBoxScript& ExpectConfirmedRun(MessageBoxScript& script, int count,
                                     std::function<void(QMessageBox*)> whileConfirming) {
    ExpectCount(script, count);
    return script.Do([] { fMain->Button1->click(); })
        .Expect(kNoticeTitle, kConfirm, QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::Yes,
                std::move(whileConfirming));
}

// The callback adds one cursor for each event, which keeps FCursors in step with Events(): the
// same index means the same event.
CursorTrace::CursorTrace()
    : ServerTrace([this](const QString&, const QString&) { FCursors << Screen->Cursor(); }) {}

// Both lists are emptied together, or the indexes would no longer match.
void CursorTrace::Clear() {
    ServerTrace::Clear();
    FCursors.clear();
}

TCursor CursorTrace::CursorAt(const QString& eventStart) const {
    for (qsizetype i = 0; i < Events().size(); ++i)
        if (Events().at(i).startsWith(eventStart)) return FCursors.at(i);
    return crHourGlass;
}

QStringList GridNumbers() {
    QStringList out;
    const int rows = fMain->DBGrid1->model()->rowCount();
    for (int r = 0; r < rows; ++r)
        out << fMain->DBGrid1->CellText(r, 1);
    return out;
}

Shot TakeShot() {
    Shot s;
    s.taken = true;
    s.cursor = Screen->Cursor();
    s.panelShown = !fMain->pMessage->isHidden();
    s.windowShown = fMain->isVisible();
    s.active = fMain->q->Active();
    // The record count is asked only of an open query; -1 stands for a closed one.
    s.recordCount = s.active ? fMain->q->RecordCount() : -1;
    s.gridRows = fMain->DBGrid1->model()->rowCount();
    for (int row = 0; row < s.gridRows; ++row)
        s.saved << fMain->DBGrid1->CellText(row, 0);
    s.numbers = GridNumbers();
    s.fields = fMain->q->FieldNames();
    s.log = fMain->mLog->Lines->Lines();
    s.caption = fMain->lConn->Caption();
    s.split = HasDeadRecords;
    s.targetYear = TargetYear;
    s.sql = fMain->q->SQL();
    s.paramCount = static_cast<int>(fMain->q->Params().size());
    s.param = s.paramCount > 0 ? fMain->q->Params().first().Value : QVariant();
    s.eof = fMain->q->Eof();
    // Taken from the row the query stands on, which is the first row only if nothing has moved it.
    if (s.active && fMain->q->FieldCount() > 0) s.firstId = fMain->q->Fields(0).Value;
    s.inTransaction = fMain->DB->InTransaction();
    return s;
}

OnMainWindow::OnMainWindow(std::function<void(TfMain*)> action) : FAction(std::move(action)) {
    qApp->installEventFilter(this);
}

OnMainWindow::~OnMainWindow() {
    qApp->removeEventFilter(this);
}

bool OnMainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (fMain && watched == fMain && FSeen != fMain) {
        // Set before the action runs, so that events the action itself causes on the window do not
        // start it again.
        FSeen = fMain;
        FAction(fMain);
    }
    return QObject::eventFilter(watched, event);
}

OutputCapture::OutputCapture() {
    Messages().clear();
    FPrevious = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { Messages().append(text); });
    QVERIFY(FFile.open());
    // Text still in the stdio buffers belongs to the old output and must leave before the
    // descriptors are switched.
    std::fflush(stdout);
    std::fflush(stderr);
    FOut = dup(1);
    FErr = dup(2);
    dup2(FFile.handle(), 1);
    dup2(FFile.handle(), 2);
}

QByteArray OutputCapture::Stop() {
    // A second call, such as the destructor's after an explicit Stop(), gives the same bytes and
    // touches no descriptor.
    if (FOut < 0) return FPrinted;
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(FOut, 1);
    dup2(FErr, 2);
    close(FOut);
    close(FErr);
    FOut = FErr = -1;
    qInstallMessageHandler(FPrevious);
    // Descriptors 1 and 2 shared the file's offset, so writing left it at the end.
    FFile.seek(0);
    FPrinted = FFile.readAll();
    return FPrinted;
}

QStringList& OutputCapture::Messages() {
    static QStringList messages;
    return messages;
}

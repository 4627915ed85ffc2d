#include "support/TestHelpers.h"

#include "support/ProgramTexts.h"

#include "fMain_.h"
#include "platform/CodePage.h"
#include "platform/TDatabase.h"

#include <cstdio>
#include <unistd.h>

QByteArray FileOf(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines)
        out += CodePage::ToCp1250(l) + "\r\n";
    return out;
}

void ExpectCount(MessageBoxScript& script, int n) {
    script.Expect("Figyelem", CountText(n), QMessageBox::Information, MessageBoxScript::OkOnly,
                  QMessageBox::Ok);
}

void ExpectReview(MessageBoxScript& script, QMessageBox::StandardButton answer,
                  std::function<void(QMessageBox*)> whileOpen) {
    script.Expect("Figyelem", kReview, QMessageBox::Question, MessageBoxScript::YesNo, answer,
                  std::move(whileOpen));
}

MessageBoxScript& ExpectConfirmedRun(MessageBoxScript& script, int count,
                                     std::function<void(QMessageBox*)> whileConfirming) {
    ExpectCount(script, count);
    return script.Do([] { fMain->Button1->click(); })
        .Expect("Figyelem", kConfirm, QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::Yes,
                std::move(whileConfirming));
}

QString SqlString(QString text) {
    return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\'';
}

QString SqlName(QString name) {
    return u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

int NextSerial() {
    static int serial = 0;
    return ++serial;
}

ServerTrace::ServerTrace(Recording recording) {
    TDatabase::TraceHook = [this, recording](const QString& event, const QString& sql) {
        FEvents << (sql.isEmpty() ? event : event + QStringLiteral(": ") + sql);
        if (recording == WithCursor) FCursors << Screen->Cursor();
    };
}

ServerTrace::~ServerTrace() {
    TDatabase::TraceHook = nullptr;
}

void ServerTrace::Clear() {
    FEvents.clear();
    FCursors.clear();
}

QStringList ServerTrace::Statements() const {
    QStringList out;
    for (const QString& e : FEvents)
        if (!e.startsWith(QStringLiteral("prepare: UPDATE franking"))) out << e;
    return out;
}

OutputCapture::OutputCapture() {
    Messages().clear();
    FPrevious = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { Messages().append(text); });
    QVERIFY(FFile.open());
    std::fflush(stdout);
    std::fflush(stderr);
    FOut = dup(1);
    FErr = dup(2);
    dup2(FFile.handle(), 1);
    dup2(FFile.handle(), 2);
}

QByteArray OutputCapture::Stop() {
    if (FOut < 0) return FPrinted;
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(FOut, 1);
    dup2(FErr, 2);
    close(FOut);
    close(FErr);
    FOut = FErr = -1;
    qInstallMessageHandler(FPrevious);
    FFile.seek(0);
    FPrinted = FFile.readAll();
    return FPrinted;
}

QStringList& OutputCapture::Messages() {
    static QStringList messages;
    return messages;
}

#include "support/ProgramRun.h"

#include "fMain_.h"
#include "platform/TApplication.h"
#include "platform/TScreen.h"

#include <QDir>
#include <QFile>
#include <QTest>

ProgramFolder::ProgramFolder() { QVERIFY(FDir.isValid()); }

void ProgramFolder::WriteIni(const QByteArray& bytes) const {
    QFile f(IniPath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList ProgramFolder::LogFiles() const {
    return QDir(FDir.path()).entryList({QStringLiteral("trasvold-*.log")}, QDir::Files, QDir::Name);
}

QByteArray ProgramFolder::ReadLog(const QString& name) const {
    QFile f(FDir.path() + u'/' + name);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

void ResetProgramState() {
    delete IniFile;
    IniFile = nullptr;
    ServerKind = skOracle;
    TargetYear = 0;
    HasDeadRecords = false;
    Screen->SetCursor(crDefault);
}

int RunProgram(const ProgramFolder& folder, const QStringList& arguments, const std::function<void()>& afterLoop) {
    ResetProgramState();
    // The same steps as the program's main routine, with the folder and command line of the test.
    TApplication application;
    application.SetExeName(folder.ExePath());
    application.SetParams(arguments);
    try {
        Application->Initialize();
        Application->Title = QStringLiteral("Nemor Razizi Trasvold");
        Application->CreateForm(fMain);
    } catch (const std::exception& e) {
        Application->ShowFatalError(e);
        return 1;
    }
    Application->Run();
    if (afterLoop) afterLoop();
    delete fMain;
    fMain = nullptr;
    return 0;
}

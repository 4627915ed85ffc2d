#include "support/ProgramRun.h"

#include "ProgramMain.h"
#include "fMain_.h"
#include "platform/TScreen.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <vector>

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
    // The program's own start-up, with the folder and command line of the test.
    QList<QByteArray> bytes{QFile::encodeName(folder.ExePath())};
    for (const QString& argument : arguments)
        bytes << argument.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    ProgramHooks hooks;
    hooks.exeName = folder.ExePath();
    hooks.afterLoop = afterLoop;
    return ProgramMain(static_cast<int>(bytes.size()), argv.data(), hooks);
}

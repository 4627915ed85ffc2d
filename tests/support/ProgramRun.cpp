/*
 * Runs the program's main routine inside the test process, with a temporary folder in place of its
 * own directory. RunProgram resets the program's global values first, since they outlive a run,
 * then builds the argument vector and the hooks and hands both to ProgramMain.
 */
#include "support/ProgramRun.h"

#include "ProgramMain.h"
#include "fMain_.h"
#include "platform/TScreen.h"

#include <QDir>
#include <QFile>
#include <QTest>

ProgramFolder::ProgramFolder() {
    QVERIFY(FDir.isValid());
}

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

CommandLine::CommandLine(const QString& program, const QStringList& arguments) {
    FBytes << QFile::encodeName(program);
    for (const QString& argument : arguments)
        FBytes << argument.toLocal8Bit();
    // Non-const data() gives each array a writable, zero-terminated buffer that FBytes goes on
    // owning, so the CommandLine must live as long as anyone uses Argv. The closing null is not
    // counted by Argc.
    for (QByteArray& b : FBytes)
        FArgv.push_back(b.data());
    FArgv.push_back(nullptr);
}

void ResetProgramState() {
    delete IniFile;
    IniFile = nullptr;
    ServerKind = skOracle;
    TargetYear = 0;
    HasDeadRecords = false;
    Screen->SetCursor(crDefault);
}

int RunProgram(const ProgramFolder& folder, const QStringList& arguments,
               const std::function<void()>& afterLoop) {
    ResetProgramState();
    // The program's own start-up, with the folder and command line of the test.
    CommandLine commandLine(folder.ExePath(), arguments);
    ProgramHooks hooks;
    hooks.exeName = folder.ExePath();
    hooks.afterLoop = afterLoop;
    return ProgramMain(commandLine.Argc(), commandLine.Argv(), hooks);
}

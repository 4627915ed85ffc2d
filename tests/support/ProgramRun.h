#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <vector>

class MessageBoxScript;

// A folder that stands for the program's directory: the executable's path inside it, its nemor.ini
// and the log files the program leaves there.
class ProgramFolder {
public:
    ProgramFolder();
    QString Path() const { return FDir.path(); }
    QString ExePath() const { return FDir.path() + QStringLiteral("/trasvold"); }
    void WriteIni(const QByteArray& bytes) const;
    QString IniPath() const { return FDir.path() + QStringLiteral("/nemor.ini"); }
    // trasvold-*.log files, sorted by name.
    QStringList LogFiles() const;
    QByteArray ReadLog(const QString& name) const;

private:
    QTemporaryDir FDir;
};

// A command line as the main routine gets it: the program, then the arguments, in the local encoding.
class CommandLine {
public:
    CommandLine(const QString& program, const QStringList& arguments);
    int Argc() const { return static_cast<int>(FBytes.size()); }
    char** Argv() { return FArgv.data(); }

private:
    QList<QByteArray> FBytes;
    std::vector<char*> FArgv;
};

// Runs the program's start-up and message loop in this process, with its executable path and command
// line pointed at the folder and arguments given, until the loop ends. Each run begins from the
// module values' starting state. Returns the exit code the program would give. afterLoop runs when the
// loop has ended, before the window is destroyed.
int RunProgram(const ProgramFolder& folder, const QStringList& arguments = {},
               const std::function<void()>& afterLoop = {});
// The module values as they start.
void ResetProgramState();

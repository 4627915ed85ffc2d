#pragma once
#include <QString>
#include <functional>

// What a caller other than the main routine may add to a program run.
struct ProgramHooks {
    // The executable's path as the program takes it (its folder holds nemor.ini and the log files);
    // empty: the real one.
    QString exeName;
    // Runs once the application object exists, before the main window is created.
    std::function<void()> started;
    // Runs when the message loop has ended, before the main window is destroyed.
    std::function<void()> afterLoop;
};

// The program from start to end: the application, the main window from its layout, the message loop.
// Every argument after argv[0] is the program's own. Makes the QApplication unless one exists already.
// Returns the process's exit code.
int ProgramMain(int argc, char* argv[], const ProgramHooks& hooks = {});

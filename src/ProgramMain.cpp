#include "ProgramMain.h"

#include "fMain_.h"
#include "platform/TApplication.h"

#include <QApplication>
#include <optional>

int ProgramMain(int argc, char* argv[], const ProgramHooks& hooks) {
    // Qt gets the program's name alone: it would take the options it knows (-reverse, -style, ...) out
    // of the command line. The platform plugin and the display come from the environment.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    std::optional<QApplication> qtApp;
    if (!QCoreApplication::instance()) qtApp.emplace(qtArgc, qtArgv);

    TApplication application;
    application.SetCommandLine(argc, argv);
    if (!hooks.exeName.isEmpty()) application.SetExeName(hooks.exeName);
    if (hooks.started) hooks.started();
    try {
        Application->Initialize();
        Application->Title = QStringLiteral("Nemor Razizi Trasvold");
        Application->CreateForm(fMain);
    } catch (const std::exception& e) {
        Application->ShowFatalError(e);
        return 1;
    }
    Application->Run();
    if (hooks.afterLoop) hooks.afterLoop();
    delete fMain;
    fMain = nullptr;
    return 0;
}

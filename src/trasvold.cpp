/*
 * Builds the application and its main form, then runs the event loop; a start-up exception is
 * shown and gives exit code 1.
 */
#include "fMain_.h"
#include "platform/TApplication.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication qtApp(argc, argv);
    TApplication application;
    try {
        Application->Initialize();
        Application->Title = "Nemor Razizi Trasvold";
        Application->CreateForm(fMain);
    } catch (const std::exception& e) {
        Application->ShowFatalError(e);
        return 1;
    }
    Application->Run();
    // Freed while qtApp still exists, as widgets need it.
    delete fMain;
    return 0;
}

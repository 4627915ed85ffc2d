#pragma once
#include "platform/Exception.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class TForm;
class QTranslator;

// Message box flags and answers, as the platform numbers them.
enum : int {
    MB_OK = 0x0,
    MB_YESNO = 0x4,
    MB_TYPEMASK = 0xF, // the bits that choose the buttons
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDYES = 6, IDNO = 7 };

// The application object: title, main window, message loop, boxes and the default exception display.
class TApplication : public QObject {
    Q_OBJECT
public:
    TApplication();
    ~TApplication() override;

    // Loads the Hungarian texts of the standard buttons and gives the window's font its stand-in.
    void Initialize();
    QString Title;

    // Creates a form; the first one becomes the main window. Exceptions pass to the caller.
    template <class T> void CreateForm(T*& reference) {
        reference = new T();
        if (!MainForm) MainForm = reference;
    }
    QPointer<TForm> MainForm;

    // Shows the main window and dispatches messages until a terminate request reaches the loop.
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    void ProcessMessages();

    // Modal to the whole application; returns IDOK, IDYES or IDNO.
    int MessageBox(const QString& text, const QString& caption, int flags);

    // The default exception display: a box titled with the application title.
    void ShowException(const QString& message);
    static QString ExceptionDisplayText(const QString& message);
    // Runs a handler; whatever it throws goes to the default exception display.
    void Guard(const std::function<void()>& handler);
    // The fatal box of an exception that escaped before the loop: "Application Error".
    void ShowFatalError(const std::exception& error);

    // The executable's full path, and the arguments after it; tests point them elsewhere.
    QString ExeName() const;
    void SetExeName(const QString& path) { FExeName = path; }
    int ParamCount() const;
    QString ParamStr(int index) const;
    // The arguments after argv[0], as the process was given them.
    void SetCommandLine(int argc, char* const argv[]);
    void SetParams(const QStringList& params) { FParams = params; }

private:
    QStringList Arguments() const;

    bool FTerminated = false;
    QString FExeName;
    QStringList FParams;
    QTranslator* FTranslator = nullptr;
};

extern TApplication* Application;

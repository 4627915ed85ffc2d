#include "platform/TApplication.h"

#include "platform/TForm.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <typeinfo>

TApplication* Application = nullptr;

TApplication::TApplication() {
    Application = this;
    qApp->setQuitOnLastWindowClosed(false);
    // Without TZ the C library looks at /etc/localtime again for every local date-time it converts,
    // which is most of the cost of reading a long listing. Naming that same file keeps the zone and
    // reads it once.
    if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
}

TApplication::~TApplication() {
    if (Application == this) Application = nullptr;
    if (FTranslator) {
        QCoreApplication::removeTranslator(FTranslator);
        delete FTranslator;
    }
}

void TApplication::Initialize() {
    // The layout's font is not on this system, and the general fallback is much wider: dates no longer
    // fit the grid's columns. Liberation Sans keeps about the widths the layout was drawn for.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    if (FTranslator) return;
    FTranslator = new QTranslator();
    if (FTranslator->load(QStringLiteral("qtbase_hu"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(FTranslator);
}

void TApplication::Run() {
    if (FTerminated) return;
    if (MainForm) MainForm->show();
    // A terminate request made while the window was being shown must not be lost.
    if (FTerminated) return;
    QCoreApplication::exec();
}

void TApplication::Terminate() {
    FTerminated = true;
    // Posted, so that the request reaches the loop even when made before it runs. exit(), not quit():
    // quit() closes the windows first, and the main window's close handler must not run here.
    QMetaObject::invokeMethod(
        this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int TApplication::MessageBox(const QString& text, const QString& caption, int flags) {
    QMessageBox box;
    box.setWindowTitle(caption);
    box.setText(text);
    box.setWindowModality(Qt::ApplicationModal);
    if (flags & MB_ICONERROR)
        box.setIcon(QMessageBox::Critical);
    else if (flags & MB_ICONQUESTION)
        box.setIcon(QMessageBox::Question);
    else if (flags & MB_ICONINFORMATION)
        box.setIcon(QMessageBox::Information);
    if ((flags & MB_TYPEMASK) == MB_YESNO) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int answer = box.exec();
    if (answer == QMessageBox::Yes) return IDYES;
    if (answer == QMessageBox::No) return IDNO;
    return IDOK;
}

QString TApplication::ExceptionDisplayText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}

void TApplication::ShowException(const QString& message) {
    QMessageBox box(QMessageBox::Critical, Title, ExceptionDisplayText(message), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void TApplication::Guard(const std::function<void()>& handler) {
    // Qt does not let exceptions cross its event dispatch: every handler's failure ends here.
    try {
        handler();
    } catch (const Exception& e) {
        ShowException(e.Message);
    } catch (const std::exception& e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unknown exception"));
    }
}

void TApplication::ShowFatalError(const std::exception& error) {
    const auto* known = dynamic_cast<const Exception*>(&error);
    const QString className = known ? known->ClassName() : QString::fromLatin1(typeid(error).name());
    const QString message = known ? known->Message : QString::fromLocal8Bit(error.what());
    const QString text = QStringLiteral("Exception %1 in module %2.\n%3")
                             .arg(className, ExeName().section(u'/', -1), ExceptionDisplayText(message));
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

QString TApplication::ExeName() const {
    return FExeName.isEmpty() ? QCoreApplication::applicationFilePath() : FExeName;
}

void TApplication::SetCommandLine(int argc, char* const argv[]) {
    FParams.clear();
    for (int i = 1; i < argc; ++i)
        FParams << QString::fromLocal8Bit(argv[i]);
}

QStringList TApplication::Arguments() const {
    QStringList args = FParams;
    // An empty argument is no argument, as on the command line the program was made for.
    args.removeAll(QString());
    return args;
}

int TApplication::ParamCount() const {
    return static_cast<int>(Arguments().size());
}

QString TApplication::ParamStr(int index) const {
    if (index == 0) return ExeName();
    const QStringList args = Arguments();
    return index >= 1 && index <= args.size() ? args.at(index - 1) : QString();
}

// The command line as the program's own start-up meets it in a process that has no application object
// yet, as the main routine does: the windowing library gets the program's name alone, so its options
// stay the program's arguments and change nothing of the window or the platform.
#include "ProgramMain.h"
#include "fMain_.h"
#include "platform/TApplication.h"
#include "support/MessageBoxScript.h"
#include "support/ProgramRun.h"
#include "support/ProgramTexts.h"

#include <QApplication>
#include <QTest>

#include <memory>

class tst_CommandLine : public QObject {
    Q_OBJECT
private slots:
    void optionsOfQtStayArguments_data();
    void optionsOfQtStayArguments();
};

void tst_CommandLine::optionsOfQtStayArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("-reverse") << QStringList{"-reverse"};
    QTest::newRow("-style fusion 2027") << QStringList{"-style", "fusion", "2027"};
    QTest::newRow("-platform minimal") << QStringList{"-platform", "minimal"};
    QTest::newRow("2026 -reverse") << QStringList{"2026", "-reverse"};
}

void tst_CommandLine::optionsOfQtStayArguments() {
    QFETCH(QStringList, arguments);
    QVERIFY(!QCoreApplication::instance());
    // No nemor.ini in the folder: activation shows its box and ends the program; no database is needed.
    ProgramFolder folder;
    CommandLine commandLine(folder.ExePath(), arguments);

    std::unique_ptr<MessageBoxScript> script;
    QStringList failures, qtArguments, params;
    bool ownApplication = false, rightToLeft = true;
    QString platform;
    ProgramHooks hooks;
    hooks.exeName = folder.ExePath();
    hooks.started = [&] {
        ownApplication = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
        script = std::make_unique<MessageBoxScript>();
        script->Expect(kErrorTitle, kNoIni, QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok,
                       [&](QMessageBox*) {
                           qtArguments = QCoreApplication::arguments();
                           for (int i = 1; i <= Application->ParamCount(); ++i)
                               params << Application->ParamStr(i);
                           rightToLeft = QGuiApplication::isRightToLeft() || fMain->isRightToLeft();
                           platform = QGuiApplication::platformName();
                       });
    };
    // The script goes with the application object it runs in.
    hooks.afterLoop = [&] {
        failures = script->Failures();
        script.reset();
    };
    QCOMPARE(ProgramMain(commandLine.Argc(), commandLine.Argv(), hooks), 0);
    QVERIFY(!QCoreApplication::instance());
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
    QVERIFY(ownApplication);
    QCOMPARE(qtArguments, QStringList{folder.ExePath()});
    QCOMPARE(params, arguments);
    QVERIFY(!rightToLeft);
    QCOMPARE(platform, QStringLiteral("offscreen"));
}

// No application object here: the program's start-up makes its own, as in the program's process.
int main(int argc, char* argv[]) {
    tst_CommandLine test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_CommandLine.moc"

// The application object: the default exception display, the fatal box, the terminate request.
#include "platform/EDBEngineError.h"
#include "platform/TApplication.h"
#include "platform/TForm.h"
#include "platform/TScreen.h"
#include "support/MessageBoxScript.h"
#include "support/ProgramTexts.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

class tst_TApplication : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each table row, so a terminate request, program name or parameter
    // list set on one application object does not carry over to the next.
    void init() {
        FApp = std::make_unique<TApplication>();
        FApp->Initialize();
        FApp->Title = kTitle;
    }
    void cleanup() { FApp.reset(); }

    // A full stop is added when the message ends in a letter, a digit, a question mark or a colon.
    // The other endings in the table stay as they are, and an empty message stays empty because it
    // has no last character to judge.
    void fullStopRule_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("question mark") << "Mi ez?"
                                       << "Mi ez?.";
        QTest::newRow("colon") << "Hiba:"
                               << "Hiba:.";
        QTest::newRow("letter") << "Nincs kapcsolat"
                                << "Nincs kapcsolat.";
        QTest::newRow("accented letter") << "Hibás"
                                         << "Hibás.";
        QTest::newRow("digit") << "Kód 42"
                               << "Kód 42.";
        QTest::newRow("full stop") << "Kész."
                                   << "Kész.";
        QTest::newRow("exclamation") << "Vége!"
                                     << "Vége!";
        QTest::newRow("parenthesis") << "(belső)"
                                     << "(belső)";
        QTest::newRow("blank") << "szóköz "
                               << "szóköz ";
        QTest::newRow("comma") << "vessző,"
                               << "vessző,";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fullStopRule() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(TApplication::ExceptionDisplayText(message), shown);
    }

    void guardShowsTheDefaultExceptionDisplay() {
        MessageBoxScript script;
        // The expected box must be registered before Guard runs, because the box opens inside that
        // call.
        script.Expect(kTitle, "The server went away.", QMessageBox::Critical, MessageBoxScript::OkOnly,
                      QMessageBox::Ok);
        // Stays false because the throw leaves the lambda at once. Guard itself returns normally,
        // otherwise the checks below would not be reached.
        bool after = false;
        Screen->SetCursor(crSQLWait);
        Application->Guard([&] {
            throw EDBEngineError("The server went away");
            after = true;
        });
        QVERIFY(!after);
        // Whatever the handler had changed stays, the cursor included.
        QCOMPARE(Screen->Cursor(), crSQLWait);
        // Guard does not restore the cursor, so the test does it.
        Screen->SetCursor(crDefault);
        QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
    }

    void hungarianButtons() {
        MessageBoxScript script;
        QStringList captions;
        script.Expect("Figyelem", "Biztos?", QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::Yes,
                      [&](QMessageBox* box) {
                          // Qt marks the shortcut letter in a caption with an ampersand. It is
                          // removed here so that only the words are compared.
                          for (QAbstractButton* b : box->buttons())
                              captions << b->text().remove('&');
                          QCOMPARE(box->windowModality(), Qt::ApplicationModal);
                      });
        Application->MessageBox("Biztos?", "Figyelem", MB_YESNO | MB_ICONQUESTION);
        // The order of the buttons in a box depends on the platform's style, so the captions are
        // sorted before the comparison.
        captions.sort();
        QCOMPARE(captions, (QStringList{"Igen", "Nem"}));
    }

    void fatalErrorNamesClassAndMessage() {
        MessageBoxScript script;
        script.ExpectMatch(
            "Application Error",
            QRegularExpression("^Exception EDBEngineError in module trasvold\\.\\nNo layout\\.$"),
            QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok);
        // The module name in the expected text is the last part of this path. The full stop after
        // "No layout" is not in the message: it is added because the message ends in a letter.
        Application->SetExeName("/opt/iktato/trasvold");
        Application->ShowFatalError(EDBEngineError("No layout"));
        QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
    }

    void terminateBeforeRunIsNotLost() {
        TForm form;
        Application->MainForm = &form;
        Application->Terminate();
        QElapsedTimer t;
        t.start();
        // The request was made before the loop started, so Run has to return by itself. Nothing
        // else here would end it.
        Application->Run();
        QVERIFY(Application->Terminated());
        QVERIFY(t.elapsed() < 5000);
        // Delivers events that are still queued while the form exists.
        QCoreApplication::processEvents();
    }

    void terminateFromActivationEndsTheLoop() {
        TForm form;
        Application->MainForm = &form;
        int activations = 0;
        connect(&form, &TForm::OnActivate, &form, [&] {
            ++activations;
            Application->Terminate();
        });
        // Ends the loop after 10 seconds if Terminate does not, so a failure cannot hang the test
        // run. A single-shot timer is inactive once it has fired, so finding it active after Run
        // shows that Terminate ended the loop.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        watchdog.start(10000);
        Application->Run();
        QVERIFY(watchdog.isActive());
        QCOMPARE(activations, 1);
    }

    void commandLineSkipsEmptyArguments() {
        // The empty argument is dropped before counting: two remain, and "2026" moves up to index
        // 1. Index 0 is the program's path and is not part of the count.
        Application->SetParams({"", "2026", "x"});
        QCOMPARE(Application->ParamCount(), 2);
        QCOMPARE(Application->ParamStr(1), QString("2026"));
        Application->SetExeName("/a/b/trasvold");
        QCOMPARE(Application->ParamStr(0), QString("/a/b/trasvold"));
    }

private:
    std::unique_ptr<TApplication> FApp;
};

QTEST_MAIN(tst_TApplication)
#include "tst_TApplication.moc"

// The operator script itself: it must answer what it expects and report what it did not.
#include "platform/TApplication.h"
#include "support/MessageBoxScript.h"

#include <QApplication>
#include <QTest>

// Each test function gets a TApplication of its own, made in init() and destroyed in cleanup(), so
// nothing held by it carries over to the next test.
class tst_MessageBoxScript : public QObject {
    Q_OBJECT
private slots:
    void init() { FApp = std::make_unique<TApplication>(); }
    void cleanup() { FApp.reset(); }

    // The steps are queued first because MessageBox returns only when its box has been answered;
    // its return value shows which button the script pressed.
    void answersTheExpectedBoxes() {
        MessageBoxScript script;
        script.Expect("Figyelem", "Kérdés?", QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::No)
            .Expect("Siker", "Kész!", QMessageBox::Information, MessageBoxScript::OkOnly, QMessageBox::Ok);
        QCOMPARE(Application->MessageBox("Kérdés?", "Figyelem", MB_YESNO | MB_ICONQUESTION), int(IDNO));
        QCOMPARE(Application->MessageBox("Kész!", "Siker", MB_OK | MB_ICONINFORMATION), int(IDOK));
        QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
        QVERIFY(script.Done());
    }

    void reportsAWrongOrUnexpectedBox() {
        MessageBoxScript script;
        script.Expect("Figyelem", "Egy", QMessageBox::Information, MessageBoxScript::OkOnly, QMessageBox::Ok);
        // Both the text and the icon differ from the step, yet they make one failure entry. The
        // second box finds no step left and makes the other, hence two in all.
        Application->MessageBox("Kettő", "Figyelem", MB_OK | MB_ICONERROR);
        Application->MessageBox("Három", "Hiba", MB_OK | MB_ICONERROR);
        const QStringList failures = script.Failures();
        QCOMPARE(failures.size(), 2);
        QVERIFY(failures.at(0).contains("text \"Kettő\""));
        QVERIFY(failures.at(0).contains("icon"));
        QVERIFY(failures.at(1).startsWith("unexpected box: Hiba | Három"));
    }

    void reportsAMissingBox() {
        MessageBoxScript script;
        script.Expect("Hiba", "Soha", QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok);
        // The wait gives the event loop time with no box open; the step still pending is then
        // reported, counted from 1.
        QTest::qWait(30);
        QCOMPARE(script.Failures(), QStringList{"step 1: the box \"Hiba\" | \"Soha\" never came"});
    }

    void answersABoxOpenedInsideAnotherBox() {
        // As when the timer's tick opens its box while a question is open.
        MessageBoxScript script;
        // The inner box comes first in the script although it opens second: box A starts its own
        // event loop, the 0 ms timer fires there and opens B, B is answered with OK, and only then
        // can A get its Yes.
        script.Expect("Belső", "B", QMessageBox::Information, MessageBoxScript::OkOnly, QMessageBox::Ok)
            .Expect("Külső", "A", QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::Yes);
        int inner = 0;
        QTimer::singleShot(
            0, [&] { inner = Application->MessageBox("B", "Belső", MB_OK | MB_ICONINFORMATION); });
        QCOMPARE(Application->MessageBox("A", "Külső", MB_YESNO | MB_ICONQUESTION), int(IDYES));
        QCOMPARE(inner, int(IDOK));
        QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
    }

    void runsActionsWhenNoBoxIsOpen() {
        MessageBoxScript script;
        bool ran = false;
        script.Do([&] { ran = true; });
        // Keeps the event loop running until the action has run, or fails at the timeout.
        QTRY_VERIFY(ran);
        QVERIFY(script.Done());
    }

private:
    std::unique_ptr<TApplication> FApp;
};

QTEST_MAIN(tst_MessageBoxScript)
#include "tst_MessageBoxScript.moc"

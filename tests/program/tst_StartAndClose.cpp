// The order of the start-up events and every way the window closes, on a real Firebird registry.
#include "fMain_.h"
#include "platform/TApplication.h"
#include "support/MessageBoxScript.h"
#include "support/ProgramRun.h"
#include "support/ProgramTexts.h"
#include "support/Registry.h"
#include "support/SlowProxy.h"
#include "support/TestHelpers.h"

#include <QApplication>
#include <QTest>

// The tests queue a MessageBoxScript and then call RunProgram, which returns once the program has
// ended. Meanwhile the script answers the boxes and runs the actions that drive fMain, so the
// steps must be queued before the call. Afterwards the tests check the exit code, the script's
// failures and what the run left behind. Values set from inside the run start at one that fails,
// so a callback that never ran cannot pass.
class tst_StartAndClose : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // A connect that fails at run time only prints a warning; this turns it into a failure. It
        // holds for one test function, so it is set here each time.
        QTest::failOnWarning(QRegularExpression("QObject::connect"));
        REQUIRE_REGISTRY(DbKind::Firebird);
        FFolder = std::make_unique<ProgramFolder>();
        FReg = Registry::Create(DbKind::Firebird, Schema::Combined, FFolder->Path());
        QVERIFY(FReg);
        for (int i = 1; i <= 3; ++i)
            QVERIFY(FReg->AddEntry(i, ThisYear(1, i + 1), QString("old/%1").arg(i), 1, i));
        FFolder->WriteIni(FReg->NemorIni());
    }
    void cleanup() {
        // The registry was created under the folder's path, so it goes before the folder does.
        FReg.reset();
        FFolder.reset();
    }

    // Each route ends the program through the close handler, which saves the run log.
    void closeRoutes_data() {
        QTest::addColumn<QString>("route");
        QTest::newRow("Kilépés clicked") << "click";
        QTest::newRow("Space on Kilépés") << "space";
        QTest::newRow("Enter on Kilépés") << "enter";
        QTest::newRow("close box") << "closebox";
    }
    // The count box is answered first. The script starts the closing action only once that box is
    // gone, so each route acts on the main window after the listing.
    void closeRoutes() {
        QFETCH(QString, route);
        MessageBoxScript script;
        script
            .Expect(kNoticeTitle, CountText(3), QMessageBox::Information, MessageBoxScript::OkOnly,
                    QMessageBox::Ok)
            .Do([route] {
                TButton* b = fMain->Button2;
                if (route == "click") QTest::mouseClick(b, Qt::LeftButton);
                if (route == "space" || route == "enter") {
                    fMain->activateWindow();
                    b->setFocus();
                    QTest::keyClick(b, route == "space" ? Qt::Key_Space : Qt::Key_Return);
                }
                if (route == "closebox") fMain->close();
            });
        bool stillShown = true;
        QCOMPARE(RunProgram(*FFolder, {}, [&] { stillShown = fMain->isVisible(); }), 0);
        QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
        QVERIFY(!stillShown);
        const QStringList logs = FFolder->LogFiles();
        QCOMPARE(logs.size(), 1);
        const QByteArray log = FFolder->ReadLog(logs.first());
        QVERIFY2(log.startsWith("Database: (InterBase->"), log.constData());
        // The accented letters are single bytes: é is E9 here, where UTF-8 would take two. A hex
        // escape swallows any hex digits after it, so a letter from a to f right behind one needs
        // the literal split.
        QVERIFY(log.endsWith(" ver7\r\nAz idei \xE9vben r\xF6gz\xEDtett darabsz\xE1m: 3\r\n"));
    }

    void closedBeforeTheFirstTick() {
        MessageBoxScript script;
        bool listed = true;
        // The action may run inside activation's own message pump, before the connection is open: it
        // must not wait there, so it looks again from the loop until the opening has returned.
        std::function<void()> closeOnceConnected = [&] {
            if (!fMain->DB->Connected()) {
                // The timer and the script hold copies of this function, but each copy refers back
                // to the local one and to listed. Both must live until RunProgram returns.
                QTimer::singleShot(5, closeOnceConnected);
                return;
            }
            listed = fMain->q->Active();
            fMain->Button2->click();
        };
        script.Do(closeOnceConnected);
        QCOMPARE(RunProgram(*FFolder), 0);
        QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
        QVERIFY(!listed);
        QCOMPARE(FFolder->LogFiles().size(), 1);
        // The close saves a log even when nothing was listed: one file, with no bytes in it.
        QCOMPARE(FFolder->ReadLog(FFolder->LogFiles().first()), QByteArray());
    }

    // Enter with the grid focused presses the default button, the renumbering's.
    void enterOnTheGridAsksTheQuestion() {
        // The key click can stay inside the question's event loop until the script answers No, so
        // the Expect after that action may be matched while the action is still running.
        MessageBoxScript script;
        script
            .Expect(kNoticeTitle, CountText(3), QMessageBox::Information, MessageBoxScript::OkOnly,
                    QMessageBox::Ok)
            .Do([] {
                fMain->activateWindow();
                fMain->DBGrid1->setFocus();
                QTest::keyClick(fMain->DBGrid1, Qt::Key_Return);
            })
            .Expect(kNoticeTitle, kConfirm, QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::No)
            .Do([] { fMain->Close(); });
        QCOMPARE(RunProgram(*FFolder), 0);
        QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
        // After No the first entry keeps its number. With no rows, value(0) gives an empty pair,
        // which fails the comparison instead of reading past the end.
        QCOMPARE(FReg->Numbers().value(0).second, QString("old/1"));
    }

    // While the failure box stays open the tick falls due: it must not list, nor show a second box.
    void failedConnectionHoldsTheListingBack() {
        // This test makes no missing.fdb, so the opening fails. No Do step closes the program: it
        // ends after the box is answered.
        FFolder->WriteIni("[General]\r\nServerType=InterBase\r\n[InterBase]\r\nSERVER NAME=" +
                          FFolder->Path().toUtf8() + "/missing.fdb\r\n");
        MessageBoxScript script;
        // qWait keeps events running while the box is open, so the timer can fire. The script
        // skips the box it already has in hand and would report a second one as unexpected.
        script.Expect(kErrorTitle, kOpenFailed + " (InterBase->" + FFolder->Path() + "/missing.fdb)",
                      QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok,
                      [](QMessageBox*) { QTest::qWait(kTickAndAHalf); });
        bool listed = true;
        QCOMPARE(
            RunProgram(*FFolder, {}, [&] { listed = fMain->q->Active() || fMain->mLog->Lines->Count() > 0; }),
            0);
        QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
        QVERIFY(!listed);
        QVERIFY2(FFolder->LogFiles().isEmpty(), qPrintable(FFolder->LogFiles().join(",")));
    }

    // The connection takes longer to open than the timer's interval: the listing follows the opening.
    void slowConnectionIsListedAfterItOpens() {
        REQUIRE_REGISTRY(DbKind::PostgreSQL);
        auto pg = Registry::Create(DbKind::PostgreSQL, Schema::Combined, FFolder->Path());
        QVERIFY(pg);
        for (int i = 1; i <= 3; ++i)
            QVERIFY(pg->AddEntry(i, ThisYear(2, i), QString("old/%1").arg(i), 1, i));
        // The check on listedAfter uses the same 1600 ms as this delay, so change both together.
        SlowProxy proxy(qEnvironmentVariable("TRASVOLD_PG_PORT").toUShort(), 1600);
        QVERIFY(proxy.Port() != 0);
        const QString dsn = "slow_" + QString::number(QCoreApplication::applicationPid());
        QVERIFY(Registry::WriteDsn(dsn, {{"Driver", "PostgreSQL Unicode"},
                                         {"Servername", "127.0.0.1"},
                                         {"Port", QString::number(proxy.Port())},
                                         {"Database", pg->Database()}}));
        FFolder->WriteIni(
            "[General]\r\nServerType=ODBC\r\nDriverName=PostgreSQL Unicode\r\n[ODBC]\r\nODBC DSN=" +
            dsn.toUtf8() + "\r\nUSER NAME=" + PgSuperuser().toUtf8() + "\r\n");
        // The clock starts before the program does, so listedAfter is start-up time plus the wait:
        // a listing at 1700 passes, one at 900 fails.
        QElapsedTimer started;
        started.start();
        qint64 listedAfter = 0;
        MessageBoxScript script;
        script
            .Expect(kNoticeTitle, CountText(3), QMessageBox::Information, MessageBoxScript::OkOnly,
                    QMessageBox::Ok,
                    [&](QMessageBox*) {
                        listedAfter = started.elapsed();
                        QVERIFY(fMain->DB->Connected());
                        QCOMPARE(fMain->mLog->Lines->Count(), 1);
                    })
            .Do([] { fMain->Close(); });
        QCOMPARE(RunProgram(*FFolder), 0);
        Registry::RemoveDsn(dsn);
        QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
        QVERIFY2(listedAfter >= 1600, qPrintable(QString::number(listedAfter)));
        QCOMPARE(ServerKind, skPostgreSQL);
    }

    void activationComesOnceAndTheTickAfterIt() {
        int activations = 0;
        OnMainWindow count(
            [&](TfMain* window) { connect(window, &TForm::OnActivate, window, [&] { ++activations; }); });
        MessageBoxScript script;
        // Copied while the count box shows, so 1 means the activation came before the tick; the
        // total checked at the end shows that none followed.
        int activationsAtTheTick = -1;
        script
            .Expect(kNoticeTitle, CountText(3), QMessageBox::Information, MessageBoxScript::OkOnly,
                    QMessageBox::Ok,
                    [&](QMessageBox*) {
                        QVERIFY(fMain->DB->Connected());
                        activationsAtTheTick = activations;
                    })
            .Do([&] {
                // Switching away and back does not activate the window again: it would reconnect.
                auto* other = new QWidget;
                other->setAttribute(Qt::WA_DeleteOnClose);
                other->show();
                other->activateWindow();
                // Without these waits the count could stay at 1 merely because no switch took
                // place. If one fails, Close is not reached and the script's timeout ends the
                // program.
                QVERIFY(QTest::qWaitForWindowActive(other));
                fMain->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(fMain));
                other->close();
                fMain->Close();
            });
        QCOMPARE(RunProgram(*FFolder), 0);
        QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
        QCOMPARE(activationsAtTheTick, 1);
        QCOMPARE(activations, 1);
    }

private:
    // Members are destroyed in reverse order, so FReg, declared last, goes before the folder.
    std::unique_ptr<ProgramFolder> FFolder;
    std::unique_ptr<Registry> FReg;
};

QTEST_MAIN(tst_StartAndClose)
#include "tst_StartAndClose.moc"

// The run log and the log file the close handler writes beside the executable.
#include "fMain_.h"
#include "platform/CodePage.h"
#include "platform/TApplication.h"
#include "support/MessageBoxScript.h"
#include "support/ProgramRun.h"
#include "support/ProgramTexts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QTest>

// Checks what closing the main window writes to disk, with no database behind it. Before each test
// a new application and window are built over a temporary program folder; the test fills the
// window's log by hand, sends a close event and reads back the file. The log lands in the folder
// of the executable name set on the application, so changing that name between closes steers the
// write to a good or a failing place. A refused close must leave both window and log usable.
class tst_RunLog : public QObject {
    Q_OBJECT
private slots:
    // The state left by the previous test is reset before anything new is built. The timer is
    // stopped so that no tick adds lines of its own to the log, which the tests compare byte for
    // byte.
    void init() {
        ResetProgramState();
        FFolder = std::make_unique<ProgramFolder>();
        FApp = std::make_unique<TApplication>();
        FApp->Initialize();
        FApp->Title = kTitle;
        FApp->SetExeName(FFolder->ExePath());
        FApp->CreateForm(fMain);
        fMain->Timer1->SetEnabled(false);
    }
    // The window goes before the application that created it, and the pointer is cleared so that
    // nothing dangles into the next test.
    void cleanup() {
        delete fMain;
        fMain = nullptr;
        FApp.reset();
        FFolder.reset();
    }

    void fileContents_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty log") << QStringList{} << QByteArray();
        QTest::newRow("caption and count")
            << QStringList{"Database: (InterBase->/db/iktato.fdb) ver7", CountText(3)}
            << QByteArray(
                   "Database: (InterBase->/db/iktato.fdb) ver7\r\nAz idei \xE9vben r\xF6gz\xEDtett darabsz"
                   "\xE1m: 3\r\n");
        // Breaks inside a line pass through as they are, a lone \n included; only the end of each
        // log line gets \r\n.
        QTest::newRow("message with line breaks")
            << QStringList{"Error: first\nsecond\r\nthird", "Rolling back..."}
            << QByteArray("Error: first\nsecond\r\nthird\r\nRolling back...\r\n");
        QTest::newRow("all Hungarian letters")
            << QStringList{"áéíóöőúüű ÁÉÍÓÖŐÚÜŰ"}
            << QByteArray("\xE1\xE9\xED\xF3\xF6\xF5\xFA\xFC\xFB \xC1\xC9\xCD"
                          "\xD3\xD6\xD5\xDA\xDC\xDB\r\n");
        // Two characters give two question marks, one for each character and not one for each
        // UTF-8 byte.
        QTest::newRow("characters the code page lacks") << QStringList{"ж中"} << QByteArray("??\r\n");
    }
    void fileContents() {
        QFETCH(QStringList, lines);
        QFETCH(QByteArray, bytes);
        for (const QString& l : lines)
            fMain->mLog->Lines->Add(l);
        QVERIFY(Close());
        const QStringList logs = FFolder->LogFiles();
        QCOMPARE(logs.size(), 1);
        QCOMPARE(FFolder->ReadLog(logs.first()), bytes);
    }

    void nameIsTheLocalTimeOfTheClose() {
        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(Close());
        const QDateTime after = QDateTime::currentDateTime();
        const QStringList logs = FFolder->LogFiles();
        QCOMPARE(logs.size(), 1);
        QStringList allowed;
        // Starting at the whole second keeps the last name in the list: from 10:00:00.900 to
        // 10:00:01.100, steps from .900 would go to 10:00:01.900, past the end, and miss the name
        // ending in 01.
        for (QDateTime t = before.addMSecs(-before.time().msec()); t <= after; t = t.addSecs(1))
            allowed << "trasvold-" + t.toString("MMddHHmmss") + ".log";
        QVERIFY2(allowed.contains(logs.first()), qPrintable(logs.first()));
    }

    void anExistingFileIsReplaced() {
        // Files for every second of the next moments, so whichever name the close takes exists already.
        const QDateTime now = QDateTime::currentDateTime();
        for (int s = 0; s < 4; ++s) {
            QFile f(FFolder->Path() + "/trasvold-" + now.addSecs(s).toString("MMddHHmmss") + ".log");
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Much longer than the nine bytes written later, so an overwrite without truncation
            // would leave a tail of x and fail the comparison.
            f.write(QByteArray(500, 'x'));
        }
        fMain->mLog->Lines->Add("Commit.");
        QVERIFY(Close());
        int replaced = 0;
        for (const QString& name : FFolder->LogFiles())
            if (FFolder->ReadLog(name) == "Commit.\r\n") ++replaced;
        QCOMPARE(replaced, 1);
    }

    void anUnwritableFolderKeepsTheWindowAndTheLog() {
        fMain->mLog->Lines->Add("Database:lConn ver7");
        FApp->SetExeName("/nonexistent-folder/trasvold");
        {
            MessageBoxScript script;
            // The text between the file name and the end is the system's reason, which varies; the
            // pattern requires exactly one full stop after it.
            script.ExpectMatch(
                kTitle,
                QRegularExpression("^Cannot create file \"/nonexistent-folder/trasvold-\\d{10}\\.log\"\\. "
                                   "[^.]+[^.]\\.$"),
                QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok);
            QVERIFY(!Close());
            QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
        }
        QVERIFY(!FApp->Terminated());
        // The operator may try again: the whole log is still there.
        fMain->mLog->Lines->Add("Rollback.");
        FApp->SetExeName(FFolder->ExePath());
        QVERIFY(Close());
        QVERIFY(FApp->Terminated());
        QCOMPARE(FFolder->ReadLog(FFolder->LogFiles().value(0)),
                 QByteArray("Database:lConn ver7\r\nRollback.\r\n"));
    }

    void aShortWriteIsReported() {
        if (!QFile::exists("/dev/full")) QSKIP("no /dev/full here");
        // /dev/full as the program's folder entry: every write fails for lack of space.
        QTemporaryDir dir;
        const QString name =
            dir.path() + "/trasvold-" + QDateTime::currentDateTime().toString("MMddHHmmss") + ".log";
        // Opening such a link succeeds and only the writing fails, so the close gets past the
        // creation error tested above. Several seconds are covered because the name depends on
        // when the close runs.
        for (int s = 0; s < 3; ++s)
            QVERIFY(QFile::link("/dev/full",
                                dir.path() + "/trasvold-" +
                                    QDateTime::currentDateTime().addSecs(s).toString("MMddHHmmss") + ".log"));
        Q_UNUSED(name);
        fMain->mLog->Lines->Add("Commit.");
        FApp->SetExeName(dir.path() + "/trasvold");
        MessageBoxScript script;
        script.Expect(kTitle, "Stream write error.", QMessageBox::Critical, MessageBoxScript::OkOnly,
                      QMessageBox::Ok);
        QVERIFY(!Close());
        QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
        // The failed write neither empties the log nor adds a line to it.
        QCOMPARE(fMain->mLog->Lines->Count(), 1);
    }

private:
    // The close handler runs for every route that closes the window; true when the close went through.
    bool Close() {
        // The event is delivered synchronously, so its accepted flag holds the handler's verdict
        // on return. It starts out accepted; a refusal has to be set by the handler.
        QCloseEvent e;
        QApplication::sendEvent(fMain, &e);
        return e.isAccepted();
    }

    std::unique_ptr<ProgramFolder> FFolder;
    std::unique_ptr<TApplication> FApp;
};

QTEST_MAIN(tst_RunLog)
#include "tst_RunLog.moc"

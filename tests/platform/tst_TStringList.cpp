/*
 * Checks a list of lines in three uses: joined into one text, searched as name=value pairs, and
 * saved to a file. ListOf builds the list, and Contents reads saved files back as raw bytes, so
 * line ends and cp1250 encoding are compared exactly. The failure tests use places where creating
 * or writing fails, and expect the exception's class name and message. The file-size limit applies
 * to a whole process, so that test forks a child and reads its verdict from the exit code.
 */
#include "platform/EFCreateError.h"
#include "platform/EWriteError.h"
#include "platform/TStringList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
TStringList ListOf(const QStringList& lines) {
    TStringList list;
    for (const QString& line : lines)
        list.Add(line);
    return list;
}

// The marker makes a missing file differ from an empty one, which an empty result would not.
QByteArray Contents(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
    return f.readAll();
}

// A check that fails here leaves only this helper: the test is marked as failed, but its caller
// carries on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}
} // namespace

class tst_TStringList : public QObject {
    Q_OBJECT

private slots:
    void init();
    void text_data();
    void text();
    void values_data();
    void values();
    void saveToFile_data();
    void saveToFile();
    void saveReplacesLongerFile();
    void saveCannotCreate_data();
    void saveCannotCreate();
    void saveToFullDevice();
    void saveStopsAtFileSizeLimit();

private:
    std::unique_ptr<QTemporaryDir> FDir;
};

void tst_TStringList::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void tst_TStringList::text_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QStringList{} << "";
    // Each line is ended, the last one too, so a list with one empty line differs from an empty
    // list.
    QTest::newRow("one empty line") << QStringList{""} << "\r\n";
    QTest::newRow("two lines") << QStringList{"a", "b"} << "a\r\nb\r\n";
    QTest::newRow("embedded breaks kept")
        << QStringList{"Error: x\ny", "Rolling back..."} << "Error: x\ny\r\nRolling back...\r\n";
}

void tst_TStringList::text() {
    QFETCH(QStringList, lines);
    QFETCH(QString, expected);
    QCOMPARE(ListOf(lines).Text(), expected);
}

void tst_TStringList::values_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // SERVER NAME occurs twice and the first is expected. A name without a value, an absent name
    // and a line without = give the same empty text, so Values cannot tell them apart.
    const QStringList params{"SERVER NAME=C:\\db.gdb", "USER NAME=SYSDBA",  "ODBC DSN=a=b;c=d", "PASSWORD=",
                             "no equals sign",         "SERVER NAME=second"};
    QTest::newRow("name with blank") << params << "SERVER NAME"
                                     << "C:\\db.gdb";
    QTest::newRow("letter case ignored") << params << "user name"
                                         << "SYSDBA";
    QTest::newRow("value holds =") << params << "ODBC DSN"
                                   << "a=b;c=d";
    QTest::newRow("empty value") << params << "PASSWORD"
                                 << "";
    QTest::newRow("missing") << params << "ROLE"
                             << "";
    QTest::newRow("line without =") << params << "no equals sign"
                                    << "";
    // The whole name up to the = must match; "SERVER" is only the start of one.
    QTest::newRow("prefix is no match") << params << "SERVER"
                                        << "";
}

void tst_TStringList::values() {
    QFETCH(QStringList, lines);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(ListOf(lines).Values(name), expected);
}

void tst_TStringList::saveToFile_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty list, empty file") << QStringList{} << QByteArray();
    QTest::newRow("two lines") << QStringList{"a", "b"} << QByteArray("a\r\nb\r\n");
    QTest::newRow("embedded LF kept as is")
        << QStringList{"Error: x\ny", "Rolling back..."} << QByteArray("Error: x\ny\r\nRolling back...\r\n");
    QTest::newRow("embedded CR LF kept as is") << QStringList{"x\r\ny"} << QByteArray("x\r\ny\r\n");
    // A hex escape takes in each hex digit that follows it. The d after F3 is such a digit, so it
    // is written as \x64 to keep the two bytes apart.
    QTest::newRow("Hungarian as cp1250")
        << QStringList{QString::fromUtf8("Módosítandó iktatószámok: ŐŰőű")}
        << QByteArray("M\xF3\x64os\xEDtand\xF3 iktat\xF3sz\xE1mok: \xD5\xDB\xF5\xFB\r\n");
    // The second character takes two UTF-16 units but must give one question mark, so the result
    // is two marks, not three.
    QTest::newRow("unencodable as ?") << QStringList{QString::fromUtf8("ж😀")} << QByteArray("??\r\n");
}

void tst_TStringList::saveToFile() {
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, expected);
    const QString path = FDir->filePath("trasvold-0103140509.log");
    ListOf(lines).SaveToFile(path);
    // An empty list must create its file as well.
    QVERIFY(QFile::exists(path));
    QCOMPARE(Contents(path), expected);
}

void tst_TStringList::saveReplacesLongerFile() {
    const QString path = FDir->filePath("trasvold-1231235959.log");
    // If the old file were not cut, the new 3 bytes would be followed by 9997 old ones. Saving an
    // empty list must then cut it to nothing.
    WriteFile(path, QByteArray(10000, 'x'));
    ListOf({"a"}).SaveToFile(path);
    QCOMPARE(Contents(path), QByteArray("a\r\n"));
    TStringList().SaveToFile(path);
    QCOMPARE(QFileInfo(path).size(), 0);
}

// The tests run as root, where a read-only folder does not stop writing: the places below fail for root too.
void tst_TStringList::saveCannotCreate_data() {
    // Each place comes with the errno that the system sets for it, from which the expected message
    // is built.
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("error");
    QTest::newRow("under a regular file") << "file/trasvold.log" << ENOTDIR;
    QTest::newRow("missing folder") << "missing/trasvold.log" << ENOENT;
    QTest::newRow("the name is a folder") << "folder" << EISDIR;
    QTest::newRow("proc") << "/proc/trasvold.log" << ENOENT;
}

void tst_TStringList::saveCannotCreate() {
    QFETCH(QString, place);
    QFETCH(int, error);
    WriteFile(FDir->filePath("file"), "old");
    QVERIFY(QDir(FDir->path()).mkdir("folder"));
    // Places that start with a slash are used as they stand; the others go into the temporary
    // folder.
    const QString path = place.startsWith(u'/') ? place : FDir->filePath(place);
    try {
        ListOf({"a", "b"}).SaveToFile(path);
        QFAIL("no exception");
    } catch (const EFCreateError& e) {
        // Asked through the base class, ClassName must still give the name of the class thrown.
        const Exception& base = e;
        QCOMPARE(base.ClassName(), QStringLiteral("EFCreateError"));
        // The description comes from the same C library function at run time, so the test does not
        // depend on its exact wording.
        const QString description = QString::fromLocal8Bit(strerror(error));
        QCOMPARE(e.Message, QStringLiteral("Cannot create file \"%1\". %2").arg(path, description));
        QVERIFY(!e.Message.endsWith(u'.'));
    }
    // The regular file used as a folder must come through the failed save unchanged.
    QCOMPARE(Contents(FDir->filePath("file")), QByteArray("old"));
}

// /dev/full takes the open but refuses every byte.
void tst_TStringList::saveToFullDevice() {
    try {
        ListOf({"a"}).SaveToFile("/dev/full");
        QFAIL("no exception");
    } catch (const EWriteError& e) {
        const Exception& base = e;
        QCOMPARE(base.ClassName(), QStringLiteral("EWriteError"));
        QCOMPARE(base.Message, QStringLiteral("Stream write error"));
    }
    // Nothing to write: nothing to fail.
    TStringList().SaveToFile("/dev/full");
}

// A file-size limit stops the write part-way: the platform raises, the process lives on, and the
// file keeps what was written.
void tst_TStringList::saveStopsAtFileSizeLimit() {
    const QString path = FDir->filePath("limited.log");
    // The limit and the signal handling belong to the process. Set here, they would also hit the
    // later tests and the test log.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        rlimit limit{10, 10};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
        // The child reports by exit code, as a QVERIFY would return into a second copy of the test
        // run. 10: limit not set; 11: nothing raised; 12: other message; 13: other exception; 14:
        // signal handling not restored; 0: as expected.
        int outcome = 11;
        try {
            // The line needs 102 bytes with its line end and only 10 fit. By default SIGXFSZ would
            // end the process at that point, so reaching the handler shows that the signal was
            // held off.
            ListOf({QString(100, u'x')}).SaveToFile(path);
        } catch (const EWriteError& e) {
            outcome = e.Message == QLatin1String("Stream write error") ? 0 : 12;
        } catch (...) {
            outcome = 13;
        }
        struct sigaction now {};
        // A null second argument only asks for the current handling. The word struct is needed
        // because a function has the same name.
        sigaction(SIGXFSZ, nullptr, &now);
        if (outcome == 0 && now.sa_handler != SIG_DFL) outcome = 14; // the signal's handling is restored
        // _exit skips the exit handlers and buffered output that the child inherited from the
        // parent.
        _exit(outcome);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // Checked before the exit code, which means something only if the child was not ended by a
    // signal.
    QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("child ended by signal %1").arg(WTERMSIG(status))));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(Contents(path), QByteArray(10, 'x'));
}

QTEST_GUILESS_MAIN(tst_TStringList)
#include "tst_TStringList.moc"

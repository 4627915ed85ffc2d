/*
 * Feeds small configuration files, byte by byte, to TIniFile and compares what ReadString and
 * ReadSectionValues return. The data functions supply the file bytes and names; the matching test
 * saves the bytes with Write into a temporary folder, builds a reader on that path and asks it.
 * Expected texts are written as Unicode while most files are in cp1250, so decoding is checked
 * along with parsing. The folder is shared state that init renews before each row, so no row sees
 * another row's file. The last tests go beyond small tables: a rewritten file, very long content
 * and random bytes.
 */
#include "platform/TIniFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// Bytes of a literal, NULs included.
template <size_t N> QByteArray Bytes(const char (&text)[N]) {
    // N counts the terminating zero that the compiler adds, so N - 1 drops just that one. A
    // literal such as "a\0b" has N = 4 and gives 3 bytes, where a constructor taking only the
    // pointer would stop at the first NUL and give 1.
    return QByteArray(text, N - 1);
}

// Handed to ReadString as the fallback. It differs from the values in the test files, so getting
// it back proves that the key was not found, as opposed to found and empty.
const QString kDefault = QStringLiteral("<default>");

// A configuration file as the registry application writes it.
const QByteArray kTypical = "[General]\r\n"
                            "ServerType=ODBC\r\n"
                            "DriverName=PostgreSQL Unicode\r\n"
                            "\r\n"
                            "[ODBC]\r\n"
                            "ODBC DSN=iktato\r\n"
                            "USER NAME=iktato\r\n"
                            "PASSWORD=\r\n"
                            "\r\n"
                            "[InterBase]\r\n"
                            "SERVER NAME=C:\\Iktat\xF3\\db.gdb\r\n";
} // namespace

// Qt Test pairs a slot with the slot of the same name ending in _data and runs it once for each
// row added there.
class tst_TIniFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void readString_data();
    void readString();
    void readSectionValues_data();
    void readSectionValues();
    void readSectionValuesEmptiesList_data();
    void readSectionValuesEmptiesList();
    void missingFile_data();
    void missingFile();
    void readsFileAtEachCall();
    void longValuesAndManyKeys();
    void garbageNeverCrashes_data();
    void garbageNeverCrashes();

private:
    // The default name lets repeated calls within one test overwrite the same file, which
    // readsFileAtEachCall relies on.
    QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("nemor.ini"));
    // Owns the folder: replacing the pointer deletes the former folder with its contents.
    std::unique_ptr<QTemporaryDir> FDir;
};

// Runs before each data row, not just once per test function. A failed check here makes Qt Test
// skip the row's body, so the tests can use FDir without looking at it again.
void tst_TIniFile::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

QString tst_TIniFile::Write(const QByteArray& bytes, const QString& name) {
    const QString path = FDir->filePath(name);
    QFile f(path);
    // Truncate matters when a shorter text replaces a longer one. The check cannot be a QVERIFY,
    // which leaves with a plain return and so fits only void functions; qFatal ends the program
    // instead.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    // The local QFile closes on return and flushes its buffer, so the caller finds the whole
    // content under this path.
    return path;
}

// Three outcomes are kept apart: a text for a value found, an empty string for a key that is there
// without a value, and kDefault for a key that does not count as present.
void tst_TIniFile::readString_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("typical") << kTypical << "General"
                             << "ServerType"
                             << "ODBC";
    QTest::newRow("names in any letter case") << kTypical << "gENERAL"
                                              << "SERVERTYPE"
                                              << "ODBC";
    // Byte F3 is ó and C9 is É in cp1250, while the request says Ó and é. Comparing without case
    // must therefore work on decoded letters; folding A to Z alone would miss both names.
    QTest::newRow("accented name in any letter case")
        << QByteArray("[Iktat\xF3]\r\n\xC9V=1\r\n") << QString::fromUtf8("IKTATÓ") << QString::fromUtf8("év")
        << "1";
    QTest::newRow("cp1250 value") << kTypical << "InterBase"
                                  << "SERVER NAME" << QString::fromUtf8("C:\\Iktató\\db.gdb");
    QTest::newRow("missing key") << kTypical << "General"
                                 << "Nothing" << kDefault;
    QTest::newRow("missing section") << kTypical << "Oracle"
                                     << "SERVER NAME" << kDefault;
    // A key with nothing after the = still counts as found, so the fallback must not replace its
    // empty value.
    QTest::newRow("present but empty") << QByteArray("[General]\r\nServerType=\r\n") << "General"
                                       << "ServerType"
                                       << "";
    QTest::newRow("present, only blanks") << QByteArray("[General]\r\nServerType=   \t\r\n") << "General"
                                          << "ServerType"
                                          << "";
    QTest::newRow("blanks around name, = and value")
        << QByteArray("[InterBase]\r\n  SERVER NAME \t=  C:\\db.gdb  \r\n") << "InterBase"
        << "SERVER NAME"
        << "C:\\db.gdb";
    QTest::newRow("blanks inside the brackets")
        << QByteArray("[ General ]\r\nServerType=Oracle\r\n") << "General"
        << "ServerType"
        << "Oracle";
    QTest::newRow("blanks around the section line")
        << QByteArray("   [General]  \r\nServerType=Oracle\r\n") << "General"
        << "ServerType"
        << "Oracle";
    QTest::newRow("text after the bracket")
        << QByteArray("[General] ; main\r\nServerType=Oracle\r\n") << "General"
        << "ServerType"
        << "Oracle";
    // Trimming touches only the ends of a name: two blanks inside do not match one.
    QTest::newRow("inner blanks of a name matter")
        << QByteArray("[InterBase]\r\nSERVER  NAME=x\r\n") << "InterBase"
        << "SERVER NAME" << kDefault;
    // Blanks are trimmed outside the quotes before the quotes go, so those inside survive: the
    // value keeps one blank on each side of "a b".
    QTest::newRow("double quotes") << QByteArray("[G]\r\nk=\" a b \"\r\n") << "G"
                                   << "k"
                                   << " a b ";
    QTest::newRow("single quotes") << QByteArray("[G]\r\nk='a b'\r\n") << "G"
                                   << "k"
                                   << "a b";
    QTest::newRow("empty quotes") << QByteArray("[G]\r\nk=\"\"\r\n") << "G"
                                  << "k"
                                  << "";
    QTest::newRow("mismatched quotes stay") << QByteArray("[G]\r\nk=\"a'\r\n") << "G"
                                            << "k"
                                            << "\"a'";
    // A single quote is both the first and the last character of the value. Comparing the two ends
    // without asking for at least two characters would wrongly strip it.
    QTest::newRow("lone quote stays") << QByteArray("[G]\r\nk=\"\r\n") << "G"
                                      << "k"
                                      << "\"";
    QTest::newRow("inner quotes stay") << QByteArray("[G]\r\nk=a \"b\" c\r\n") << "G"
                                       << "k"
                                       << "a \"b\" c";
    // One pair is removed, once: two quotes on each side leave one on each side.
    QTest::newRow("only the outer pair goes") << QByteArray("[G]\r\nk=\"\"a\"\"\r\n") << "G"
                                              << "k"
                                              << "\"a\"";
    QTest::newRow("comment line") << QByteArray("[General]\r\n;ServerType=ODBC\r\n") << "General"
                                  << "ServerType" << kDefault;
    QTest::newRow("indented comment line") << QByteArray("[General]\r\n  ; ServerType=ODBC\r\n") << "General"
                                           << "ServerType" << kDefault;
    // A semicolon opens a comment only as the first character of a line that is not blank; after a
    // value it belongs to the value.
    QTest::newRow("no comment after a value")
        << QByteArray("[General]\r\nServerType=ODBC ; old\r\n") << "General"
        << "ServerType"
        << "ODBC ; old";
    QTest::newRow("hash is no comment") << QByteArray("[General]\r\n#ServerType=ODBC\r\n") << "General"
                                        << "#ServerType"
                                        << "ODBC";
    QTest::newRow("line without =") << QByteArray("[General]\r\nServerType\r\n") << "General"
                                    << "ServerType" << kDefault;
    // The first = on the line divides name from value, and later ones are part of the value, with
    // the blanks around them.
    QTest::newRow("value holds =") << QByteArray("[ODBC]\r\nODBC DSN=a=b;c = d\r\n") << "ODBC"
                                   << "ODBC DSN"
                                   << "a=b;c = d";
    QTest::newRow("repeated key, first wins")
        << QByteArray("[General]\r\nServerType=MSSQL\r\nservertype=ODBC\r\n") << "General"
        << "ServerType"
        << "MSSQL";
    QTest::newRow("repeated section, first wins")
        << QByteArray(
               "[General]\r\nServerType=MSSQL\r\n[Other]\r\n[GENERAL]\r\nServerType=ODBC\r\nDriverName=x\r\n")
        << "General"
        << "ServerType"
        << "MSSQL";
    // Shows that the second block is skipped, not merged: a merging reader would still pass the
    // row above, since MSSQL comes first there, but would return x here.
    QTest::newRow("repeated section adds no keys")
        << QByteArray("[General]\r\nServerType=MSSQL\r\n[Other]\r\n[GENERAL]\r\nDriverName=x\r\n")
        << "General"
        << "DriverName" << kDefault;
    QTest::newRow("key of the next section") << kTypical << "General"
                                             << "ODBC DSN" << kDefault;
    QTest::newRow("key before any section") << QByteArray("ServerType=ODBC\r\n[General]\r\n") << "General"
                                            << "ServerType" << kDefault;
    // The broken line neither opens a section nor closes the current one, so ServerType still
    // belongs to General.
    QTest::newRow("bracket line without ] opens nothing")
        << QByteArray("[General]\r\n[Oracle\r\nServerType=ODBC\r\n") << "General"
        << "ServerType"
        << "ODBC";
    QTest::newRow("LF line ends") << QByteArray("[General]\nServerType=ODBC\nDriverName=x\n") << "General"
                                  << "ServerType"
                                  << "ODBC";
    QTest::newRow("CR line ends") << QByteArray("[General]\rServerType=ODBC\rDriverName=x\r") << "General"
                                  << "ServerType"
                                  << "ODBC";
    QTest::newRow("no trailing line end") << QByteArray("[General]\r\nServerType=ODBC") << "General"
                                          << "ServerType"
                                          << "ODBC";
    QTest::newRow("Ctrl-Z at the end") << QByteArray("[General]\r\nServerType=ODBC\r\n\x1A") << "General"
                                       << "ServerType"
                                       << "ODBC";
    // The line is divided at the = first and each half is then cut at its NUL: "Server\0Type"
    // gives Server and "ODBC\0junk" gives ODBC. Cutting the whole line at the first NUL would lose
    // the =.
    QTest::newRow("NUL ends the name and the value")
        << Bytes("[General]\r\nServer\0Type=ODBC\0junk\r\n") << "General"
        << "Server"
        << "ODBC";
    // With the mark in front, C3 B3 is one letter, ó. Read as cp1250 the same bytes would give
    // two.
    QTest::newRow("UTF-8 with byte-order mark")
        << QByteArray("\xEF\xBB\xBF[InterBase]\r\nSERVER NAME=C:\\Iktat\xC3\xB3\\db.gdb\r\n") << "InterBase"
        << "SERVER NAME" << QString::fromUtf8("C:\\Iktató\\db.gdb");
    // Low byte first: 51 01 is U+0151. The \0 written last in the literal is the high byte of the
    // line feed; Bytes drops only the compiler's own zero after it.
    QTest::newRow("UTF-16 with byte-order mark")
        << Bytes("\xFF\xFE[\0G\0]\0\r\0\n\0k\0=\0\x51\x01\r\0\n\0") << "G"
        << "k" << QString::fromUtf8("ő");
}

void tst_TIniFile::readString() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const TIniFile ini(Write(file));
    QCOMPARE(ini.ReadString(section, key, kDefault), expected);
}

// Expected lists hold name=value texts in file order, with names spelled as in the file and not as
// in the request.
void tst_TIniFile::readSectionValues_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("file order, names as written, empty value ends in =")
        << kTypical << "odbc" << QStringList{"ODBC DSN=iktato", "USER NAME=iktato", "PASSWORD="};
    QTest::newRow("cp1250") << kTypical << "InterBase"
                            << QStringList{QString::fromUtf8("SERVER NAME=C:\\Iktató\\db.gdb")};
    QTest::newRow("missing section") << kTypical << "Oracle" << QStringList{};
    QTest::newRow("section without keys")
        << QByteArray("[Oracle]\r\n; none\r\n[General]\r\nA=1\r\n") << "Oracle" << QStringList{};
    QTest::newRow("trimmed and unquoted")
        << QByteArray("[Oracle]\r\n  USER NAME = \"scott\" \r\n\tPASSWORD\t=\t'a b'\r\n") << "Oracle"
        << QStringList{"USER NAME=scott", "PASSWORD=a b"};
    // "=orphan" does contain an =, but its name is empty, so it is left out like the line without
    // one.
    QTest::newRow("comments, blank lines and lines without = left out")
        << QByteArray("[Oracle]\r\n;c=1\r\n\r\nnoise\r\nA=1\r\n=orphan\r\nB=2\r\n") << "Oracle"
        << QStringList{"A=1", "B=2"};
    // The names are listed line by line, but each value is looked up by name, where the first
    // match wins. The third line, uid=second, therefore comes out as uid=first.
    QTest::newRow("repeated key: each line, first value")
        << QByteArray("[ODBC]\r\nUID=first\r\nPWD=p\r\nuid=second\r\n") << "ODBC"
        << QStringList{"UID=first", "PWD=p", "uid=first"};
    QTest::newRow("repeated section: only the first")
        << QByteArray("[ODBC]\r\nA=1\r\n[General]\r\nX=0\r\n[odbc]\r\nB=2\r\n") << "ODBC"
        << QStringList{"A=1"};
    QTest::newRow("last section, no trailing line end")
        << QByteArray("[General]\nX=0\n[ODBC]\nA=1\nB=") << "ODBC" << QStringList{"A=1", "B="};
}

void tst_TIniFile::readSectionValues() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QStringList, expected);
    const TIniFile ini(Write(file));
    TStringList lines;
    ini.ReadSectionValues(section, lines);
    QCOMPARE(lines.Lines(), expected);
}

// The rows cover a section that refills the list and two cases that leave nothing to add, where
// stale lines would be easiest to overlook.
void tst_TIniFile::readSectionValuesEmptiesList_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("section present") << "InterBase" << QStringList{"SERVER NAME=x"};
    QTest::newRow("section missing") << "Oracle" << QStringList{};
    QTest::newRow("section empty") << "Empty" << QStringList{};
}

void tst_TIniFile::readSectionValuesEmptiesList() {
    QFETCH(QString, section);
    QFETCH(QStringList, expected);
    const TIniFile ini(Write("[InterBase]\r\nSERVER NAME=x\r\n[Empty]\r\n"));
    TStringList lines;
    // One old line shares its name with a key in the file and the other does not, so neither
    // updating by name nor appending would give the expected list.
    lines.Add("SERVER NAME=old");
    lines.Add("PASSWORD=old");
    ini.ReadSectionValues(section, lines);
    QCOMPARE(lines.Lines(), expected);
}

void tst_TIniFile::missingFile_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("no such file") << "nemor.ini";
    QTest::newRow("a folder of that name") << "folder.ini";
    QTest::newRow("under a missing folder") << "missing/nemor.ini";
    // Stands for a reader built on an empty string, which the test below passes on without the
    // folder.
    QTest::newRow("empty name") << "";
}

void tst_TIniFile::missingFile() {
    QFETCH(QString, name);
    QVERIFY(QDir(FDir->path()).mkdir("folder.ini"));
    // filePath with an empty name would return the folder's own path, which is a different case,
    // so the empty string is passed directly.
    const TIniFile ini(name.isEmpty() ? QString() : FDir->filePath(name));
    // A file that cannot be opened acts like one without the key: the caller's fallback comes back
    // and nothing is raised.
    QCOMPARE(ini.ReadString("General", "ServerType", "InterBase"), QStringLiteral("InterBase"));
    TStringList lines;
    lines.Add("old=1");
    ini.ReadSectionValues("InterBase", lines);
    QCOMPARE(lines.Count(), 0);
}

// Creating the object reads nothing; each read sees the file as it is then.
void tst_TIniFile::readsFileAtEachCall() {
    const TIniFile ini(FDir->filePath("nemor.ini"));
    // No file exists yet, so the first read falls back. The same object must then pick up both
    // later writes, which rules out keeping content or a failed open between calls.
    QCOMPARE(ini.ReadString("General", "ServerType", kDefault), kDefault);
    Write("[General]\r\nServerType=ODBC\r\n");
    QCOMPARE(ini.ReadString("General", "ServerType", kDefault), QStringLiteral("ODBC"));
    Write("[General]\r\nServerType=MSSQL\r\n");
    QCOMPARE(ini.ReadString("General", "ServerType", kDefault), QStringLiteral("MSSQL"));
}

// The Windows reader takes values up to 2047 characters and 16 KB of key names per section: more works here.
void tst_TIniFile::longValuesAndManyKeys() {
    QByteArray bytes(5000, 'a');
    // The repeating alphabet makes a lost or shifted piece show up, which 5000 equal letters would
    // hide apart from the length.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    bytes[2046] = '\xF5'; // an 8-bit letter at the old limit
    // Latin-1 maps the letters a to z unchanged but reads F5 as õ, while cp1250 has ő there.
    // Position 2046, the 2047th character, is therefore set by hand to U+0151 afterwards.
    QString value = QString::fromLatin1(bytes);
    value[2046] = QChar(0x0151);
    QByteArray file = "[ODBC]\r\nLONG=" + bytes + "\r\n";
    QStringList expected{"LONG=" + value};
    // Each name has 21 characters, 17 of text and 4 zero-padded digits, so 2000 of them make 42000
    // characters of names, well past 16 KB.
    for (int i = 0; i < 2000; ++i) {
        const QString name = QStringLiteral("PARAMETER NUMBER %1").arg(i, 4, 10, QLatin1Char('0'));
        file += name.toLatin1() + "=" + QByteArray::number(i) + "\r\n";
        expected.append(name + "=" + QString::number(i));
    }
    const TIniFile ini(Write(file));
    QCOMPARE(ini.ReadString("ODBC", "LONG", kDefault), value);
    // The last key shows that the lookup reaches the end of the section, beyond the long value and
    // the other names.
    QCOMPARE(ini.ReadString("ODBC", "PARAMETER NUMBER 1999", kDefault), QStringLiteral("1999"));
    TStringList lines;
    ini.ReadSectionValues("ODBC", lines);
    QCOMPARE(lines.Lines(), expected);
}

void tst_TIniFile::garbageNeverCrashes_data() {
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("size");
    // Fixed seeds give the same bytes on each run, so a failing row can be repeated. Four seeds
    // and three sizes make 12 rows.
    for (quint32 seed : {1u, 2u, 3u, 4u})
        for (int size : {1, 100, 10000})
            QTest::addRow("seed %u, %d bytes", seed, size) << seed << size;
}

// Random bytes, NULs, stray brackets, quotes and line ends; a good section after them is still found.
void tst_TIniFile::garbageNeverCrashes() {
    QFETCH(quint32, seed);
    QFETCH(int, size);
    QRandomGenerator random(seed);
    static const char kAlphabet[] = {'\0', '\r', '\n', '[',  ']',    '=', ';',
                                     '"',  '\'', ' ',  '\t', '\x1A', 'a', 'G'};
    QByteArray garbage(size, '\0');
    // Half of the bytes are drawn evenly from 0 to 255, half from the characters that matter to
    // the parser. With even bytes alone, a given one such as [ would turn up once in 256 on
    // average.
    for (char& c : garbage)
        c = random.bounded(2) ? static_cast<char>(random.bounded(256))
                              : kAlphabet[random.bounded(static_cast<int>(sizeof kAlphabet))];
    // The same garbage is read as plain bytes, as UTF-8 and as UTF-16, so each way of decoding
    // meets broken input.
    for (const QByteArray& start : {QByteArray(), QByteArray("\xEF\xBB\xBF"), QByteArray("\xFF\xFE")}) {
        // The line feed before [Probe] ends whatever line the garbage left open, so the bracket
        // starts a line of its own.
        const TIniFile ini(Write(start + garbage + "\n[Probe]\nkey=found\n"));
        TStringList lines;
        ini.ReadSectionValues("General", lines);
        // An empty section name is asked for too, since the garbage may contain a bare pair of
        // brackets. These results are not compared: coming back at all is the test.
        ini.ReadSectionValues("", lines);
        ini.ReadString("General", "ServerType", kDefault);
        // Compared only without a mark: after the UTF-16 mark the bytes of [Probe] are taken in
        // pairs and no longer spell that name. Finding the value also shows that a NUL or 1A
        // earlier in the file does not end the reading.
        if (start.isEmpty()) QCOMPARE(ini.ReadString("Probe", "key", kDefault), QStringLiteral("found"));
    }
}

QTEST_GUILESS_MAIN(tst_TIniFile)
#include "tst_TIniFile.moc"

/*
 * Checks the Windows-1250 conversion in both directions. Fixed letter pairs and a round trip of
 * all 256 byte values test it on its own, a comparison with Qt's codec tests it against a second
 * implementation, and a table of texts pins down what becomes "?". The _data methods supply the
 * rows that QFETCH reads in the test of the same name.
 */
#include "platform/CodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

// Bytes 0x80..0xFF that Windows-1250 leaves undefined.
static bool Undefined(int byte) {
    return byte == 0x81 || byte == 0x83 || byte == 0x88 || byte == 0x90 || byte == 0x98;
}

class tst_CodePage : public QObject {
    Q_OBJECT

private slots:
    void hungarianLetters_data();
    void hungarianLetters();
    void everyByteRoundTrips();
    void matchesIcu();
    void unencodable_data();
    void unencodable();
};

void tst_CodePage::hungarianLetters_data() {
    QTest::addColumn<QString>("letter");
    QTest::addColumn<int>("byte");
    // The double-acute letters tell this code page from Latin-1, where 0xF5 and 0xFB are õ and û
    // instead of ő and ű.
    const struct {
        const char* utf8;
        int byte;
    } letters[] = {{"á", 0xE1}, {"é", 0xE9}, {"í", 0xED}, {"ó", 0xF3}, {"ö", 0xF6}, {"ő", 0xF5},
                   {"ú", 0xFA}, {"ü", 0xFC}, {"ű", 0xFB}, {"Á", 0xC1}, {"É", 0xC9}, {"Í", 0xCD},
                   {"Ó", 0xD3}, {"Ö", 0xD6}, {"Ő", 0xD5}, {"Ú", 0xDA}, {"Ü", 0xDC}, {"Ű", 0xDB}};
    for (const auto& l : letters)
        QTest::newRow(l.utf8) << QString::fromUtf8(l.utf8) << l.byte;
}

void tst_CodePage::hungarianLetters() {
    QFETCH(QString, letter);
    QFETCH(int, byte);
    const QByteArray expected(1, static_cast<char>(byte));
    QCOMPARE(CodePage::ToCp1250(letter), expected);
    QCOMPARE(CodePage::FromCp1250(expected), letter);
}

// Texts from the server and the file pass through as they arrived: every byte comes back as itself.
void tst_CodePage::everyByteRoundTrips() {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = CodePage::FromCp1250(all);
    // One UTF-16 unit per byte; the loop below relies on it when it uses the byte value as an
    // index into the text.
    QCOMPARE(text.size(), 256);
    QCOMPARE(CodePage::ToCp1250(text), all);
    for (int b = 0x80; b < 0x100; ++b) {
        const QChar c = text.at(b);
        const QString why = QStringLiteral("byte %1 read as U+%2").arg(b, 2, 16).arg(c.unicode(), 4, 16);
        // An undefined byte keeps its own number, so 0x81 reads as U+0081 and can be written back.
        // A defined one must give a character from U+00A0 up, as 0x80 gives U+20AC.
        if (Undefined(b))
            QVERIFY2(c.unicode() == b, qPrintable(why));
        else
            QVERIFY2(c.unicode() >= 0xA0 && c != QChar::ReplacementCharacter, qPrintable(why));
    }
}

void tst_CodePage::matchesIcu() {
    QStringDecoder decoder("windows-1250");
    QStringEncoder encoder("windows-1250");
    if (!decoder.isValid() || !encoder.isValid()) QSKIP("this Qt has no ICU codec for windows-1250");
    // The undefined bytes are compared too, so both codecs must agree on them as well.
    for (int b = 0x80; b < 0x100; ++b) {
        const QByteArray byte(1, static_cast<char>(b));
        const QString icu = decoder.decode(byte);
        QVERIFY(!decoder.hasError());
        const QString ours = CodePage::FromCp1250(byte);
        QVERIFY2(ours == icu, qPrintable(QStringLiteral("byte %1: ours U+%2, ICU U+%3")
                                             .arg(b, 2, 16)
                                             .arg(ours.at(0).unicode(), 4, 16)
                                             .arg(icu.isEmpty() ? 0 : icu.at(0).unicode(), 4, 16)));
        QCOMPARE(CodePage::ToCp1250(icu), encoder.encode(icu));
    }
}

void tst_CodePage::unencodable_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("euro is in it") << QString::fromUtf8("€") << QByteArray("\x80");
    QTest::newRow("double acute is in it") << QString::fromUtf8("ő") << QByteArray("\xF5");
    QTest::newRow("cyrillic") << QString::fromUtf8("ж") << QByteArray("?");
    QTest::newRow("chinese") << QString::fromUtf8("中文") << QByteArray("??");
    // The emoji is two UTF-16 units, a surrogate pair, yet must give one "?". A lone surrogate,
    // tested below, also gives one.
    QTest::newRow("emoji is one character") << QString::fromUtf8("a😀b") << QByteArray("a?b");
    QTest::newRow("two emoji") << QString::fromUtf8("😀😀") << QByteArray("??");
    QTest::newRow("lone high surrogate") << (QString("x") + QChar(0xD83D) + "y") << QByteArray("x?y");
    QTest::newRow("lone low surrogate") << (QString("x") + QChar(0xDE00)) << QByteArray("x?");
    // The pair is not composed into ö (0xF6): the o stays and the mark alone is replaced.
    QTest::newRow("combining mark") << QString::fromUtf8("o\u0308") << QByteArray("o?");
    // Byte 0x80 belongs to the euro sign, so U+0080 has no byte, unlike U+0081, which the round
    // trip maps to 0x81.
    QTest::newRow("C1 control without byte") << QString(QChar(0x0080)) << QByteArray("?");
    QTest::newRow("latin-1 letter outside") << QString::fromUtf8("ñ") << QByteArray("?");
    QTest::newRow("mixed") << QString::fromUtf8("Hibás: жő€") << QByteArray("Hib\xE1s: ?\xF5\x80");
}

void tst_CodePage::unencodable() {
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(CodePage::ToCp1250(text), expected);
}

// The conversion needs no window, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_CodePage)
#include "tst_CodePage.moc"

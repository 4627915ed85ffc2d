/*
 * Checks the text, number, date and file helpers of SysUtils against fixed expectations. Most
 * tests come in pairs: a function ending in _data fills a table, and the function of the same name
 * without that ending runs once per row. Refused input has tables of its own, whose check
 * functions expect an EConvertError with an exact message. The file test works on real entries in
 * a temporary folder that is removed when the test ends.
 */
#include "platform/EConvertError.h"
#include "platform/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

class tst_SysUtils : public QObject {
    Q_OBJECT

private slots:
    void strToInt_data();
    void strToInt();
    void strToIntRejects_data();
    void strToIntRejects();
    void yearKeepsLow16Bits_data();
    void yearKeepsLow16Bits();
    void upperCase_data();
    void upperCase();
    void pos_data();
    void pos();
    void format_data();
    void format();
    void formatDateTime_data();
    void formatDateTime();
    void encodeDate();
    void encodeDateRejects_data();
    void encodeDateRejects();
    void extractFilePath_data();
    void extractFilePath();
    void fileExists();
};

void tst_SysUtils::strToInt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("year") << "2026" << 2026;
    QTest::newRow("leading blanks") << "  2026" << 2026;
    QTest::newRow("plus") << "+5" << 5;
    QTest::newRow("minus") << "-1" << -1;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("beyond 16 bits") << "70000" << 70000;
    QTest::newRow("dollar hex") << "$7EA" << 2026;
    QTest::newRow("dollar hex small letters") << "$7ea" << 2026;
    QTest::newRow("x hex") << "x7EA" << 2026;
    QTest::newRow("0x hex") << "0x7EA" << 2026;
    QTest::newRow("0X hex mixed case") << "0X7ea" << 2026;
    // The sign applies to hexadecimal digits too: $10 is 16, so the result is -16.
    QTest::newRow("blanks then sign then hex") << "  -$10" << -16;
    // Eight hexadecimal digits are read as a 32-bit pattern, not as a magnitude. With all bits set
    // the result is -1, while the same number in decimal, 4294967295, would be out of range.
    QTest::newRow("hex all bits") << "$FFFFFFFF" << -1;
    QTest::newRow("hex top bit") << "$80000000" << INT_MIN;
    QTest::newRow("hex largest positive") << "$7FFFFFFF" << INT_MAX;
    // The magnitude 2147483648 does not fit a positive int, so the range can be judged only
    // together with the sign. Without the minus the same digits are refused, as the table of
    // rejects shows.
    QTest::newRow("smallest") << "-2147483648" << INT_MIN;
    QTest::newRow("largest") << "2147483647" << INT_MAX;
    // The value decides, not the length: 18 digits are accepted because the leading zeros add
    // nothing.
    QTest::newRow("many leading zeros") << "000000000000002026" << 2026;
}

void tst_SysUtils::strToInt() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(StrToInt(text), expected);
}

void tst_SysUtils::strToIntRejects_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("one blank") << " ";
    QTest::newRow("letter after digits") << "12a";
    QTest::newRow("decimal point") << "1.5";
    QTest::newRow("trailing blank") << "2026 ";
    QTest::newRow("just above largest") << "2147483648";
    QTest::newRow("just below smallest") << "-2147483649";
    QTest::newRow("far beyond range") << "99999999999999999999";
    // Nine digits, one bit more than the 32-bit pattern holds. It must be refused rather than cut
    // down to 0.
    QTest::newRow("hex beyond 32 bits") << "$100000000";
    QTest::newRow("dollar alone") << "$";
    QTest::newRow("0x alone") << "0x";
    QTest::newRow("x alone") << "x";
    QTest::newRow("two signs") << "--1";
    QTest::newRow("sign alone") << "-";
    QTest::newRow("blank after sign") << "- 5";
    QTest::newRow("exponent") << "1e3";
    QTest::newRow("hex digit without prefix") << "7EA";
    QTest::newRow("bad hex digit") << "$7EG";
    // Only the space counts as a leading blank. Trimming with QString::trimmed would drop the tab
    // and accept this text.
    QTest::newRow("tab is no blank") << "\t5";
    // Unicode classes this character as a digit, so a test with QChar::isDigit would let it
    // through. Only 0 to 9 in ASCII count.
    QTest::newRow("full-width digit") << QString::fromUtf8("\xEF\xBC\x95");
}

void tst_SysUtils::strToIntRejects() {
    QFETCH(QString, text);
    try {
        StrToInt(text);
        // Reached only if StrToInt returns normally. QFAIL records the failure, so a row that is
        // wrongly accepted cannot pass unnoticed.
        QFAIL("no exception");
    } catch (const EConvertError& e) {
        // Reading through the base class shows that ClassName still gives the name of the class
        // thrown, and that the message is there for handlers that know only Exception.
        const Exception& base = e;
        QCOMPARE(base.ClassName(), QStringLiteral("EConvertError"));
        QCOMPARE(base.Message, QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

// The year argument keeps only the low 16 bits of the integer.
void tst_SysUtils::yearKeepsLow16Bits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("year");
    QTest::newRow("ordinary") << "2026" << 2026;
    // 70000 - 65536 = 4464: the cast to 16 bits drops everything above bit 15.
    QTest::newRow("wraps") << "70000" << 4464;
    // -1 has all bits set, so its low 16 bits read as 65535. EncodeDate refuses that year further
    // down.
    QTest::newRow("minus one") << "-1" << 65535;
    QTest::newRow("hex top bit") << "$80000000" << 0;
}

void tst_SysUtils::yearKeepsLow16Bits() {
    QFETCH(QString, text);
    QFETCH(int, year);
    QCOMPARE(static_cast<int>(static_cast<uint16_t>(StrToInt(text))), year);
}

void tst_SysUtils::upperCase_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ascii") << "odbc"
                           << "ODBC";
    QTest::newRow("mixed, blanks kept") << " Sql Server "
                                        << " SQL SERVER ";
    // Only a to z change. QString::toUpper would also raise the accented letters and fail this
    // row.
    QTest::newRow("accented letters stay")
        << QString::fromUtf8("árvíztűrő tükörfúrógép") << QString::fromUtf8("áRVíZTűRő TüKöRFúRóGéP");
    QTest::newRow("digits and signs") << "interbase6-x_{}"
                                      << "INTERBASE6-X_{}";
    // Full Unicode upper case would turn the sharp s into "SS" and make the text longer.
    QTest::newRow("sharp s stays") << QString::fromUtf8("straße") << QString::fromUtf8("STRAßE");
    QTest::newRow("empty") << ""
                           << "";
}

void tst_SysUtils::upperCase() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(UpperCase(text), expected);
}

void tst_SysUtils::pos_data() {
    QTest::addColumn<QString>("sub");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("at start") << "SQL SERVER"
                              << "SQL SERVER NATIVE CLIENT" << 1;
    QTest::newRow("inside") << "POSTGRE"
                            << "POSTGRESQL UNICODE" << 1;
    // Positions count from 1 and the first match wins: "MY " takes positions 1 to 3, so ORACLE
    // starts at 4, and the second ORACLE plays no part.
    QTest::newRow("later") << "ORACLE"
                           << "MY ORACLE DRIVER ORACLE" << 4;
    QTest::newRow("missing") << "SQL SERVER"
                             << "MSSQL" << 0;
    QTest::newRow("case matters") << "oracle"
                                  << "ORACLE" << 0;
    QTest::newRow("longer than text") << "ORACLEX"
                                      << "ORACLE" << 0;
    // An empty search text counts as not found. QString::indexOf gives 0 here, so simply adding 1
    // to its result would wrongly yield 1.
    QTest::newRow("empty sub") << ""
                               << "ORACLE" << 0;
    QTest::newRow("both empty") << ""
                                << "" << 0;
}

void tst_SysUtils::pos() {
    QFETCH(QString, sub);
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(Pos(sub, text), expected);
}

void tst_SysUtils::format_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("negative") << "UPDATE t SET a = %d WHERE id = %d" << QVariantList{-5, 12}
                              << "UPDATE t SET a = -5 WHERE id = 12";
    QTest::newRow("smallest int") << "%d" << QVariantList{INT_MIN} << "-2147483648";
    // The argument is an unsigned 16-bit value and must keep its sign on the way through QVariant:
    // 65535, not -1.
    QTest::newRow("unsigned year") << "%d" << QVariantList{QVariant::fromValue<uint16_t>(65535)} << "65535";
    // Inserted text is not scanned again, so the %d inside the argument stays as it is and asks
    // for no further argument.
    QTest::newRow("text unchanged") << "[%s]" << QVariantList{QString::fromUtf8("a%d ő")}
                                    << QString::fromUtf8("[a%d ő]");
    QTest::newRow("percent") << "100%% %d%%" << QVariantList{7} << "100% 7%";
    QTest::newRow("mixed") << "%s/%d" << QVariantList{QStringLiteral("2026"), 3} << "2026/3";
}

void tst_SysUtils::format() {
    QFETCH(QString, format);
    QFETCH(QVariantList, args);
    QFETCH(QString, expected);
    QString out;
    // The arguments are passed as a braced list, whose length is fixed when the code is compiled,
    // so each count needs its own call. A row with another count fails instead of being skipped.
    switch (args.size()) {
    case 1:
        out = Format(format, {args[0]});
        break;
    case 2:
        out = Format(format, {args[0], args[1]});
        break;
    default:
        QFAIL("table holds one or two arguments");
    }
    QCOMPARE(out, expected);
}

void tst_SysUtils::formatDateTime_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    // In this pattern mm is the month and nn the minutes. Each part is padded to two digits: 01,
    // 03, 14, 05, 09.
    QTest::newRow("log stamp, leading zeros") << QDateTime(QDate(2026, 1, 3), QTime(14, 5, 9)) << "mmddhhnnss"
                                              << "0103140509";
    QTest::newRow("log stamp, no year") << QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)) << "mmddhhnnss"
                                        << "1231235959";
    QTest::newRow("midnight") << QDateTime(QDate(2026, 7, 4), QTime(0, 0, 0)) << "mmddhhnnss"
                              << "0704000000";
    QTest::newRow("other characters copied")
        << QDateTime(QDate(2026, 1, 3), QTime(14, 5, 9)) << "yyyy-mm-dd hh:nn:ss"
        << "2026-01-03 14:05:09";
}

void tst_SysUtils::formatDateTime() {
    QFETCH(QDateTime, when);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(FormatDateTime(pattern, when), expected);
}

void tst_SysUtils::encodeDate() {
    const QDateTime d = EncodeDate(2026, 1, 1);
    QCOMPARE(d.date(), QDate(2026, 1, 1));
    QCOMPARE(d.time(), QTime(0, 0));
    // The date and time checks above would also pass for a UTC value, so the time spec is compared
    // separately.
    QCOMPARE(d.timeSpec(), Qt::LocalTime);
    QCOMPARE(EncodeDate(2024, 2, 29).date(), QDate(2024, 2, 29));
}

void tst_SysUtils::encodeDateRejects_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::newRow("year 0") << 0 << 1 << 1;
    // This is the year that the text "-1" turns into after the cut to 16 bits, so such input ends
    // in an exception here rather than in a date.
    QTest::newRow("year 65535") << 65535 << 1 << 1;
    QTest::newRow("no leap day") << 2026 << 2 << 29;
    QTest::newRow("month 13") << 2026 << 13 << 1;
}

void tst_SysUtils::encodeDateRejects() {
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    try {
        EncodeDate(year, month, day);
        QFAIL("no exception");
    } catch (const EConvertError& e) {
        QCOMPARE(e.Message, QStringLiteral("Invalid argument to date encode"));
    }
}

void tst_SysUtils::extractFilePath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("program") << "/opt/nemor/trasvold"
                             << "/opt/nemor/";
    QTest::newRow("blanks and accents")
        << QString::fromUtf8("/srv/Iktató rendszer/trasvold") << QString::fromUtf8("/srv/Iktató rendszer/");
    // The cut comes after the last separator, which is kept, so a path that already ends in one
    // comes back unchanged.
    QTest::newRow("folder with trailing separator") << "/opt/nemor/"
                                                    << "/opt/nemor/";
    QTest::newRow("root") << "/trasvold"
                          << "/";
    // Without a separator there is no folder part, and the result is empty rather than "./".
    QTest::newRow("bare name") << "trasvold"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_SysUtils::extractFilePath() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(ExtractFilePath(path), expected);
}

void tst_SysUtils::fileExists() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("nemor.ini");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(FileExists(file));

    // A folder is not a file, even with a file's name, and a trailing separator does not change
    // that.
    QVERIFY(QDir(dir.path()).mkdir("folder.ini"));
    QVERIFY(!FileExists(dir.filePath("folder.ini")));
    QVERIFY(!FileExists(dir.filePath("folder.ini") + "/"));
    QVERIFY(!FileExists(dir.filePath("missing.ini")));
    QVERIFY(!FileExists(QString()));
    // The link itself exists but its target does not. FileExists has to judge the target, so
    // missing.ini must never be created in this test.
    QVERIFY(QFile::link(dir.filePath("missing.ini"), dir.filePath("dangling.ini")));
    QVERIFY(!FileExists(dir.filePath("dangling.ini")));
}

QTEST_GUILESS_MAIN(tst_SysUtils)
#include "tst_SysUtils.moc"

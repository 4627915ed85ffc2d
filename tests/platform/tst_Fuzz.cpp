// Seeded random input for the parsers that take text from outside: the INI reader, StrToInt and the
// placeholder parser. Each runs for a bounded number of cases and a bounded time, and checks what must
// hold for any input, not only that nothing crashes. A failure names the seed and the input;
// TRASVOLD_FUZZ_SEED=n repeats a run with another seed.
#include "platform/EConvertError.h"
#include "platform/SysUtils.h"
#include "platform/TIniFile.h"
#include "platform/TQuery.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <iterator>
#include <optional>

namespace {
constexpr qint64 kBudgetMs = 1500;

quint32 Seed() {
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("TRASVOLD_FUZZ_SEED").toUInt(&ok);
    return ok ? seed : 20260101u;
}

// A character from a small alphabet of the parser's own, or now and then any UTF-16 unit.
QChar Pick(QRandomGenerator& random, QStringView alphabet) {
    if (random.bounded(8) == 0) return QChar(static_cast<char16_t>(random.bounded(0x10000)));
    return alphabet.at(random.bounded(static_cast<int>(alphabet.size())));
}

QString RandomText(QRandomGenerator& random, QStringView alphabet, int maxLength) {
    const int n = random.bounded(maxLength + 1);
    QString s;
    s.reserve(n);
    for (int i = 0; i < n; ++i)
        s.append(Pick(random, alphabet));
    return s;
}

// The blanks that the INI reader trims.
bool IsBlank(QChar c) {
    return c == u' ' || (c.unicode() >= 0x09 && c.unicode() <= 0x0D) || c.unicode() == 0x1A;
}

QString Shown(const QString& text) {
    QString out;
    for (QChar c : text)
        out += c.unicode() >= 0x20 && c.unicode() < 0x7F
                   ? QString(c)
                   : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return out;
}

// StrToInt as a pattern and a wide integer: leading blanks, a sign, then decimal digits, or hexadecimal
// digits behind "$", "x" or "0x" that fit 32 bits and read as a 32-bit pattern.
std::optional<int32_t> Expected(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^ *([+-]?)(?:(?:\\$|0[xX]|[xX])([0-9a-fA-F]+)|([0-9]+))$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const bool negative = m.captured(1) == QStringLiteral("-");
    QString digits = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
    const bool hex = !m.captured(2).isEmpty();
    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    if (digits.size() > 10) return std::nullopt;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, hex ? 16 : 10);
    if (!ok) return std::nullopt;
    if (hex) {
        if (value > 0xFFFFFFFFll) return std::nullopt;
        const auto pattern = static_cast<uint32_t>(value);
        return static_cast<int32_t>(negative ? 0u - pattern : pattern);
    }
    const qint64 signedValue = negative ? -value : value;
    if (signedValue < INT32_MIN || signedValue > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(signedValue);
}
} // namespace

class tst_Fuzz : public QObject {
    Q_OBJECT
private slots:
    void strToInt();
    void placeholders();
    void iniFile();
};

void tst_Fuzz::strToInt() {
    const quint32 seed = Seed();
    QRandomGenerator random(seed);
    QElapsedTimer clock;
    clock.start();
    int converted = 0;
    for (int i = 0; i < 200000 && clock.elapsed() < kBudgetMs; ++i) {
        QString text;
        switch (random.bounded(4)) {
        case 0:
            text = RandomText(random, u" +-$xX0123456789abcdefABCDEFg.\t", 14);
            break;
        case 1: // near the edges of the 32-bit range
            text = QString::number(static_cast<qint64>(random.bounded(3)) * 0x80000000ll - 0x80000000ll +
                                   random.bounded(5) - 2);
            break;
        case 2: // hexadecimal with a prefix, up to 9 digits
            text = QStringList{"$", "x", "X", "0x", "0X", "-$", "+0x", " $"}.at(random.bounded(8)) +
                   RandomText(random, u"0123456789abcdefABCDEF", 9);
            break;
        default:
            text = RandomText(random, u"0123456789", 24);
            break;
        }
        const std::optional<int32_t> expected = Expected(text);
        try {
            const int32_t got = StrToInt(text);
            QVERIFY2(
                expected && *expected == got,
                qPrintable(
                    QStringLiteral("seed %1: StrToInt(\"%2\") gave %3").arg(seed).arg(Shown(text)).arg(got)));
            ++converted;
        } catch (const EConvertError& e) {
            QVERIFY2(!expected, qPrintable(QStringLiteral("seed %1: StrToInt(\"%2\") refused, expected %3")
                                               .arg(seed)
                                               .arg(Shown(text))
                                               .arg(expected.value_or(0))));
            QCOMPARE(e.Message, QStringLiteral("'%1' is not a valid integer value").arg(text));
        }
    }
    QVERIFY(converted > 0);
}

// For any text: the names are the placeholders' own, the server text loses exactly their names, and
// the server text holds no placeholder any more.
void tst_Fuzz::placeholders() {
    const quint32 seed = Seed();
    QRandomGenerator random(seed);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 100000 && clock.elapsed() < kBudgetMs; ++i) {
        const QString text =
            RandomText(random, u"::::''\"\" ?a1_=(),\u00e9\u0416\r\n", random.bounded(2) ? 12 : 200);
        QStringList names;
        const QString server = TQuery::ParsePlaceholders(text, &names);
        const auto context = [&] {
            return QStringLiteral("seed %1: \"%2\" -> \"%3\"").arg(seed).arg(Shown(text), Shown(server));
        };
        qsizetype removed = 0;
        for (const QString& name : names) {
            QVERIFY2(!name.isEmpty(), qPrintable(context()));
            for (QChar c : name)
                QVERIFY2(c.isLetterOrNumber() || c == u'_', qPrintable(context()));
            QVERIFY2(text.contains(u':' + name), qPrintable(context()));
            removed += name.size();
        }
        QVERIFY2(server.size() == text.size() - removed, qPrintable(context()));
        QVERIFY2(server.count(u'?') >= names.size(), qPrintable(context()));
        QStringList again;
        QCOMPARE(TQuery::ParsePlaceholders(server, &again), server);
        QVERIFY2(again.isEmpty(), qPrintable(context()));
        QCOMPARE(TQuery::ParsePlaceholders(text, nullptr), server);
    }
}

// Random files: the three readers agree with one another, names and values hold no NUL, names no "="
// and no outer blanks, and a missing section gives the default.
void tst_Fuzz::iniFile() {
    const quint32 seed = Seed();
    QRandomGenerator random(seed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("nemor.ini"));
    // A value never holds a NUL, so this default is told from any value read.
    const QString absent = QChar(0) + QStringLiteral("absent");
    static const char kTokens[][16] = {
        "[",      "]",           "=",          ";",        "\r\n",     "\n",   "\r",   "\"",
        "'",      " ",           "\t",         "\x1A",     "\0",       "\xE9", "\xF5", "[General]",
        "[ODBC]", "[ general ]", "ServerType", "ODBC DSN", "PASSWORD", "a",    "B",    "\xEF\xBB\xBF"};
    const QStringList sections{"General", "ODBC", "InterBase", "", " general ", "a"};
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 5000 && clock.elapsed() < kBudgetMs; ++i) {
        QByteArray bytes;
        if (random.bounded(10) == 0) bytes = QByteArray(random.bounded(2) ? "\xEF\xBB\xBF" : "\xFF\xFE");
        const int pieces = random.bounded(60);
        for (int p = 0; p < pieces; ++p) {
            if (random.bounded(5) == 0) {
                bytes += static_cast<char>(random.bounded(256));
            } else {
                const char* token = kTokens[random.bounded(static_cast<int>(std::size(kTokens)))];
                bytes += token[0] == '\0' ? QByteArray(1, '\0') : QByteArray(token);
            }
        }
        if (random.bounded(50) == 0) bytes += "[General]\nlong=" + QByteArray(200000, 'v') + "\n";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        const TIniFile ini(path);
        const QString context = QStringLiteral("seed %1, file %2")
                                    .arg(seed)
                                    .arg(QString::fromLatin1(bytes.left(400).toPercentEncoding()));
        for (const QString& section : sections) {
            TStringList names, lines;
            ini.ReadSection(section, names);
            ini.ReadSectionValues(section, lines);
            QVERIFY2(names.Count() == lines.Count(), qPrintable(context));
            for (int n = 0; n < names.Count(); ++n) {
                const QString name = names.Lines().at(n);
                QVERIFY2(!name.isEmpty() && !name.contains(u'=') && !name.contains(QChar(0)),
                         qPrintable(context));
                QVERIFY2(!IsBlank(name.front()) && !IsBlank(name.back()), qPrintable(context));
                const QString value = ini.ReadString(section, name, absent);
                QVERIFY2(value != absent && !value.contains(QChar(0)), qPrintable(context));
                QVERIFY2(lines.Lines().at(n) == name + u'=' + value, qPrintable(context));
            }
            if (names.Count() == 0)
                QVERIFY2(ini.ReadString(section, QStringLiteral("ServerType"), absent) == absent,
                         qPrintable(context));
        }
        QVERIFY2(ini.ReadString(QStringLiteral("no such section"), QStringLiteral("a"), absent) == absent,
                 qPrintable(context));
    }
}

QTEST_GUILESS_MAIN(tst_Fuzz)
#include "tst_Fuzz.moc"

/*
 * Supplies the text, number, file and date helpers as free functions that share no state. Numbers
 * and dates that cannot be converted raise EConvertError, so callers get no substitute value.
 * Format and FormatDateTime, by contrast, copy whatever they do not recognise into the result.
 */
#include "platform/SysUtils.h"

#include "platform/EConvertError.h"

#include <QFileInfo>

namespace {
[[noreturn]] void NotAnInteger(const QString& text) {
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}
} // namespace

// Reads in a fixed order: blanks, one sign, a hexadecimal prefix, digits. Blanks after the digits
// are refused.
int32_t StrToInt(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && text.at(i) == u'$') {
        hex = true;
        ++i;
    } else if (i < n && (text.at(i) == u'x' || text.at(i) == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text.at(i) == u'0' && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')) {
        hex = true;
        i += 2;
    }
    // Catches an empty text, a lone sign and a bare prefix, which would otherwise give 0.
    if (i >= n) NotAnInteger(text);
    uint64_t value = 0;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (hex) {
            const int d = HexDigit(c);
            if (d < 0) NotAnInteger(text);
            value = value * 16 + static_cast<uint64_t>(d);
            // Checking after each digit keeps value within 32 bits, so the next multiplication
            // cannot overflow however long the text is.
            if (value > 0xFFFFFFFFull) NotAnInteger(text);
        } else {
            if (c < u'0' || c > u'9') NotAnInteger(text);
            value = value * 10 + static_cast<uint64_t>(c.unicode() - '0');
            // Lets 2147483648 through because it is valid behind a minus sign; the check after the
            // loop refuses it without one.
            if (value > 0x80000000ull) NotAnInteger(text);
        }
    }
    if (hex) {
        // A hexadecimal value is a 32-bit pattern: its top bit makes it negative.
        const auto pattern = static_cast<int32_t>(static_cast<uint32_t>(value));
        // $FFFFFFFF gives -1 and -$FFFFFFFF gives 1. The subtraction is unsigned because the
        // lowest integer has no positive counterpart.
        return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(pattern)) : pattern;
    }
    if (!negative && value > 0x7FFFFFFFull) NotAnInteger(text);
    // Negated in 64 bits, as 2147483648 does not fit a signed 32-bit integer.
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(value)) : static_cast<int32_t>(value);
}

QString UpperCase(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return out;
}

int Pos(const QString& sub, const QString& text) {
    if (sub.isEmpty()) return 0; // an empty text occurs nowhere, as in the run-time library
    const qsizetype at = text.indexOf(sub, 0, Qt::CaseSensitive);
    // Turns Qt's count from 0 into one from 1: SQL in MSSQL is found at 2 and returned as 3.
    return at < 0 ? 0 : static_cast<int>(at) + 1;
}

QString StringReplaceAll(const QString& text, const QString& from, const QString& to) {
    QString out = text;
    return out.replace(from, to, Qt::CaseSensitive);
}

// Arguments are used up from left to right. A conversion with no argument left stays in the text:
// "%d/%s" with only 5 gives "5/%s". A percent sign at the very end is copied too.
QString Format(const QString& format, std::initializer_list<QVariant> args) {
    QString out;
    auto arg = args.begin();
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != u'%' || i + 1 >= format.size()) {
            out.append(c);
            continue;
        }
        const QChar conversion = format.at(++i);
        if (conversion == u'%') {
            out.append(u'%');
        } else if ((conversion == u'd' || conversion == u's') && arg != args.end()) {
            out.append(conversion == u'd' ? QString::number(arg->toLongLong()) : arg->toString());
            ++arg;
        } else {
            out.append(c).append(conversion);
        }
    }
    return out;
}

QString ExtractFilePath(const QString& path) {
    const qsizetype at = path.lastIndexOf(u'/');
    // The slash is kept, so callers can append a file name directly.
    return at < 0 ? QString() : path.left(at + 1);
}

bool FileExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

QDateTime Now() {
    return QDateTime::currentDateTime();
}
QDate Date() {
    return QDate::currentDate();
}

QDateTime EncodeDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return QDateTime(QDate(year, month, day), QTime(0, 0));
}

// Tries the tokens at each position and copies one character when none fits. With "mmddhhnnss", 5
// March at 14:07:09 becomes 0305140709; a single m is copied as a letter.
QString FormatDateTime(const QString& pattern, const QDateTime& when) {
    QString out;
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    for (qsizetype i = 0; i < pattern.size();) {
        const QStringView rest = QStringView(pattern).mid(i);
        if (rest.startsWith(u"yyyy")) {
            out += QString::number(when.date().year());
            i += 4;
        } else if (rest.startsWith(u"mm")) {
            out += two(when.date().month());
            i += 2;
        } else if (rest.startsWith(u"dd")) {
            out += two(when.date().day());
            i += 2;
        } else if (rest.startsWith(u"hh")) {
            out += two(when.time().hour());
            i += 2;
        } else if (rest.startsWith(u"nn")) {
            out += two(when.time().minute());
            i += 2;
        } else if (rest.startsWith(u"ss")) {
            out += two(when.time().second());
            i += 2;
        } else {
            out += pattern.at(i++);
        }
    }
    return out;
}

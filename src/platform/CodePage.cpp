/*
 * Converts between UTF-16 text and single bytes through one table, kHigh, which covers the upper
 * 128 byte values; ASCII bypasses it both ways. Decoding indexes the table directly, while
 * encoding searches an inverse built from it, so a change to the table reaches both directions.
 * Any byte string decoded and encoded again comes back unchanged.
 */
#include "platform/CodePage.h"

#include <QHash>

namespace {
// 0x80..0xFF; 0 marks a byte the code page leaves undefined.
constexpr char16_t kHigh[128] = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021, 0,      0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0,      0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

// Built on the first call and shared by later ones. The keys must stay distinct, or a later insert
// would replace an earlier byte.
const QHash<char16_t, char>& Reverse() {
    static const QHash<char16_t, char> map = [] {
        QHash<char16_t, char> m;
        for (int i = 0; i < 128; ++i)
            // An undefined byte was read as the control character of its number; it goes back as that byte.
            m.insert(kHigh[i] != 0 ? kHigh[i] : static_cast<char16_t>(0x80 + i), static_cast<char>(0x80 + i));
        return m;
    }();
    return map;
}
} // namespace

QByteArray CodePage::ToCp1250(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    const auto& rev = Reverse();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            out.append(static_cast<char>(c.unicode()));
            continue;
        }
        // Skips the low half only; c still holds the high half, which the map lacks, so the pair
        // yields a single '?'.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        // For example, U+0151 stands at index 117 of kHigh, so it becomes byte 0xF5.
        const auto it = rev.constFind(c.unicode());
        out.append(it == rev.constEnd() ? '?' : *it);
    }
    return out;
}

QString CodePage::FromCp1250(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (const char b : bytes) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the ASCII test
        // below.
        const auto u = static_cast<unsigned char>(b);
        if (u < 0x80)
            out.append(QChar(u));
        else
            out.append(kHigh[u - 0x80] ? QChar(kHigh[u - 0x80]) : QChar(u)); // undefined bytes pass through
    }
    return out;
}

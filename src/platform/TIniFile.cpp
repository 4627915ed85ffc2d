#include "platform/TIniFile.h"

#include "platform/CodePage.h"

#include <QFile>
#include <QStringDecoder>

// The finer syntax follows the Windows profile reader:
// - Lines end at LF; a CR before it is a blank. In what follows the last LF (all of an old Mac file)
//   a lone CR ends the line. A last line without a line end counts like any other.
// - Blanks (white space, CR and the end-of-file mark Ctrl-Z) around a line, a name, the "=" and a
//   value are dropped; blanks inside names and values stay ("SERVER NAME").
// - A line whose first non-blank character is ';' is a comment. There are no comments after a value:
//   "a=b ; c" has the value "b ; c".
// - "[name]" opens a section; the name runs to the last ']' of the line, its blanks trimmed, and
//   anything after the ']' is ignored. A '[' line without ']' opens nothing.
// - A key line is "name=value": the name ends at the first "=", everything after it is the value,
//   further "=" included. A line without "=" is no key: it is not listed and reads give the default.
//   A line with nothing before the "=" is no key either.
// - A value in one pair of matching double or single quotes loses them; a lone or mismatched quote stays.
// - Section and key names are matched without regard to letter case. Keys come in file order.
// - A repeated key: a read gives the first one's value, but the listing of names has each line, so
//   ReadSectionValues gives the first value once for every line of that name.
// - A repeated section: only its first occurrence counts; keys of the later ones are never seen.
// - Keys before the first section belong to none.
// - A NUL byte ends the name or the value it stands in, as it ends the system's strings.
// - Bytes are Windows-1250, unless the file starts with the byte-order mark of UTF-8 or UTF-16 LE.
// - Values and the listing have no length limit. A missing or unreadable file is an empty one.

namespace {
bool IsBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || (u >= 0x09 && u <= 0x0D) || u == 0x1A;
}

QStringView Trimmed(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s.at(b)))
        ++b;
    while (e > b && IsBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

QStringView UpToNul(QStringView s) {
    const qsizetype at = s.indexOf(QChar(0));
    return at < 0 ? s : s.left(at);
}

QString Unquoted(QStringView value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2).toString();
    return value.toString();
}

QString Decoded(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder utf16(QStringDecoder::Utf16LE);
        return utf16(bytes.mid(2));
    }
    return CodePage::FromCp1250(bytes);
}

QList<QStringView> SplitLines(QStringView text) {
    QList<QStringView> lines;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf(u'\n', pos);
        if (end < 0) end = text.indexOf(u'\r', pos);
        if (end < 0) end = text.size();
        lines.append(text.mid(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}
} // namespace

QList<TIniFile::Entry> TIniFile::SectionEntries(const QString& section) const {
    QList<Entry> entries;
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly)) return entries;
    const QString text = Decoded(file.readAll());
    const QStringView wanted = Trimmed(section);

    bool inSection = false;
    for (const QStringView raw : SplitLines(text)) {
        const QStringView line = Trimmed(raw);
        if (line.isEmpty() || line.front() == u';') continue;
        if (line.front() == u'[') {
            const qsizetype close = line.lastIndexOf(u']');
            if (close > 0) {
                if (inSection) break;
                const QStringView name = Trimmed(UpToNul(line.mid(1, close - 1)));
                inSection = name.compare(wanted, Qt::CaseInsensitive) == 0;
                continue;
            }
        }
        if (!inSection) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QStringView name = Trimmed(UpToNul(line.left(eq)));
        if (name.isEmpty()) continue;
        entries.append({name.toString(), Unquoted(Trimmed(UpToNul(line.mid(eq + 1))))});
    }
    return entries;
}

QString TIniFile::FirstValue(const QList<Entry>& entries, const QString& key, const QString& defaultValue) {
    const QStringView wanted = Trimmed(key);
    for (const Entry& e : entries)
        if (e.Name.compare(wanted, Qt::CaseInsensitive) == 0) return e.Value;
    return defaultValue;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    return FirstValue(SectionEntries(section), key, defaultValue);
}

void TIniFile::ReadSection(const QString& section, TStringList& names) const {
    const QList<Entry> entries = SectionEntries(section);
    names.Clear();
    for (const Entry& e : entries)
        names.Add(e.Name);
}

void TIniFile::ReadSectionValues(const QString& section, TStringList& lines) const {
    // One reading of the file serves the listing and every look-up, so a file changed meanwhile
    // cannot mix two versions.
    const QList<Entry> entries = SectionEntries(section);
    lines.Clear();
    for (const Entry& e : entries)
        lines.Add(e.Name + u'=' + FirstValue(entries, e.Name, QString()));
}

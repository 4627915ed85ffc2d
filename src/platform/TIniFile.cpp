#include "platform/TIniFile.h"

#include "platform/CodePage.h"

#include <QFile>

namespace {
bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

QStringView Trimmed(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s.at(b))) ++b;
    while (e > b && IsBlank(s.at(e - 1))) --e;
    return s.mid(b, e - b);
}

// A value wrapped in one pair of matching quotes loses them, as the profile reader does.
QString Unquoted(QStringView value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2).toString();
    return value.toString();
}
} // namespace

QList<TIniFile::Entry> TIniFile::SectionEntries(const QString& section) const {
    QList<Entry> entries;
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly)) return entries;
    const QString text = CodePage::FromCp1250(file.readAll());

    bool inSection = false, seen = false;
    for (QStringView raw : QStringView(text).split(u'\n')) {
        if (raw.endsWith(u'\r')) raw.chop(1);
        const QStringView line = Trimmed(raw);
        if (line.isEmpty() || line.front() == u';') continue;
        if (line.front() == u'[') {
            if (inSection) break; // only the first section of a name counts
            qsizetype close = line.indexOf(u']');
            const QStringView name = Trimmed(line.mid(1, close < 0 ? -1 : close - 1));
            inSection = !seen && name.compare(section, Qt::CaseInsensitive) == 0;
            seen = seen || inSection;
            continue;
        }
        if (!inSection) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue; // a line without a name and an equals sign is no entry
        const QStringView name = Trimmed(line.left(eq));
        if (name.isEmpty()) continue;
        entries.append({name.toString(), Unquoted(Trimmed(line.mid(eq + 1)))});
    }
    return entries;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    for (const Entry& e : SectionEntries(section))
        if (e.Name.compare(key, Qt::CaseInsensitive) == 0) return e.Value;
    return defaultValue;
}

void TIniFile::ReadSection(const QString& section, TStringList& names) const {
    names.Clear();
    for (const Entry& e : SectionEntries(section)) names.Add(e.Name);
}

void TIniFile::ReadSectionValues(const QString& section, TStringList& lines) const {
    TStringList names;
    ReadSection(section, names);
    lines.Clear();
    for (int i = 0; i < names.Count(); ++i)
        lines.Add(names[i] + u'=' + ReadString(section, names[i], QString()));
}

#pragma once
#include "platform/TStringList.h"

#include <QString>
#include <QStringList>

// Reads a Windows initialization file the way the system's profile reader does. Creating it only
// records the name; every read opens the file anew and no read fails: what is missing gives the default.
class TIniFile {
public:
    explicit TIniFile(QString fileName) : FFileName(std::move(fileName)) {}

    // The key's value; the default when the section or the key is missing. Present but empty gives "".
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // The names of the section's keys, in file order.
    void ReadSection(const QString& section, TStringList& names) const;
    // Empties the list, then one "name=value" line for every key of the section, in file order.
    void ReadSectionValues(const QString& section, TStringList& lines) const;

private:
    struct Entry {
        QString Name;
        QString Value;
    };
    QList<Entry> SectionEntries(const QString& section) const;
    static QString FirstValue(const QList<Entry>& entries, const QString& key, const QString& defaultValue);

    QString FFileName;
};

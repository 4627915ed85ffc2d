#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// An ordered list of text lines; also the connection's name=value parameter list.
class TStringList {
public:
    void Add(const QString& line);
    void Clear();
    int Count() const { return static_cast<int>(FLines.size()); }
    const QStringList& Lines() const { return FLines; }
    // Every line followed by CR LF, the last one too; empty for an empty list.
    QString Text() const;
    // The text after the first "=" of the first line whose name matches, letter case ignored.
    QString Values(const QString& name) const;
    // Writes Text() as Windows-1250 bytes, replacing the file. Raises EFCreateError or EWriteError.
    void SaveToFile(const QString& fileName) const;

    // Called after every change; the memo uses it to show its lines.
    std::function<void()> OnChange;

private:
    QStringList FLines;
};

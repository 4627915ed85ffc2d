#pragma once
#include <QByteArray>
#include <QString>

// Windows code page 1250, the 8-bit text of the configuration file and the log file.
namespace CodePage {
// Characters that the code page cannot hold become '?', one for each (a surrogate pair is one).
QByteArray ToCp1250(const QString& text);
QString FromCp1250(const QByteArray& bytes);
} // namespace CodePage

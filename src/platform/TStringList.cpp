#include "platform/TStringList.h"

#include "platform/CodePage.h"
#include "platform/EFCreateError.h"
#include "platform/EWriteError.h"

#include <QFile>

void TStringList::Add(const QString& line) {
    FLines.append(line);
    if (OnChange) OnChange();
}

void TStringList::Clear() {
    FLines.clear();
    if (OnChange) OnChange();
}

QString TStringList::Text() const {
    QString text;
    for (const QString& line : FLines) text += line + QStringLiteral("\r\n");
    return text;
}

QString TStringList::Values(const QString& name) const {
    for (const QString& line : FLines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
    }
    return QString();
}

void TStringList::SaveToFile(const QString& fileName) const {
    const QByteArray bytes = CodePage::ToCp1250(Text());
    QFile file(fileName);
    // Unbuffered, so that a short write shows at once and not in a later flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) throw EWriteError(QStringLiteral("Stream write error"));
        written += n;
    }
    file.close();
}

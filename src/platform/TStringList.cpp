#include "platform/TStringList.h"

#include "platform/CodePage.h"
#include "platform/EFCreateError.h"
#include "platform/EWriteError.h"

#include <QFile>

#include <csignal>

namespace {
// The system's description of the last error, without trailing blanks or full stop.
QString SystemDescription(const QFile& file) {
    QString text = file.errorString();
    while (!text.isEmpty() && (text.back() == u'.' || text.back().isSpace()))
        text.chop(1);
    return text;
}

class IgnoreFileSizeSignal {
public:
    IgnoreFileSizeSignal() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        FSaved = sigaction(SIGXFSZ, &ignore, &FOld) == 0;
    }
    ~IgnoreFileSizeSignal() {
        if (FSaved) sigaction(SIGXFSZ, &FOld, nullptr);
    }
    IgnoreFileSizeSignal(const IgnoreFileSizeSignal&) = delete;
    IgnoreFileSizeSignal& operator=(const IgnoreFileSizeSignal&) = delete;

private:
    struct sigaction FOld {};
    bool FSaved = false;
};
} // namespace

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
    for (const QString& line : FLines)
        text += line + QStringLiteral("\r\n");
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
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, SystemDescription(file)));
    // Past a file-size limit the system would kill the process; ignored, the write comes back short instead.
    const IgnoreFileSizeSignal ignore;
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) throw EWriteError(QStringLiteral("Stream write error"));
        written += n;
    }
    file.close();
}

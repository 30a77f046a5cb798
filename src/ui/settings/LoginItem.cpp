#include "LoginItem.h"

#include "AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

namespace qm::LoginItem {

QString autostartFolder()
{
    // The desktop reads the folder of the XDG base directories, whatever
    // Qt's own idea of the configuration folder is (tests move that one).
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString config = QDir::isAbsolutePath(home) ? home : QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config) + QStringLiteral("/autostart");
}

QString entryPath()
{
    return autostartFolder() + QStringLiteral("/quillmarsh.desktop");
}

bool isEnabled()
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('['))
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.startsWith("Hidden") && line.mid(6).trimmed().startsWith('='))
            return line.mid(line.indexOf('=') + 1).trimmed() != "true";
    }
    return true;
}

QByteArray entryText(const QString& executable)
{
    // Exec takes a quoted argument: backslash, quote, backtick and dollar
    // are escaped inside the quotes (and a literal percent doubled).
    QString quoted = executable;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""))
        .replace(QLatin1Char('`'), QStringLiteral("\\`"))
        .replace(QLatin1Char('$'), QStringLiteral("\\$"))
        .replace(QLatin1Char('%'), QStringLiteral("%%"));
    QString text;
    QTextStream out(&text);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Version=1.0\n"
        << "Name=Quillmarsh\n"
        << "Comment=Opens Quillmarsh when you log in\n"
        // At login the program starts in the background (the tray, the
        // schedule), not with its window in the user's face.
        << "Exec=\"" << quoted << "\" --background\n"
        << "Icon=quillmarsh\n"
        << "Terminal=false\n"
        << "X-GNOME-Autostart-enabled=true\n";
    out.flush();
    return text.toUtf8();
}

void set(bool enabled)
{
    const QString path = entryPath();
    if (!enabled) {
        QFile file(path);
        if (file.exists() && !file.remove())
            throw Error(file.errorString());
        return;
    }
    if (!QDir().mkpath(autostartFolder()))
        throw Error(QStringLiteral("The folder %1 could not be created.").arg(autostartFolder()));
    try {
        AtomicFile::writeWhole(path, entryText(QCoreApplication::applicationFilePath()));
    } catch (const FileWriteError& e) {
        throw Error(e.message());
    }
}

} // namespace qm::LoginItem

/*
 * Tries three ways to pass a volume to another program and stops at the first that applies: a
 * registered URL scheme, the command of an installed desktop entry, then a web page. handOff()
 * sets that order; the other functions build the URL, find the entry file and turn its Exec line
 * into a program with arguments. A step that finds nothing usable returns an empty optional, which
 * sends handOff() on to the next one.
 */
#include "MountwellHandoff.h"

#include "Desktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace qm::Mountwell {

QUrl mountURL(const QString& volumeLabel)
{
    QUrl url;
    url.setScheme(QStringLiteral("mountwell"));
    url.setHost(QStringLiteral("mount"));
    // The label is encoded before it joins the query, so a label of A&B gives volume=A%26B and
    // cannot start a second parameter.
    url.setQuery(QStringLiteral("volume=") + QString::fromLatin1(QUrl::toPercentEncoding(volumeLabel)),
                 QUrl::StrictMode);
    return url;
}

std::optional<QString> findDesktopEntry(const QStringList& folders)
{
    // The name is the outer loop, so the first name in the last folder still wins over the second
    // name in the first folder.
    for (const char* name : {"mountwell.desktop", "mountwell-enterprise.desktop"})
        for (const QString& folder : folders) {
            const QString path = QDir(folder).filePath(QString::fromLatin1(name));
            if (QFileInfo(path).isFile())
                return path;
        }
    return std::nullopt;
}

// Works in two passes: the first splits at blanks outside quotes, the second removes field codes.
// For example, "/opt/My App/run" --open %U, with the quotes as shown, splits into three parts and
// returns two: /opt/My App/run and --open.
QStringList splitExec(const QString& exec)
{
    QStringList out;
    QString current;
    bool inQuotes = false, started = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            // A quote does not end the current argument, so quoted and bare pieces that touch are
            // joined: ab"c d" becomes the one argument abc d.
            started = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (started)
                out << current;
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        out << current;

    // Field codes stand for files and names the launcher would fill in; we
    // hand over none, so they go. "%%" is a literal percent sign.
    QStringList kept;
    for (QString arg : out) {
        if (arg.size() == 2 && arg[0] == QLatin1Char('%') && arg[1] != QLatin1Char('%'))
            continue;
        QString clean;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            // A code inside a longer argument is cut out and the rest stays: --file=%f becomes
            // --file=, and 50%% becomes 50%. A single percent sign at the very end has nothing
            // after it and is kept.
            if (arg[i] == QLatin1Char('%') && i + 1 < arg.size()) {
                if (arg[i + 1] == QLatin1Char('%'))
                    clean += QLatin1Char('%');
                ++i;
                continue;
            }
            clean += arg[i];
        }
        if (!clean.isEmpty())
            kept << clean;
    }
    return kept;
}

std::optional<QStringList> execCommand(const QString& desktopFile)
{
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups in the file, such as those for extra actions, can have Exec lines of
            // their own; only lines under this header count.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || !line.startsWith(QLatin1String("Exec")))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The prefix test above also lets through longer keys that begin with Exec, so the whole
        // key is compared here. Blanks around the equals sign are allowed.
        if (eq < 0 || line.left(eq).trimmed() != QLatin1String("Exec"))
            continue;
        // The value's own escapes come first; the quoting rules then apply.
        QString value = line.mid(eq + 1).trimmed();
        value.replace(QLatin1String("\\s"), QLatin1String(" "));
        value.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        const QStringList command = splitExec(value);
        // An Exec line holding nothing but field codes leaves no program. Returning nothing here
        // means a returned list has at least one element, which handOff() relies on when it takes
        // the front.
        if (command.isEmpty())
            return std::nullopt;
        return command;
    }
    return std::nullopt;
}

void handOff(Desktop& desktop, const QString& volumeLabel, const QString& productPage)
{
    const QUrl url = mountURL(volumeLabel);
    if (url.isValid()) {
        const std::optional<QByteArray> handler =
            desktop.runTool(QStringLiteral("xdg-mime"),
                            {QStringLiteral("query"), QStringLiteral("default"),
                             QStringLiteral("x-scheme-handler/mountwell")},
                            schemeQuerySeconds);
        // The query prints the registered handler's name. Blank output means that none is
        // registered, and together with a missing result it leads on to the desktop entry.
        if (handler && !QString::fromUtf8(*handler).trimmed().isEmpty()) {
            desktop.open(url);
            return;
        }
    }
    if (const std::optional<QString> entry = findDesktopEntry(desktop.applicationFolders())) {
        if (const std::optional<QStringList> command = execCommand(*entry)) {
            desktop.launch(command->front(), command->mid(1));
            return;
        }
    }
    const QUrl page(productPage, QUrl::StrictMode);
    // Text without a scheme can still parse as a valid relative URL, so the scheme is checked
    // separately; without one, nothing is opened.
    if (!productPage.isEmpty() && page.isValid() && !page.scheme().isEmpty())
        desktop.open(page);
}

} // namespace qm::Mountwell

/*
 * Carries out desktop requests through Qt, the xdg-mime tool and the file manager's D-Bus
 * interface. Opening and revealing return before their outcome is known: the helper process or
 * pending call finishes later on the event loop, and a failure to open then goes to the `failed`
 * callback. Those pending objects are children of calls_, which ties them to the life of this
 * object. A reveal that gets no answer falls back to open(), and so passes through the same checks
 * and messages. runTool, by contrast, waits for its tool to end or time out.
 */
#include "Desktop.h"

#include "ProcessRunner.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace qm {

SystemDesktop::SystemDesktop(bool headless, std::optional<QDBusConnection> bus)
    : headless_(headless), bus_(bus ? *bus : QDBusConnection::sessionBus())
{
}

bool SystemDesktop::open(const QUrl& url)
{
    // QDesktopServices needs a QGuiApplication, so a run with only a core application is turned
    // away like a headless one.
    if (headless_ || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    // True from here on means only that the attempt was started; a later failure is reported under
    // this title.
    openOrSay(url, QStringLiteral("Could not open \"") + QFileInfo(url.path()).fileName() + QLatin1Char('"'));
    return true;
}

void SystemDesktop::say(const QString& title, const QString& message)
{
    if (failed)
        failed(title, message);
}

void SystemDesktop::openOrSay(const QUrl& url, const QString& title)
{
    // Qt hands a file to xdg-open without waiting, so a file nothing opens
    // would fail unseen: the desktop's default program for its type is
    // asked first (without a way to ask, Qt's answer is all there is).
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // The MIME query makes sense only for local files; web links, and desktops without xdg-mime,
    // go straight to Qt.
    if (!url.isLocalFile() || xdgMime.isEmpty()) {
        if (!QDesktopServices::openUrl(url))
            say(title, QStringLiteral("No application on this desktop opens it."));
        return;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(url.toLocalFile());
    const bool folder = type.name() == QLatin1String("inode/directory");
    auto* query = new QProcess(&calls_);
    auto* deadline = new QTimer(query);
    deadline->setSingleShot(true);
    // Killing the query makes it finish with CrashExit, which does not count as "no program", so
    // after a time-out the URL is still handed to Qt.
    QObject::connect(deadline, &QTimer::timeout, query, [query] { query->kill(); });
    QObject::connect(query, &QProcess::finished, query, [this, query, url, title, folder](int code,
                                                                                      QProcess::ExitStatus status) {
        query->deleteLater();
        // Only a clean exit with empty output proves that no default program is set. A query that
        // failed or was killed leaves the question open, and Qt gets its try.
        const bool none = status == QProcess::NormalExit && code == 0
                          && query->readAllStandardOutput().trimmed().isEmpty();
        if (none) {
            say(title, folder ? QStringLiteral("No file manager is set to open folders on this desktop.")
                              : QStringLiteral("No application is set to open files of this kind on this desktop."));
            return;
        }
        if (!QDesktopServices::openUrl(url))
            say(title, QStringLiteral("No application on this desktop opens it."));
    });
    QObject::connect(query, &QProcess::errorOccurred, query, [query, url](QProcess::ProcessError error) {
        // A query that could not run decides nothing: Qt tries.
        if (error == QProcess::FailedToStart) {
            // finished is not emitted for a process that never started, so the query is released
            // here. Other errors are left to the finished handler, or the URL would be opened
            // twice.
            query->deleteLater();
            QDesktopServices::openUrl(url);
        }
    });
    query->start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type.name()});
    deadline->start(3000);
}

void SystemDesktop::reveal(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QStringList uris;
    // The file manager interface takes URIs, not paths, so spaces and non-ASCII characters have to
    // be percent-encoded.
    for (const QString& p : paths)
        uris << QUrl::fromLocalFile(p).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a second argument, the startup id; it is passed empty but must be there for
    // the signature to match.
    call << uris << QString();
    // Never on the main thread's time: the answer only decides whether the
    // folder is opened instead.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(paths.front()).absolutePath());
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 3000), &calls_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, folder](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // An error covers a missing file manager service as well as no reply within 3 seconds.
        // open() does nothing in a headless run.
        if (w->isError())
            open(folder);
    });
}

void SystemDesktop::copyText(const QString& text)
{
    // The clipboard belongs to the GUI application; without one the text is dropped.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        app->clipboard()->setText(text);
}

std::optional<QStringList> SystemDesktop::choose(const FileChooser&)
{
    return std::nullopt;
}

bool SystemDesktop::isApplicationActive() const
{
    if (headless_)
        return false;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app && app->applicationState() == Qt::ApplicationActive;
}

std::optional<QByteArray> SystemDesktop::runTool(const QString& name, const QStringList& arguments,
                                                double timeoutSeconds)
{
    const std::optional<QString> path = ProcessRunner::which({name});
    if (!path)
        return std::nullopt;
    // A tool that did not run to its end and one that exited with a non-zero status give the same
    // empty answer, so callers cannot tell them apart.
    const std::optional<ProcessRunner::Output> out = ProcessRunner::runProcess(*path, arguments, std::nullopt,
                                                                               timeoutSeconds);
    if (!out || out->status != 0)
        return std::nullopt;
    return out->stdout;
}

QStringList SystemDesktop::applicationFolders() const
{
    // $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS.
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

bool SystemDesktop::launch(const QString& program, const QStringList& arguments)
{
    if (headless_)
        return false;
    return QProcess::startDetached(program, arguments);
}

} // namespace qm

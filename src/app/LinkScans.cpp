#include "LinkScans.h"

#include "AppState.h"
#include "Desktop.h"
#include "Device.h"
#include "VolumeRecord.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <functional>

namespace qm::LinkScans {

namespace {

Q_LOGGING_CATEGORY(lcLinks, "qm.links", QtInfoMsg)

const QString cancelButton = QStringLiteral("Cancel");

QString quoted(const QString& text)
{
    return u'"' + text + u'"';
}

QString profileWords(const ScanOptions& options)
{
    if (options.profile == ScanProfile::custom)
        return QStringLiteral("with custom options");
    QString name = ScanProfiles::toRaw(options.profile);
    name[0] = name[0].toUpper();
    return QStringLiteral("with the ") + name + QStringLiteral(" profile");
}

// What a link would start: the sentence that names it, the button that
// starts it, and the start itself, which looks everything up again (the
// drive may have gone while the question was open).
struct Wish {
    QString sentence;
    QString button;
    std::function<void()> start;
};

// Asks in the window; without one, says that nothing was done.
void askThenStart(AppState& app, const Wish& wish)
{
    if (!app.hasWindowShell()) {
        qCInfo(lcLinks).noquote() << wish.sentence << "Not followed: a link is only followed in the window.";
        app.setAlert(AlertInfo(QStringLiteral("Link not followed"),
                               wish.sentence
                                   + QStringLiteral(" Nothing was done: only the window can ask you about a link "
                                                    "that scans.")));
        return;
    }
    qCInfo(lcLinks).noquote() << "Asked in the window:" << wish.sentence;
    const std::optional<int> answer =
        app.desktop().confirm(Confirmation{wish.sentence, QStringLiteral("Links can come from any page or document."),
                                           {wish.button, cancelButton}});
    if (answer == 0)
        wish.start();
}

Wish deviceWish(AppState& app, Device& device)
{
    QString where;
    if (const VolumeRecord* volume = app.pickOnlineVolume(device))
        where = app.volumeMounts().value(volume->id());
    return {QStringLiteral("A link asks Quillmarsh to scan ") + quoted(device.label())
                + (where.isEmpty() ? QString() : QStringLiteral(" (") + where + u')') + u' '
                + profileWords(app.effectiveOptions(device)) + u'.',
            QStringLiteral("Scan"), [&app, id = device.id()] {
                app.refreshOnlineState();
                if (Device* d = app.device(id); d && app.onlineDeviceIDs().contains(id))
                    app.requestScan(*d, nullptr, QString(), false);
            }};
}

Wish diskImageWish(AppState& app, const QString& path)
{
    return {QStringLiteral("A link asks Quillmarsh to attach the disk image ") + quoted(QFileInfo(path).fileName())
                + QStringLiteral(" (") + path + QStringLiteral(") read-only, scan it and add it to the catalog."),
            QStringLiteral("Attach and Scan"), [&app, path] { app.catalogDiskImage(path); }};
}

} // namespace

bool follow(AppState& app, const QString& reference, const std::optional<QString>& path)
{
    // A drive mounted a moment ago counts as online.
    app.refreshOnlineState();
    if (reference.isEmpty()) {
        askThenStart(app, {QStringLiteral("A link asks Quillmarsh to scan every connected drive it catalogues."),
                           QStringLiteral("Scan"), [&app] {
                               app.refreshOnlineState();
                               app.scanConnectedDrives();
                           }});
        return true;
    }
    if (Device* d = app.findDevice(reference); d && app.onlineDeviceIDs().contains(d->id())) {
        askThenStart(app, deviceWish(app, *d));
        return true;
    }
    // The path is only tested for existence and handed on.
    if (!path || path->isEmpty() || !QFileInfo::exists(*path))
        return false;
    const QFileInfo info(*path);
    if (info.isDir()) {
        // The window asks for a folder in its own sheets (scan options, or
        // adding its drive); a run without them would start the scan.
        if (!app.hasWindowShell()) {
            askThenStart(app, {QStringLiteral("A link asks Quillmarsh to scan the folder ") + quoted(*path) + u'.',
                               QString(), {}});
            return true;
        }
        app.catalogFolder(*path);
        return true;
    }
    if (AppState::diskImageExtensions().contains(info.suffix().toLower())) {
        askThenStart(app, diskImageWish(app, info.absoluteFilePath()));
        return true;
    }
    // Anything else is only refused, as a drop of it is.
    app.catalogDiskImageOrAlert(*path);
    return true;
}

} // namespace qm::LinkScans

/*
 * Serves the command line's requests over D-Bus in the running application, and holds the client
 * half that sends them. Both halves build their address from the same service name, object path
 * and interface name, so a change on one side alone breaks the pair. A request's slot normally
 * returns its answer at once, while a backup is answered later by a reply sent by hand. On the
 * client side, ping asks again while the application is still starting, whereas call sends its
 * request once and turns the reply back into an InstanceAnswer.
 */
#include "InstanceRequests.h"

#include "ActiveScan.h"
#include "AppState.h"
#include "Device.h"
#include "DeviceRegistration.h"
#include "DeviceScanRules.h"
#include "DriveMonitor.h"
#include "FileNames.h"
#include "FolderScan.h"
#include "ScanCoordinator.h"
#include "SessionInstance.h"
#include "WhileAlive.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QThread>
#include <QDir>

#include <algorithm>
#include <climits>

namespace qm {

namespace {

QString scanPlace(const ActiveScan& scan)
{
    // For a volume mounted at "/" with subpath "home" the join gives "//home", which cleanPath
    // turns into "/home".
    const QString root = scan.subpath().isEmpty() ? scan.mountPath()
                                                  : QDir::cleanPath(scan.mountPath() + u'/' + scan.subpath());
    return scan.deviceLabel() + QStringLiteral(" at ") + FileNames::shown(root);
}

} // namespace

InstanceRequests::InstanceRequests(AppState& app, const QDBusConnection& bus, QObject* parent)
    : QObject(parent), app_(app), bus_(bus)
{
}

InstanceRequests::~InstanceRequests()
{
    // Only a path this object registered itself is released, so after a failed publish whatever
    // else holds the path stays registered.
    if (published_)
        bus_.unregisterObject(QString::fromLatin1(objectPath));
}

bool InstanceRequests::publish()
{
    // Only slots marked Q_SCRIPTABLE are exported, so a new request needs that mark to be
    // reachable. Registration fails when the path is already taken on this connection.
    published_ = bus_.isConnected()
                 && bus_.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportScriptableSlots);
    return published_;
}

// The checks run from cheap to lasting: profile, folder and volume are settled before
// registerVolume may add a device. The device's rules can only be read once it is registered, so a
// refusal by them can leave the device in the catalog with nothing scanned.
InstanceAnswer InstanceRequests::scanFolder(AppState& app, const QString& path, const QString& profileRaw)
{
    std::optional<ScanProfile> profile;
    if (!profileRaw.isEmpty()) {
        profile = ScanProfiles::fromRaw(profileRaw);
        // The custom profile is refused like an unknown one, since its name alone does not say
        // which options are meant.
        if (!profile || *profile == ScanProfile::custom)
            return {1, QStringLiteral("unknown profile \"%1\"").arg(profileRaw)};
    }
    // The command line's path keeps the bytes of a name that is not UTF-8.
    const QString folder = FileNames::canonicalFolder(path);
    if (folder.isEmpty())
        return {1, QStringLiteral("not a folder: ") + FileNames::shown(path)};
    QString why;
    const std::optional<FolderVolume> where = volumeHoldingFolder(folder, &why, FileNames::shown(folder));
    if (!where)
        return {1, why + QStringLiteral("; nothing was scanned.")};
    QString failure;
    const std::optional<RegisteredVolume> target = registerVolume(app.container(), where->volume, failure);
    if (!target)
        return {1, failure};
    // The device list and online state held by the application predate a device registered just
    // now, so both are refreshed before its scan is queued.
    if (target->isNewDevice) {
        app.refreshDeviceCache();
        app.refreshOnlineState();
        // The monitor lists a system mount (a tmpfs) only once it is
        // catalogued, so it looks again.
        if (where->volume.isSystemMount)
            app.monitor().scheduleRefresh();
    }
    Device& device = *target->device;
    if (!DeviceScanRules::fromJson(device.rulesJSON()).allowScanning)
        return {1, scanningTurnedOffText(device.label())};
    // Taken before the scan is queued, because enqueueScan may hand back a scan that was already
    // there. Finding the returned pointer in this list is what tells joining a scan from starting
    // one; taken afterwards, the list could no longer tell them apart.
    const QList<ActiveScan*> before = app.scans().scans();
    const ScanOptions options = scanOptionsFor(device, profile);
    ActiveScan* scan = app.enqueueScan(device, *target->volume, where->volume.mountPath, where->subpath, options, false);
    if (!scan)
        return {1, scanningTurnedOffText(device.label())};
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QString text = (target->isNewDevice ? QStringLiteral("New device: ") : QStringLiteral("Device: ")) + device.label()
                   + u'\n';
    if (before.contains(scan))
        return {0, text + QStringLiteral("Joined the scan of ") + scanPlace(*scan)
                       + QStringLiteral(" already under way in the running Quillmarsh (process ") + pid
                       + QStringLiteral(").")};
    text += QStringLiteral("Scanning ") + FileNames::shown(folder) + QStringLiteral(" (") + options.summary()
            + QStringLiteral(") in the running Quillmarsh (process ") + pid + QStringLiteral(").");
    if (const ActiveScan* ahead = app.scans().scanAhead(scan))
        text += QStringLiteral("\nQueued behind the scan of ") + scanPlace(*ahead) + u'.';
    return {0, text};
}

// The value carries nothing: that a reply comes at all shows the main thread is handling events.
int InstanceRequests::Ping()
{
    return 0;
}

// Qt D-Bus treats a non-const reference parameter as an output: the reply carries the returned
// code first and `message` second, the order in which call() reads them.
int InstanceRequests::ScanFolder(const QString& path, const QString& profile, QString& message)
{
    const InstanceAnswer answer = scanFolder(app_, path, profile);
    message = answer.message;
    return answer.code;
}

int InstanceRequests::BackUp(QString& message)
{
    // Keeps Qt from replying when the slot returns; the continuation below sends the reply
    // instead.
    setDelayedReply(true);
    // The request and its connection can only be asked for while the slot runs, so both are copied
    // for the later reply. `this->` is needed because the parameter hides the method of the same
    // name.
    const QDBusMessage request = this->message();
    QDBusConnection bus = connection();
    app_.backups().backUpForCommand().then(appContext(), whileAlive(this, [bus, request](const BackupReport& r) {
        // Success takes both an empty error and a folder to name. A stopped backup is tested first
        // and answered with 3, so that the command can tell it from a failure.
        const bool made = r.error.isEmpty() && !r.folder.isEmpty();
        if (r.stopped)
            bus.send(request.createReply({3, QStringLiteral("Stopped; no backup was made.")}));
        else
            bus.send(request.createReply({made ? 0 : 1, made ? r.folder : QStringLiteral("Backup failed: ") + r.error}));
    }));
    // Neither value reaches the caller, since the reply is delayed; they only complete the
    // signature.
    message.clear();
    return 0;
}

int InstanceRequests::StageRestore(const QString& path, QString& message)
{
    // The optional is the failure: a value says why staging was refused, and an empty one means it
    // worked.
    if (const std::optional<QString> failure = app_.backups().stageRestoreForCommand(path)) {
        message = QStringLiteral("Could not restore: ") + *failure;
        return 1;
    }
    message = QStringLiteral("Staged %1. The running Quillmarsh (process %2) relaunches now to apply it.")
                  .arg(path)
                  .arg(QCoreApplication::applicationPid());
    return 0;
}

bool InstanceRequests::ping(const QDBusConnection& bus, QString& failure)
{
    // An application that has just taken its name publishes its objects
    // once its stores are open: until then the path is unknown, which is
    // asked again, not taken for an answer.
    const QDeadlineTimer deadline(answerTimeoutMs);
    for (;;) {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(SessionInstance::serviceName),
                                                           QString::fromLatin1(objectPath),
                                                           QString::fromLatin1(interfaceName), QStringLiteral("Ping"));
        // Each attempt gets only what is left of the deadline: if the path is unknown after 50 ms,
        // the next call starts near 150 ms with about 2850 ms to go. The floor of 1 keeps the
        // timeout positive.
        const QDBusMessage reply = bus.call(call, QDBus::Block, int(std::max<qint64>(1, deadline.remainingTime())));
        if (reply.type() != QDBusMessage::ErrorMessage)
            return true;
        const QString name = reply.errorName();
        const bool notYet = name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
                            || name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
                            || name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface");
        const bool silent = name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
                            || name == QLatin1String("org.freedesktop.DBus.Error.Timeout");
        // Only the "not yet" errors are retried, and not with under 100 ms left, which the pause
        // below would use up. Silence and spent retries share one wording, with 3000 ms shown as 3
        // seconds; other errors keep the bus's own text.
        if (!notYet || deadline.remainingTime() < 100) {
            failure = notYet || silent
                          ? QStringLiteral("no answer within %1 seconds").arg(answerTimeoutMs / 1000)
                          : reply.errorMessage();
            return false;
        }
        QThread::msleep(100);
    }
}

bool InstanceRequests::call(const QDBusConnection& bus, const QString& method, const QVariantList& arguments,
                            int timeoutMs, InstanceAnswer& answer, QString& failure)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(SessionInstance::serviceName),
                                                       QString::fromLatin1(objectPath),
                                                       QString::fromLatin1(interfaceName), method);
    call.setArguments(arguments);
    // Qt would read -1 as the default D-Bus limit of some 25 seconds, too short for a long backup;
    // INT_MAX stands for no limit.
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs < 0 ? INT_MAX : timeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        failure = reply.errorMessage();
        return false;
    }
    const QList<QVariant> a = reply.arguments();
    // A reply with a code alone is accepted with an empty message, which is the shape of Ping's
    // answer.
    if (a.isEmpty()) {
        failure = QStringLiteral("the running Quillmarsh gave an answer of the wrong shape");
        return false;
    }
    answer.code = a[0].toInt();
    answer.message = a.size() > 1 ? a[1].toString() : QString();
    return true;
}

} // namespace qm

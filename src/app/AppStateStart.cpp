// The launch options that drive a start without anyone at the keyboard:
// which view opens, what is searched for, and a list of actions run one
// after another for demonstrations and end-to-end scripts. Every key is read
// when it is needed, so a launch argument wins over a stored default, and a
// stored "StartAction" applies at every start (and every showing of the
// window), as asked.
#include "AppState.h"

#include "ActiveScan.h"
#include "Defaults.h"
#include "Device.h"
#include "DriveMonitor.h"
#include "ScanCoordinator.h"

#include <QFutureWatcher>
#include <QHash>
#include <QPointer>

namespace qm {

namespace {

constexpr int64_t startActionGapMs = 1500;
constexpr int64_t ejectPollMs = 300;

bool anyLiveScan(const ScanCoordinator& scans)
{
    const QList<ActiveScan*>& all = scans.scans();
    return std::any_of(all.cbegin(), all.cend(), [](const ActiveScan* s) { return s && s->state().isLive(); });
}

} // namespace

void AppState::applyStartNavigation()
{
    const std::optional<QString> selection = defaults_->string(QStringLiteral("StartSelection"));
    if (!selection)
        return;
    static const QHash<QString, SidebarItem::Kind> entries = {
        {QStringLiteral("search"), SidebarItem::Kind::search},
        {QStringLiteral("wanted"), SidebarItem::Kind::wanted},
        {QStringLiteral("recents"), SidebarItem::Kind::recents},
        {QStringLiteral("duplicates"), SidebarItem::Kind::duplicates},
    };
    if (const auto it = entries.constFind(*selection); it != entries.cend()) {
        setSidebarSelection(SidebarItem::of(*it));
    } else if (*selection == QLatin1String("device")) {
        const QString wanted = defaults_->string(QStringLiteral("StartDevice"), QString()).toLower();
        for (Device* d : devices()) {
            if (d->label().toLower().contains(wanted)) {
                setSidebarSelection(SidebarItem::device(d->id()));
                break;
            }
        }
    }
    if (const std::optional<QString> text = defaults_->string(QStringLiteral("StartSearch")))
        setSearchText(*text);
}

void AppState::runStartActions()
{
    const std::optional<QString> list = defaults_->string(QStringLiteral("StartAction"));
    if (!list)
        return;
    // Pieces keep their spaces: " eject" is no action.
    const QStringList pieces = list->split(u',', Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        runStartAction(pieces);
}

void AppState::runStartAction(QStringList remaining)
{
    scheduler_->runAfter(startActionGapMs, this, [this, remaining]() mutable {
        const QString name = remaining.takeFirst();
        const auto next = [this, remaining] {
            if (!remaining.isEmpty())
                runStartAction(remaining);
        };
        if (name == QLatin1String("settings")) {
            mutateSettingsRequest([](qint64& n) { ++n; });
        } else if (name == QLatin1String("getinfo")) {
            const QList<Device*> all = devices();
            setDeviceInfoID(all.isEmpty() ? std::nullopt : std::optional<QUuid>(all.first()->id()));
        } else if (name == QLatin1String("onboarding")) {
            setShowOnboarding(true);
        } else if (name == QLatin1String("newdrive")) {
            if (!unknownVolumes_.isEmpty())
                setNewVolumePrompt(unknownVolumes_.first());
            else if (!monitor_->volumes().isEmpty())
                setNewVolumePrompt(monitor_->volumes().first());
            else
                setNewVolumePrompt(std::nullopt);
        } else if (name == QLatin1String("inspector")) {
            setShowInspector(!showInspector_);
        } else if (name == QLatin1String("drop")) {
            if (const std::optional<QString> path = defaults_->string(QStringLiteral("StartDropPath")))
                handleDrop({*path});
        } else if (name == QLatin1String("backup")) {
            // The only action waited for before the next wait begins.
            // A failed backup reports itself; the list goes on either way.
            auto* watcher = new QFutureWatcher<void>(this);
            connect(watcher, &QFutureWatcher<void>::finished, this, [watcher, next] {
                watcher->deleteLater();
                next();
            });
            watcher->setFuture(backups().backUpNow(false));
            return;
        } else if (name == QLatin1String("scan")) {
            for (Device* d : devices()) {
                if (onlineDeviceIDs_.contains(d->id())) {
                    requestScan(*d, nullptr, QString(), false);
                    break;
                }
            }
        } else if (name == QLatin1String("adddrive")) {
            addAndScanVolumeForTesting();
        } else if (name == QLatin1String("eject")) {
            ejectForTesting(false);
        } else if (name == QLatin1String("ejectafterscan")) {
            ejectForTesting(true);
        }
        next();
    });
}

void AppState::addAndScanVolumeForTesting()
{
    const QString wanted = defaults_->string(QStringLiteral("StartVolumeName"), QString()).toLower();
    if (wanted.isEmpty())
        return;
    const QList<DetectedVolume>& volumes = monitor_->volumes();
    const auto chosen = std::find_if(volumes.cbegin(), volumes.cend(),
                                     [&](const DetectedVolume& v) { return v.name.toLower().contains(wanted); });
    if (chosen == volumes.cend())
        return;
    const DetectedVolume volume = *chosen; // addDevice refreshes what is mounted
    const auto [device, record] = addDevice(volume, volume.name, std::nullopt, QString(), QString(), QString());
    if (!device || !record)
        return;
    // The declared defaults, not the saved ones nor the device's rules.
    enqueueScan(*device, *record, volume.mountPath, QString(), ScanOptions(), false);
}

void AppState::ejectForTesting(bool afterScans)
{
    const QString wanted = defaults_->string(QStringLiteral("StartVolumeName"), QString()).toLower();
    auto attempt = std::make_shared<std::function<void()>>();
    // The function holds itself only through the scheduled task, so it goes
    // once the eject has been started.
    *attempt = [this, wanted, afterScans, weak = std::weak_ptr<std::function<void()>>(attempt)] {
        if (afterScans && anyLiveScan(*scans_)) {
            if (const auto again = weak.lock())
                scheduler_->runAfter(ejectPollMs, this, [again] { (*again)(); });
            return;
        }
        if (wanted.isEmpty())
            return;
        for (Device* d : devices()) {
            if (d->label().toLower().contains(wanted)) {
                eject(*d, false);
                return;
            }
        }
    };
    // A task of its own, as the actions after it do not wait for it.
    scheduler_->runAfter(0, this, [attempt] { (*attempt)(); });
}

} // namespace qm

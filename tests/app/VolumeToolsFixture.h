#pragma once
// AppState with the volume and disk-image tools faked: the attach, detach,
// probe, mount table, eject, open-file listing and log answer from (and
// record into) the fixture, so tests can change them after AppState exists.
// The tools that run on workers take the fixture's lock.
#include "AppCoreFixture.h"

#include "ActiveScan.h"
#include "DeviceScanRules.h"
#include "ScanCoordinator.h"

#include <QThread>

#include <mutex>

namespace qm::test {

class VolumeToolsFixture : public AppCoreFixture {
protected:
    struct EjectCall {
        QString mountPath;
        QString name;
        bool force = false;
    };

    void SetUp() override
    {
        AppState::Options o = options();
        o.tools.attach = [this](const QString& path) {
            const std::lock_guard lock(mutex);
            attached << path;
            if (attachFailure)
                throw DiskImageError(*attachFailure);
            return image;
        };
        o.tools.detach = [this](const MountedImage& m) {
            const std::lock_guard lock(mutex);
            detached << m;
            detachedOnMainThread = detachedOnMainThread || QThread::currentThread() == qApp->thread();
        };
        o.tools.probe = [this](const QString& mountPoint) -> std::optional<DetectedVolume> {
            const std::lock_guard lock(mutex);
            probed << mountPoint;
            const auto it = probes.find(mountPoint);
            return it == probes.end() ? std::nullopt : it->second;
        };
        o.tools.mountTable = [this] { return mountTable; };
        o.tools.eject = [this](const QString& mountPath, const QString& name, bool force) {
            ejects.append({mountPath, name, force});
            const auto it = ejectOutcomes.find(mountPath);
            return QtFuture::makeReadyFuture(it == ejectOutcomes.end() ? EjectOutcome::ejected() : it->second);
        };
        o.tools.listHolders = [this](const QString& mountPath, int32_t) {
            const std::lock_guard lock(mutex);
            holderLists << mountPath;
            return holders;
        };
        o.tools.log = [this](const QString& line) { logged << line; };
        state = std::make_unique<AppState>(o);
    }

    // A mount table entry.
    static MountEntry mountAt(const QString& mountPoint)
    {
        MountEntry e;
        e.mountPoint = mountPoint;
        e.root = QStringLiteral("/");
        e.fsType = QStringLiteral("ext4");
        return e;
    }
    // Every scan of the coordinator has ended.
    bool scansEnded()
    {
        const QList<ActiveScan*>& scans = app().scans().scans();
        return std::all_of(scans.cbegin(), scans.cend(), [](const ActiveScan* s) { return s->state().isEnded(); });
    }
    int detachCount()
    {
        const std::lock_guard lock(mutex);
        return int(detached.size());
    }
    void setScanningAllowed(Device& d, bool allowed)
    {
        DeviceScanRules rules;
        rules.allowScanning = allowed;
        d.setRulesJSON(rules.json());
        ASSERT_TRUE(app().container().save());
    }

    std::mutex mutex;
    MountedImage image;
    std::optional<QString> attachFailure;
    std::map<QString, std::optional<DetectedVolume>> probes;
    QList<MountEntry> mountTable{mountAt(QStringLiteral("/"))};
    std::map<QString, EjectOutcome> ejectOutcomes;
    QList<OpenFileHolder> holders;

    QStringList attached;        // guarded by mutex
    QList<MountedImage> detached; // guarded by mutex
    bool detachedOnMainThread = false; // guarded by mutex
    QStringList probed;          // guarded by mutex
    QStringList holderLists;     // guarded by mutex
    QList<EjectCall> ejects;     // main thread
    QStringList logged;          // main thread
};

} // namespace qm::test

// Cataloguing a disk image: it is attached read-only, each of its volumes is
// identified (or added as a device of kind disk image) and scanned, and the
// image is detached once the last scan accepted for it has ended, or at once
// when none was accepted. Counting accepted scans, rather than waiting for
// the scan of the last volume, keeps a refused last volume from leaving the
// image attached for good, and keeps the first of two scans running at once
// from detaching the image under the other.
//
// Attaching, probing and detaching run on workers (a detach may take three
// tool runs of a minute each); everything else on the main thread.
#include "AppState.h"

#include "ActiveScan.h"
#include "Device.h"
#include "MainThreadFollowUp.h"
#include "RegistryStore.h"
#include "VolumeRecord.h"

#include <QFileInfo>
#include <QtConcurrent>

namespace qm {

struct AppState::DiskImageRun {
    QString path;
    QString baseName;
    MountedImage image;
    int liveScans = 0;       // accepted and not yet ended
    bool handedOn = false;   // every volume has been looked at
    bool detached = false;
    QPromise<void> done;
};

namespace {

struct Attached {
    std::optional<MountedImage> image;
    QString failure;
};

} // namespace

QFuture<void> AppState::runDiskImageCatalog(const QString& path)
{
    auto run = std::make_shared<DiskImageRun>();
    run->path = path;
    run->baseName = QFileInfo(path).completeBaseName();
    run->done.start();
    QFuture<void> done = run->done.future();

    auto attach = options_.tools.attach;
    const QFuture<Attached> attached = QtConcurrent::run([attach, path]() -> Attached {
        try {
            return {attach(path), {}};
        } catch (const DiskImageError& e) {
            return {std::nullopt, e.description()};
        } catch (const std::exception& e) {
            return {std::nullopt, QString::fromUtf8(e.what())};
        }
    });
    whenFinished(attached, this, [this, run](const QFuture<Attached>& f) {
        const Attached a = f.result();
        if (!a.image) {
            setAlert(AlertInfo(QStringLiteral("Could not catalog disk image"), a.failure));
            run->done.finish();
            return;
        }
        run->image = *a.image;
        catalogImageVolume(run, 0);
    });
    return done;
}

void AppState::catalogImageVolume(const std::shared_ptr<DiskImageRun>& run, int index)
{
    const QStringList& mountPoints = run->image.mountPoints;
    if (index >= mountPoints.size()) {
        run->handedOn = true;
        if (run->liveScans == 0)
            detachImage(run->image);
        run->detached = run->liveScans == 0;
        setSidebarSelection(SidebarItem::dashboard());
        run->done.finish();
        return;
    }
    const QString mountPoint = mountPoints.at(index);
    auto probe = options_.tools.probe;
    // One mount point after another, never side by side.
    const QFuture<std::optional<DetectedVolume>> probed =
        QtConcurrent::run([probe, mountPoint] { return probe(mountPoint); });
    whenFinished(probed, this, [this, run, index, mountPoint](const QFuture<std::optional<DetectedVolume>>& f) {
        std::optional<DetectedVolume> v = f.result();
        if (!v) {
            catalogImageVolume(run, index + 1);
            return;
        }
        v->kind = DeviceKind::diskImage;
        v->isDiskImage = true;
        const QString label = run->image.mountPoints.size() == 1
                                  ? run->baseName
                                  : run->baseName + QStringLiteral(" - ") + v->name;
        Device* d = nullptr;
        VolumeRecord* r = matchVolumeRecord(*v);
        if (r) {
            d = r->device();
            if (!d) {
                catalogImageVolume(run, index + 1);
                return;
            }
        } else {
            std::tie(d, r) = addDevice(*v, label, DeviceKind::diskImage, QString(), QString(), QString());
            d->setNotes(QStringLiteral("Disk image: ") + run->path);
        }
        d->setLastMountPath(run->path);
        container_->save(); // a failed save leaves the fields set in memory
        // The drive monitor does not announce our own image mounts, so the
        // volume is entered as online here.
        mutateVolumeMounts([&](QMap<QUuid, QString>& m) { m.insert(r->id(), mountPoint); });
        mutateOnlineDeviceIDs([&](QSet<QUuid>& s) { s.insert(d->id()); });
        // The clean-up may run on any thread; the count lives on this one.
        QPointer<AppState> self(this);
        const auto ended = [self, run] {
            if (AppState* state = self.data())
                QMetaObject::invokeMethod(
                    state, [self, run] { if (self) self->imageScanEnded(run); }, Qt::QueuedConnection);
        };
        if (enqueueScan(*d, *r, mountPoint, QString(), std::nullopt, false, ended))
            ++run->liveScans;
        catalogImageVolume(run, index + 1);
    });
}

void AppState::imageScanEnded(const std::shared_ptr<DiskImageRun>& run)
{
    --run->liveScans;
    if (run->handedOn && run->liveScans == 0 && !run->detached) {
        run->detached = true;
        detachImage(run->image);
    }
}

void AppState::detachImage(const MountedImage& image)
{
    auto detach = options_.tools.detach;
    imageDetaches_.addFuture(QtConcurrent::run([detach, image] { detach(image); }));
}

} // namespace qm

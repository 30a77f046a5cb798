// The backup passes: every snapshot of a backup database that the catalog
// does not know yet is walked, oldest first, into one tree per machine
// ("Backups.backupdb/<machine>/..."; the snapshot folder's own name never
// appears in a path), and recorded once all of its files are written.
//
// Machine sparse bundles cannot be attached here (no reader for the
// format), so the bundle pass reports each changed bundle and walks
// nothing; its catalogued contents stay through the protected prefix.
#include "ScanRunner.h"

#include "FileNames.h"

#include <QFileInfo>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace qm {

QString ScanRunner::snapshotPhase(const QString& machine, const QDateTime& date) const
{
    // The user's locale, medium date and short time.
    std::unique_ptr<icu::DateFormat> f(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort));
    QString text;
    if (f) {
        icu::UnicodeString out;
        f->format(UDate(date.toMSecsSinceEpoch()), out);
        text = QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
    } else {
        text = date.toLocalTime().toString(Qt::ISODate);
    }
    return QStringLiteral("Time Machine: ") + machine + QLatin1Char(' ') + text;
}

void ScanRunner::scanTimeMachine(const QString& backupDB, const QString& prefix)
{
    const ScanJob& job = scan_.job;
    CatalogStore& store = scan_.store;
    scan_.progress.phase = QStringLiteral("Time Machine");
    const QHash<QString, QList<TMSnapshot>> machines = TimeMachineDetector::snapshots(backupDB);
    if (machines.isEmpty()) {
        scan_.log(QStringLiteral("Time Machine: no readable snapshots found in ") + QFileInfo(backupDB).fileName() +
            QStringLiteral(" (APFS snapshots may need file access or must be mounted)"));
        return;
    }
    scan_.summary.detectedTimeMachine = true;

    const QString dbPath = prefix + QStringLiteral("Backups.backupdb");
    store.ensureDirectory(job.deviceID, job.volumeID, dbPath, job.scanNo);

    QStringList names = machines.keys();
    std::sort(names.begin(), names.end());
    for (const QString& machine : names) {
        QSet<QString> known;
        try {
            known = store.knownSnapshotNames(job.deviceID, job.volumeID, machine);
        } catch (const std::exception&) {
            known.clear();
        }
        const QString machinePath = dbPath + QLatin1Char('/') + machine;
        store.ensureDirectory(job.deviceID, job.volumeID, machinePath, job.scanNo);

        for (const TMSnapshot& snap : machines.value(machine)) {
            if (known.contains(snap.name))
                continue;
            scan_.pauseCheckpoint();
            scan_.currentSnapshot = snap.date;
            walker_.resetSnapshotFiles();
            scan_.progress.phase = snapshotPhase(machine, snap.date);
            walker_.walk(FileNames::toNative(snap.path), machinePath, snap.date);
            flusher_.flush();
            try {
                store.recordSnapshot(job.deviceID, job.volumeID, machine, snap.name, snap.date,
                                     walker_.snapshotFiles());
            } catch (const std::exception&) {
            }
            ++scan_.summary.snapshotsScanned;
        }
    }
    scan_.currentSnapshot.reset();
}

void ScanRunner::scanSparsebundles()
{
    const QList<Bundle> bundles = walker_.bundles();
    for (const Bundle& bundle : bundles) {
        scan_.pauseCheckpoint();
        if (bundle.unchanged)
            continue;
        const QString name = QFileInfo(bundle.url).fileName();
        scan_.progress.phase = QStringLiteral("Mounting ") + name + QStringLiteral(" read-only");
        scan_.progress.currentPath = bundle.rel;
        scan_.emitIfDue(true);

        MountedImage image;
        try {
            image = scan_.env.attach(bundle.url);
        } catch (const DiskImageError& e) {
            scan_.log(name + QStringLiteral(": ") + e.description());
            continue;
        } catch (const std::exception& e) {
            scan_.log(name + QStringLiteral(": ") + ScanContext::describe(e));
            continue;
        }

        // Detached exactly once, whatever happens: a loop device freed twice
        // may by then belong to another image.
        bool found = false;
        try {
            for (const QString& mountPoint : image.mountPoints) {
                if (const auto db = TimeMachineDetector::backupDB(mountPoint)) {
                    found = true;
                    scanTimeMachine(*db, bundle.rel + QLatin1Char('/'));
                }
            }
        } catch (const ScanCancelled&) {
            scan_.currentSnapshot.reset();
            scan_.env.detach(image);
            throw;
        } catch (const std::exception& e) {
            scan_.currentSnapshot.reset();
            scan_.env.detach(image);
            scan_.log(name + QStringLiteral(": ") + ScanContext::describe(e));
            continue;
        }
        if (!found)
            scan_.log(name + QStringLiteral(": mounted but no Backups.backupdb found"));
        scan_.currentSnapshot.reset();
        scan_.env.detach(image);
    }
}

} // namespace qm

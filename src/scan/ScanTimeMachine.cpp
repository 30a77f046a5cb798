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
    progress_.phase = QStringLiteral("Time Machine");
    const QHash<QString, QList<TMSnapshot>> machines = TimeMachineDetector::snapshots(backupDB);
    if (machines.isEmpty()) {
        log(QStringLiteral("Time Machine: no readable snapshots found in ") + QFileInfo(backupDB).fileName() +
            QStringLiteral(" (APFS snapshots may need file access or must be mounted)"));
        return;
    }
    summary_.detectedTimeMachine = true;

    const QString dbPath = prefix + QStringLiteral("Backups.backupdb");
    store_.ensureDirectory(job_.deviceID, job_.volumeID, dbPath, job_.scanNo);

    QStringList names = machines.keys();
    std::sort(names.begin(), names.end());
    for (const QString& machine : names) {
        QSet<QString> known;
        try {
            known = store_.knownSnapshotNames(job_.deviceID, job_.volumeID, machine);
        } catch (const std::exception&) {
            known.clear();
        }
        const QString machinePath = dbPath + QLatin1Char('/') + machine;
        store_.ensureDirectory(job_.deviceID, job_.volumeID, machinePath, job_.scanNo);

        for (const TMSnapshot& snap : machines.value(machine)) {
            if (known.contains(snap.name))
                continue;
            pauseCheckpoint();
            currentSnapshot_ = snap.date;
            snapshotFiles_ = 0;
            progress_.phase = snapshotPhase(machine, snap.date);
            walk(FileNames::toNative(snap.path), machinePath, snap.date);
            flush();
            try {
                store_.recordSnapshot(job_.deviceID, job_.volumeID, machine, snap.name, snap.date, snapshotFiles_);
            } catch (const std::exception&) {
            }
            ++summary_.snapshotsScanned;
        }
    }
    currentSnapshot_.reset();
}

void ScanRunner::scanSparsebundles()
{
    const QList<Bundle> bundles = tmBundles_;
    for (const Bundle& bundle : bundles) {
        pauseCheckpoint();
        if (bundle.unchanged)
            continue;
        const QString name = QFileInfo(bundle.url).fileName();
        progress_.phase = QStringLiteral("Mounting ") + name + QStringLiteral(" read-only");
        progress_.currentPath = bundle.rel;
        emitIfDue(true);

        MountedImage image;
        try {
            image = env_.attach(bundle.url);
        } catch (const DiskImageError& e) {
            log(name + QStringLiteral(": ") + e.description());
            continue;
        } catch (const std::exception& e) {
            log(name + QStringLiteral(": ") + describe(e));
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
            currentSnapshot_.reset();
            env_.detach(image);
            throw;
        } catch (const std::exception& e) {
            currentSnapshot_.reset();
            env_.detach(image);
            log(name + QStringLiteral(": ") + describe(e));
            continue;
        }
        if (!found)
            log(name + QStringLiteral(": mounted but no Backups.backupdb found"));
        currentSnapshot_.reset();
        env_.detach(image);
    }
}

} // namespace qm

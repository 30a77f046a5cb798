#pragma once
// The registry store: the devices, volumes, scan runs, wanted entries, saved
// searches and connection watches, kept in one SQLite file "Catalog.store" in
// the catalog folder (with its "-wal" and "-shm" companions), one table per
// record type, schema version "1.0.0" in a meta table.
//
// The store is the main thread's working set: every stored record is loaded
// when the store opens and handed out as one object per record (fetching the
// same record twice gives the same object). Callers change records, insert
// and remove them, then save; a save writes every pending change in one
// transaction. Removing a device takes its volumes and scans with it.
//
// A failed save is never silent: the changes stay pending, the store keeps
// the error text and emits saveFailed, so the application can tell the user
// and a later save can still write them. After a save that wrote anything,
// recordsChanged tells observers (the views' live lists) which record types
// to fetch again.
//
// Main thread only. Records of a deleted, saved record are freed with
// deleteLater(), so code that keeps a record across event-loop turns holds it
// through QPointer.
#include "RecordTypes.h"
#include "RegistryError.h"
#include "RegistryRecord.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <memory>

namespace qm {

class SQLiteConnection;

class RegistryStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* fileName = "Catalog.store";
    static constexpr const char* schemaVersion = "1.0.0";
    // The problem text a scan record gets when it was left "running" by a
    // process that ended before the scan did.
    static constexpr const char* interruptedScanText = "Scan did not finish: the program ended while it was running";

    // Opens (creating when missing) "Catalog.store" in the folder. Raises
    // RegistryError when the file cannot be opened or read, or was written
    // with another schema version.
    explicit RegistryStore(const QString& catalogFolder, QObject* parent = nullptr);
    // inMemory: an empty registry that lives as long as the object and
    // touches no file. readOnly: the file as another process keeps it, for a
    // process that only reads; nothing is created or repaired and every save
    // fails (the file must exist). readWrite is the constructor above: only
    // the process holding the catalog folder's lock opens it so, since
    // opening repairs scans left running.
    enum class OpenMode { readWrite, readOnly, inMemory };
    RegistryStore(const QString& catalogFolder, OpenMode mode, QObject* parent = nullptr);
    ~RegistryStore() override;

    QString path() const { return path_; }
    OpenMode mode() const { return mode_; }

    // Takes the new record into the store (and over as its owner); it is
    // written at the next save.
    void insert(RegistryRecord* record);
    // Deletes the record at the next save; a device takes its volumes and
    // scans with it. The record leaves every fetch at once.
    void remove(RegistryRecord* record);
    // Writes every pending change in one transaction. False when it failed;
    // the error is then in lastSaveError() and was signalled.
    bool save();

    bool hasChanges() const { return !pending_.isEmpty(); }
    // The text of the last failed save (or of a failed repair at opening);
    // empty once a save succeeds.
    const QString& lastSaveError() const { return lastSaveError_; }

    // The records of one type that pass `where`, in `before` order (stable;
    // load and insertion order otherwise), at most `limit` when it is above 0.
    template <class R>
    QList<R*> fetch(const std::function<bool(const R&)>& where = {},
                    const std::function<bool(const R&, const R&)>& before = {}, qsizetype limit = 0) const;
    // The record of one type with this id, or null.
    template <class R>
    R* find(const QUuid& id) const;

    // The devices ordered by label as people sort names: letter case aside
    // and numbers by value ("Disk 2" before "Disk 10").
    QList<Device*> devicesByLabel() const;

    // A consistent copy of the saved state at `target`, replacing any file
    // there. Raises RegistryError.
    void vacuumInto(const QString& target) const;

    // Makes every later write fail the way a read-only store file does, so
    // the failure path can be exercised even by a user who may write
    // anything (root).
    void setQueryOnlyForTesting(bool on);

    // The ids of the devices whose scans this opening found left running by
    // a process that ended mid-scan (and marked failed): their totals are
    // those of before that scan, not of the rows it wrote.
    const QSet<QString>& devicesOfInterruptedScans() const { return interruptedDevices_; }

signals:
    void recordsChanged(qm::RecordType type);
    void saveFailed(const QString& message);

private:
    friend class RegistryRecord;
    void noteChanged(RegistryRecord* record);
    void createOrCheckSchema();
    void repairInterruptedScans();
    void loadAll();
    void drop(RegistryRecord* record);
    void writePending(RegistryRecord* record);
    static int slot(RecordType t) { return int(t); }

    QString path_;
    OpenMode mode_ = OpenMode::readWrite;
    std::unique_ptr<SQLiteConnection> db_;
    QList<RegistryRecord*> records_[6];       // live records per type, in load and insertion order
    QHash<QUuid, RegistryRecord*> byId_[6];   // the identity map per type
    QList<RegistryRecord*> pending_;          // inserted, changed or deleted since the last save
    QString lastSaveError_;
    QSet<QString> interruptedDevices_;
};

template <class R>
QList<R*> RegistryStore::fetch(const std::function<bool(const R&)>& where,
                               const std::function<bool(const R&, const R&)>& before, qsizetype limit) const
{
    QList<R*> out;
    for (RegistryRecord* r : records_[slot(R::type)]) {
        R* typed = static_cast<R*>(r);
        if (!where || where(*typed))
            out.append(typed);
    }
    if (before)
        std::stable_sort(out.begin(), out.end(), [&](const R* a, const R* b) { return before(*a, *b); });
    if (limit > 0 && out.size() > limit)
        out.resize(limit);
    return out;
}

template <class R>
R* RegistryStore::find(const QUuid& id) const
{
    return static_cast<R*>(byId_[slot(R::type)].value(id, nullptr));
}

} // namespace qm

#include "RegistryStore.h"

#include "RegistryTables.h"
#include "SQLiteConnection.h"
#include "SQLiteUri.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace qm {

namespace {

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString selectSql(const RegistryTables::Table& t)
{
    QStringList cols;
    for (const QString& c : t.columns)
        cols << quoted(c);
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(cols.join(QStringLiteral(", ")), quoted(t.name));
}

QString insertSql(const RegistryTables::Table& t)
{
    QStringList cols;
    QStringList marks;
    for (const QString& c : t.columns) {
        cols << quoted(c);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quoted(t.name), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// Every column but the id, set from the values in column order; the id is
// bound last. A plain UPDATE, never a replace: replacing a device row would
// cascade to its volumes and scans.
QString updateSql(const RegistryTables::Table& t)
{
    QStringList sets;
    for (const QString& c : t.columns.mid(1))
        sets << quoted(c) + QStringLiteral(" = ?");
    return QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(quoted(t.name), sets.join(QStringLiteral(", ")));
}

void assertMainThread(const QObject* o)
{
    Q_ASSERT_X(o->thread() == QThread::currentThread(), "RegistryStore", "used off the main thread");
    Q_UNUSED(o);
}

} // namespace

RegistryStore::RegistryStore(const QString& catalogFolder, QObject* parent)
    : RegistryStore(catalogFolder, OpenMode::readWrite, parent)
{
}

RegistryStore::RegistryStore(const QString& catalogFolder, OpenMode mode, QObject* parent)
    : QObject(parent), path_(QDir(catalogFolder).filePath(QString::fromLatin1(fileName))), mode_(mode)
{
    if (mode == OpenMode::readOnly && !QFile::exists(path_))
        throw RegistryError(QStringLiteral("there is no registry at %1").arg(path_));
    try {
        // Read only, a store nothing can be writing is read as it lies (SQLiteUri.h).
        if (mode == OpenMode::readOnly && readsAsItLies(path_))
            db_ = std::make_unique<SQLiteConnection>(immutableUri(path_), true);
        else
            db_ = std::make_unique<SQLiteConnection>(mode == OpenMode::inMemory ? QStringLiteral(":memory:") : path_);
        db_->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        if (mode == OpenMode::readOnly) {
            db_->exec(QStringLiteral("PRAGMA query_only = 1"));
            createOrCheckSchema();
            loadAll();
            return;
        }
        // Registry writes are few and small; every one must reach the disk.
        // A store that cannot be written keeps the journal mode it has, and
        // opens all the same: its first save then reports the failure.
        try {
            db_->exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        } catch (const SQLiteError&) {
        }
        db_->exec(QStringLiteral("PRAGMA synchronous = FULL"));
        createOrCheckSchema();
        repairInterruptedScans();
        loadAll();
    } catch (const SQLiteError& e) {
        for (auto& list : records_)
            qDeleteAll(list);
        throw RegistryError(e.message());
    }
}

RegistryStore::~RegistryStore()
{
    // Records are children of the store; devices go last so that no volume
    // or scan is left pointing at a freed device while it is destroyed.
    for (int t = 5; t >= 0; --t) {
        for (RegistryRecord* r : records_[t])
            delete r;
        records_[t].clear();
    }
    for (RegistryRecord* r : pending_)
        if (r->state_ == RegistryRecord::State::deleted)
            delete r;
}

void RegistryStore::createOrCheckSchema()
{
    const int64_t hasMeta = db_->scalarInt(
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'meta'"));
    if (hasMeta == 0) {
        if (mode_ == OpenMode::readOnly)
            throw SQLiteError(QStringLiteral("\"%1\" holds no registry").arg(path_));
        db_->exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            db_->exec(QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"));
            for (const RegistryTables::Table& t : RegistryTables::tables())
                db_->exec(t.createSql);
            db_->run(QStringLiteral("INSERT INTO meta (key, value) VALUES ('schema_version', ?)"),
                     {QString::fromLatin1(schemaVersion)});
            db_->exec(QStringLiteral("COMMIT"));
        } catch (...) {
            try {
                db_->exec(QStringLiteral("ROLLBACK"));
            } catch (const SQLiteError&) {
            }
            throw;
        }
        return;
    }
    QString version;
    db_->query(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'"), {},
               [&](const SQLiteConnection::Statement& row) { version = row.text(0); });
    if (version != QLatin1String(schemaVersion))
        throw SQLiteError(QStringLiteral("\"%1\" has schema version \"%2\"; this version of Quillmarsh reads \"%3\"")
                              .arg(path_, version, QString::fromLatin1(schemaVersion)));
}

void RegistryStore::repairInterruptedScans()
{
    // At opening no scan of this process can be running, so a "running"
    // record was left by a process that ended mid-scan. Left alone it would
    // say "running" for ever and its duration would keep growing.
    try {
        db_->query(QStringLiteral("SELECT DISTINCT device FROM \"ScanRecord\" WHERE statusRaw = 'running' AND device "
                                  "IS NOT NULL"),
                   {}, [&](const SQLiteConnection::Statement& row) { interruptedDevices_.insert(row.text(0)); });
        db_->run(QStringLiteral("UPDATE \"ScanRecord\" SET statusRaw = 'failed', endedAt = startedAt, "
                                "errorCount = errorCount + 1, "
                                "report = CASE WHEN report = '' THEN ?1 ELSE report || char(10) || ?1 END "
                                "WHERE statusRaw = 'running'"),
                 {QString::fromLatin1(interruptedScanText)});
    } catch (const SQLiteError& e) {
        // A store that cannot be written still opens; the first save reports.
        interruptedDevices_.clear();
        lastSaveError_ = e.message();
    }
}

void RegistryStore::loadAll()
{
    QHash<QString, Device*> devices;
    for (const RegistryTables::Table& t : RegistryTables::tables()) {
        db_->query(selectSql(t), {}, [&](const SQLiteConnection::Statement& row) {
            const RegistryTables::Loaded loaded = RegistryTables::load(t.type, row);
            RegistryRecord* r = loaded.record;
            r->store_ = this;
            r->state_ = RegistryRecord::State::clean;
            r->setParent(this);
            records_[slot(t.type)].append(r);
            byId_[slot(t.type)].insert(r->id(), r);
            if (t.type == RecordType::device)
                devices.insert(r->idText(), static_cast<Device*>(r));
            if (Device* owner = devices.value(loaded.deviceID)) {
                if (t.type == RecordType::volumeRecord) {
                    static_cast<VolumeRecord*>(r)->device_ = owner;
                    owner->volumes_.append(static_cast<VolumeRecord*>(r));
                } else if (t.type == RecordType::scanRecord) {
                    static_cast<ScanRecord*>(r)->device_ = owner;
                    owner->scans_.append(static_cast<ScanRecord*>(r));
                }
            }
        });
    }
}

void RegistryStore::insert(RegistryRecord* record)
{
    assertMainThread(this);
    if (!record || record->store_)
        return;
    record->store_ = this;
    record->state_ = RegistryRecord::State::inserted;
    record->setParent(this);
    records_[slot(record->recordType())].append(record);
    byId_[slot(record->recordType())].insert(record->id(), record);
    pending_.append(record);
}

void RegistryStore::remove(RegistryRecord* record)
{
    assertMainThread(this);
    if (!record || record->store_ != this || record->state_ == RegistryRecord::State::deleted)
        return;
    if (auto* device = qobject_cast<Device*>(record)) {
        const QList<VolumeRecord*> volumes = device->volumes_;
        const QList<ScanRecord*> scans = device->scans_;
        for (VolumeRecord* v : volumes)
            remove(v);
        for (ScanRecord* s : scans)
            remove(s);
    } else if (auto* volume = qobject_cast<VolumeRecord*>(record)) {
        if (volume->device_)
            volume->device_->volumes_.removeOne(volume);
        volume->device_ = nullptr;
    } else if (auto* scan = qobject_cast<ScanRecord*>(record)) {
        if (scan->device_)
            scan->device_->scans_.removeOne(scan);
        scan->device_ = nullptr;
    }
    drop(record);
}

void RegistryStore::drop(RegistryRecord* record)
{
    const int s = slot(record->recordType());
    records_[s].removeOne(record);
    byId_[s].remove(record->id());
    if (record->state_ == RegistryRecord::State::inserted) {
        // Never written: nothing to delete in the file.
        pending_.removeOne(record);
        record->store_ = nullptr;
        record->state_ = RegistryRecord::State::deleted;
        record->deleteLater();
        return;
    }
    record->state_ = RegistryRecord::State::deleted;
    if (!pending_.contains(record))
        pending_.append(record);
}

void RegistryStore::noteChanged(RegistryRecord* record)
{
    if (!pending_.contains(record))
        pending_.append(record);
}

void RegistryStore::writePending(RegistryRecord* r)
{
    const RegistryTables::Table& t = RegistryTables::table(r->recordType());
    switch (r->state_) {
    case RegistryRecord::State::deleted:
        db_->run(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(quoted(t.name)), {r->idText()});
        break;
    case RegistryRecord::State::inserted:
        db_->run(insertSql(t), RegistryTables::values(*r));
        break;
    case RegistryRecord::State::dirty: {
        SQLiteConnection::Params params = RegistryTables::values(*r);
        params.append(params.takeFirst());
        db_->run(updateSql(t), params);
        break;
    }
    case RegistryRecord::State::clean:
    case RegistryRecord::State::detached:
        break;
    }
}

bool RegistryStore::save()
{
    assertMainThread(this);
    if (pending_.isEmpty())
        return true;
    try {
        db_->exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            for (RegistryRecord* r : pending_)
                writePending(r);
            db_->exec(QStringLiteral("COMMIT"));
        } catch (const SQLiteError&) {
            // A failed COMMIT (a deferred key check, a full disk) leaves the
            // transaction open.
            try {
                db_->exec(QStringLiteral("ROLLBACK"));
            } catch (const SQLiteError&) {
            }
            throw;
        }
    } catch (const SQLiteError& e) {
        lastSaveError_ = e.message();
        emit saveFailed(lastSaveError_);
        return false;
    }

    QSet<int> touched;
    const QList<RegistryRecord*> written = std::exchange(pending_, {});
    for (RegistryRecord* r : written) {
        touched.insert(slot(r->recordType()));
        if (r->state_ == RegistryRecord::State::deleted) {
            r->store_ = nullptr;
            r->deleteLater();
        } else {
            r->state_ = RegistryRecord::State::clean;
        }
    }
    lastSaveError_.clear();
    for (int t = 0; t < 6; ++t)
        if (touched.contains(t))
            emit recordsChanged(RecordType(t));
    return true;
}

QList<Device*> RegistryStore::devicesByLabel() const
{
    // The C locale has no collation at all (Qt then compares code units and
    // ignores the numeric mode); English order is the neutral choice there.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return fetch<Device>({}, [&](const Device& a, const Device& b) { return collator.compare(a.label(), b.label()) < 0; });
}

void RegistryStore::vacuumInto(const QString& target) const
{
    // VACUUM INTO refuses an existing file, and a half-written copy must
    // never stand where a good one was: write beside it, then rename.
    const QString temp = target + QStringLiteral(".partial");
    QFile::remove(temp);
    try {
        db_->run(QStringLiteral("VACUUM INTO ?"), {temp});
    } catch (const SQLiteError& e) {
        QFile::remove(temp);
        throw RegistryError(e.message());
    }
    // Companions of an older file at the target would be replayed onto the
    // new copy when it is opened.
    QFile::remove(target + QStringLiteral("-wal"));
    QFile::remove(target + QStringLiteral("-shm"));
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temp);
        throw RegistryError(QStringLiteral("could not replace %1: %2").arg(target, reason));
    }
}

void RegistryStore::setQueryOnlyForTesting(bool on)
{
    db_->exec(on ? QStringLiteral("PRAGMA query_only = ON") : QStringLiteral("PRAGMA query_only = OFF"));
}

} // namespace qm

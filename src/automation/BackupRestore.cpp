// The two halves of a restore around a relaunch: staging, while the old
// catalog is still in use, and the swap at the next opening of the stores.
#include "BackupEngine.h"

#include "BackupError.h"
#include "BackupPolicy.h"
#include "CatalogDamage.h"
#include "DiskSpace.h"
#include "FileSizes.h"
#include "RegistryStore.h"
#include "SQLiteConnection.h"
#include "SQLiteError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace qm::BackupEngine {

namespace {

const QString catalogName = QStringLiteral("catalog.sqlite");
const QString registryName = QString::fromLatin1(RegistryStore::fileName);
const QString lzfseSuffix = QStringLiteral(".lzfse");

const QString macRegistryText = QStringLiteral(
    "This backup's device registry cannot be read here. To restore only its catalog, choose the "
    "catalog.sqlite.lzfse (or catalog.sqlite) file inside it.");

fs::path toPath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

void removeAll(const QString& path)
{
    std::error_code ignored;
    fs::remove_all(toPath(path), ignored);
}

bool isWithin(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + u'/');
}

// Our registry: sound, and carrying our schema marker. A store of another
// program (the registry of a backup made on another system) has no meta
// table, or another marker.
void checkRegistry(const QString& path)
{
    quickCheck(path);
    try {
        SQLiteConnection db(path, true);
        if (db.scalarInt(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='meta'")) != 1)
            throw BackupError(macRegistryText);
        QString version;
        db.query(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'"), {},
                 [&](SQLiteConnection::Statement& st) { version = st.text(0); }, false);
        if (version != QLatin1String(RegistryStore::schemaVersion))
            throw BackupError(macRegistryText);
    } catch (const SQLiteError&) {
        throw BackupError(macRegistryText);
    }
}

void copyEntry(const QString& from, const QString& to)
{
    fs::copy(toPath(from), toPath(to), fs::copy_options::recursive | fs::copy_options::copy_symlinks); // raises
}

std::error_code renameEntry(const QString& from, const QString& to)
{
    std::error_code ec;
    fs::rename(toPath(from), toPath(to), ec);
    return ec;
}

bool present(const QString& path)
{
    std::error_code ec;
    return fs::symlink_status(toPath(path), ec).type() != fs::file_type::not_found && !ec;
}

// The database's complaint about a staged file, in words that name the file
// of the backup it came from rather than the staging copy or the SQL.
[[noreturn]] void refuseUnreadable(const SQLiteError& e, const QString& file)
{
    if (e.message().contains(QLatin1String("not a database")))
        throw BackupError(QStringLiteral("%1 is not a Quillmarsh catalog: it is not a database file.").arg(file));
    if (CatalogDamage::isDamage(e.message()))
        throw BackupError(QStringLiteral("%1 is damaged: it is cut short or corrupt, so it cannot be restored.").arg(file));
    QString reason = e.message();
    if (const qsizetype sql = reason.indexOf(QLatin1String(" preparing: ")); sql >= 0)
        reason.truncate(sql);
    throw BackupError(QStringLiteral("%1 could not be read (%2).").arg(file, reason));
}

} // namespace

void stageRestore(const QString& source, const QString& catalogDirectory, const QDateTime& now,
                  const Defaults& defaults)
{
    const QFileInfo info(source);
    if (!info.exists())
        throw BackupError(QStringLiteral("The backup does not exist."));
    const bool isFolder = info.isDir();

    // Staging the catalog folder (or anything in it but its backups) would
    // copy the staging into itself, or the live files over their own swap.
    const QString real = info.canonicalFilePath();
    const QString catalog = QFileInfo(catalogDirectory).canonicalFilePath();
    if (!catalog.isEmpty() && isWithin(real, catalog) && !isWithin(real, catalog + QStringLiteral("/Backups")))
        throw BackupError(QStringLiteral("A backup inside the catalog folder cannot be restored; only one in its "
                                         "Backups folder can."));

    QStringList names;
    if (isFolder) {
        for (const QString& name :
             QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
            names << name;
        if (!names.contains(catalogName) && !names.contains(catalogName + lzfseSuffix))
            throw BackupError(QStringLiteral("The backup contains no catalog.sqlite."));
    }
    const int64_t size = isFolder ? FileSizes::directorySize(source) : FileSizes::fileSize(source);
    if (const auto low = DiskSpace::check(catalogDirectory, size, defaults))
        throw BackupError(QStringLiteral("Not enough free space for this backup. ") + low->message());

    const QString staging = QDir(catalogDirectory).filePath(stagingName);
    removeAll(staging);
    fs::create_directories(toPath(staging)); // raises
    try {
        const auto at = [&](const QString& name) { return staging + u'/' + name; };
        if (isFolder) {
            for (const QString& name : names) {
                const QString from = source + u'/' + name;
                if (name.endsWith(lzfseSuffix))
                    decompressFile(from, at(name.chopped(lzfseSuffix.size())));
                else
                    copyEntry(from, at(name));
            }
        } else if (info.fileName().endsWith(lzfseSuffix)) {
            decompressFile(source, at(catalogName));
        } else {
            copyEntry(source, at(catalogName));
        }
        if (!QFileInfo::exists(at(catalogName)))
            throw BackupError(QStringLiteral("The backup contains no catalog.sqlite."));
        const auto sourceOf = [&](const QString& name) {
            if (!isFolder)
                return source;
            return source + u'/' + (names.contains(name) ? name : name + lzfseSuffix);
        };
        try {
            verify(at(catalogName));
        } catch (const SQLiteError& e) {
            refuseUnreadable(e, sourceOf(catalogName));
        }
        if (QFileInfo::exists(at(registryName))) {
            try {
                checkRegistry(at(registryName));
            } catch (const SQLiteError& e) {
                refuseUnreadable(e, sourceOf(registryName));
            }
        }
        // A read-only check of a database in WAL mode leaves its (empty) log
        // files behind; they are not part of the backup and must not be put
        // in place beside the restored database.
        for (const QString& database : {catalogName, registryName}) {
            for (const char* suffix : {"-wal", "-shm"}) {
                const QString companion = database + QLatin1String(suffix);
                if (!names.contains(companion))
                    QFile::remove(at(companion));
            }
        }
    } catch (...) {
        removeAll(staging);
        throw;
    }

    QJsonObject marker;
    marker.insert(QStringLiteral("staging"), staging);
    marker.insert(QStringLiteral("requested"), now.toUTC().toString(Qt::ISODate));
    QSaveFile file(QDir(catalogDirectory).filePath(markerName));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(marker).toJson(QJsonDocument::Compact)) < 0
        || !file.commit())
        throw fs::filesystem_error("Could not write the restore marker", toPath(file.fileName()),
                                   std::make_error_code(std::errc::io_error));
}

PendingRestore applyPendingRestore(const QString& catalogDirectory, const QDateTime& now, const EntryMove& move)
{
    const QDir dir(catalogDirectory);
    const QString marker = dir.filePath(markerName);
    const QString staging = dir.filePath(stagingName);
    if (!QFileInfo::exists(marker))
        return {};
    const auto finish = [&] {
        QFile::remove(marker);
        removeAll(staging);
    };
    if (!QFileInfo::exists(staging + u'/' + catalogName)) {
        finish();
        return {};
    }
    const EntryMove moveEntry = move ? move : EntryMove(renameEntry);

    // What replaces what: each staged database with its log files, each
    // staged folder, and any other staged entry whose name is free.
    struct Unit {
        QString staged;           // name in the staging
        QStringList asideMembers; // live names moved aside first
    };
    std::vector<Unit> units;
    const QStringList stagedNames =
        QDir(staging).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : stagedNames) {
        if (name == catalogName || name == registryName)
            units.push_back({name, {name, name + QStringLiteral("-wal"), name + QStringLiteral("-shm")}});
        else if (name == QLatin1String("Thumbnails") || name == QLatin1String("Vectors"))
            units.push_back({name, {name}});
        else if (!present(dir.filePath(name)))
            units.push_back({name, {}});
        // Any other staged entry whose name is taken stays out: a live
        // entry is never replaced unasked.
    }

    const QString preRestore =
        dir.filePath(QStringLiteral("Backups/") + preRestorePrefix + BackupPolicy::timestampedName(now).mid(
                                                                         BackupPolicy::prefix.size()));
    std::error_code ec;
    fs::create_directories(toPath(preRestore), ec);
    if (ec || !QFileInfo(preRestore).isDir()) {
        finish();
        return {false, QStringLiteral("Could not create %1: %2").arg(preRestore, QString::fromStdString(ec.message()))};
    }

    // Every move is journalled so that a failure puts everything back.
    std::vector<std::pair<QString, QString>> done;
    const auto undo = [&] {
        for (auto it = done.rbegin(); it != done.rend(); ++it)
            moveEntry(it->second, it->first);
    };
    const auto step = [&](const QString& from, const QString& to, const QString& what) -> std::optional<QString> {
        if (const std::error_code failed = moveEntry(from, to)) {
            return QStringLiteral("Could not move %1 %2: %3")
                .arg(QFileInfo(from).fileName(), what, QString::fromStdString(failed.message()));
        }
        done.emplace_back(from, to);
        return std::nullopt;
    };
    std::optional<QString> failure;
    for (const Unit& unit : units) {
        for (const QString& member : unit.asideMembers) {
            if (!failure && present(dir.filePath(member)))
                failure = step(dir.filePath(member), preRestore + u'/' + member, QStringLiteral("aside"));
        }
    }
    for (const Unit& unit : units) {
        if (!failure)
            failure = step(staging + u'/' + unit.staged, dir.filePath(unit.staged), QStringLiteral("into place"));
    }
    if (failure) {
        undo();
        QDir().rmdir(preRestore);
        finish();
        return {false, failure};
    }
    finish();
    return {true, std::nullopt};
}

} // namespace qm::BackupEngine

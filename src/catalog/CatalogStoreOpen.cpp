// Opening the catalog: the folder, the three connections with their
// settings, the schema work on the writer, and the copy that backups and
// moves of the catalog folder are made from.
#include "CatalogStore.h"

#include "CatalogIntegrity.h"
#include "CatalogSearchIndexes.h"
#include "SQLiteUri.h"
#include "SmallPageCache.h"
#include "SortsInFiles.h"
#include "StopRequest.h"
#include "TempFolderVfs.h"
#include "UnmappedReads.h"
#include "WriteTransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace qm {

namespace {

const QString kDatabaseName = QStringLiteral("catalog.sqlite");
// Bytes per database page of a catalog made new.
constexpr int kPageSize = 16384;

// Creates the catalog folder with any missing parents and names the database
// file in it. std::filesystem raises its own error when the folder cannot be
// made.
QString prepareFolder(const QString& directory)
{
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(directory).toStdString()));
    return QDir(directory).filePath(kDatabaseName);
}

void execAll(SQLiteConnection& db, std::initializer_list<const char*> statements)
{
    for (const char* sql : statements)
        db.exec(QString::fromLatin1(sql));
}

// A text as an SQL string literal: enclosed in single quotes, each quote
// inside doubled. The one place where a path becomes part of SQL text.
QString sqlStringLiteral(const QString& text)
{
    QString inner = text;
    inner.replace(u'\'', QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

// Whether the search index file's renewer has the catalog in `directory`
// open now: it holds its lock all that time. A lock that cannot be asked
// about counts as not held.
bool renewerHoldsCatalog(const QString& directory)
{
    const QByteArray path = QFile::encodeName(QDir(directory).filePath(CatalogStore::renewerLockName));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace

const QString CatalogStore::renewerLockName = QStringLiteral("catalog.search-index.lock");

CatalogStore::CatalogStore(const QString& directory) : CatalogStore(directory, OpenMode::readWrite) {}

CatalogStore::CatalogStore(const QString& directory, OpenMode mode)
    : url_(mode == OpenMode::readOnly ? QDir(directory).filePath(kDatabaseName) : prepareFolder(directory)),
      readOnly_(mode == OpenMode::readOnly),
      thumbnails_(std::make_unique<ThumbnailStore>(QDir(directory).filePath(QStringLiteral("Thumbnails")))),
      vectorFiles_{QDir(directory).filePath(QStringLiteral("Vectors"))}
{
    // The writer sets write-ahead logging once; the mode lives in the file,
    // so the readers opened afterwards run in it too. Synchronous NORMAL and
    // in-memory temporary storage concern writes and are the writer's alone.
    // SQLite only says "disk I/O error" of a folder in the file's place.
    if (QFileInfo(url_).isDir())
        throw std::runtime_error(QStringLiteral("%1 is a folder, not a catalog file.").arg(url_).toStdString());
    if (readOnly_) {
        openReadOnly();
        return;
    }
    // SQLite removes the log when the last connection closes; one left
    // beside the file holding frames means the last process ended without
    // closing it (killed, or the machine stopped), and such a catalog is
    // checked. An empty log is what a reader that could not remove it (one
    // opened read-only) leaves, and says nothing was being written; a log
    // the search index file's renewer holds open is its own.
    const bool uncleanEnd = QFileInfo(url_ + QStringLiteral("-wal")).size() > 0
        && !renewerHoldsCatalog(QFileInfo(url_).path());
    // The writer's queue is its one user; the checkpointer only swaps its
    // hook while it is idle (see WalCheckpointer.h).
    // Its sorts that write runs out write them beside the catalog.
    tempFiles_ = std::make_unique<TempFolderVfs>(QFileInfo(url_).path());
    auto writerConn =
        std::make_unique<SQLiteConnection>(url_, false, SQLiteConnection::Locking::unlocked, tempFiles_->name());
    // The page size only takes on a new, empty file; an existing catalog
    // keeps its own. 16 KiB pages hold four times the index entries of the
    // default 4 KiB ones, so a row inserted walks and splits fewer pages and
    // a built index writes fewer: measured in 17 alternating pairs, a first
    // quick scan of 200,000 files took 8% less time (the median pair).
    writerConn->exec(QStringLiteral("PRAGMA page_size=%1").arg(kPageSize));
    execAll(*writerConn, {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA temp_store=MEMORY",
                          "PRAGMA cache_size=-65536", "PRAGMA mmap_size=268435456"});
    // The check, an upgrade and the indexes built below read whole tables.
    std::optional<UnmappedReads> unmapped(std::in_place, *writerConn);
    if (uncleanEnd)
        checkCatalogIntegrity(*writerConn);
    // A catalog of a newer release is refused before the base layout could
    // add anything to it; migrate() raises the newer-version error.
    if (writerConn->scalarInt(QStringLiteral("PRAGMA user_version")) > schemaVersion)
        migrate(*writerConn);
    createSchema(*writerConn);
    migrate(*writerConn);
    writerConn->watchSearchTables();
    // A catalog written before it had a search stamp gets one, so a search
    // index read from it can name the state it holds.
    writerConn->run(QStringLiteral("INSERT OR IGNORE INTO meta(key,value) VALUES(?, lower(hex(randomblob(8))))"),
                    {SQLiteConnection::searchStampKey});
    // A first scan that ended without building its dropped indexes again
    // or loading its staged full-text rows (the process was killed) leaves
    // them for this opening.
    {
        const SmallPageCache small(*writerConn);
        const SortsInFiles sorts(*writerConn);
        inWriteTransaction(*writerConn, [&] {
            loadStagedFullText(*writerConn);
            createSearchIndexes(*writerConn);
        });
    }
    unmapped.reset();
    checkpointer_ = std::make_unique<WalCheckpointer>(url_, writerConn->handle());
    writer_ = std::make_unique<DBQueue>(std::move(writerConn), QStringLiteral("catalog.writer"),
                                        QueuePriority::utility);
    writer_->setCloseOpenTransaction([this](SQLiteConnection& c) { groups_.commit(c); });

    // Readers are opened read-write like the writer but never write.
    auto searchConn = std::make_unique<SQLiteConnection>(url_);
    execAll(*searchConn, {"PRAGMA cache_size=-65536", "PRAGMA mmap_size=268435456"});
    searchQ_ = std::make_unique<DBQueue>(std::move(searchConn), QStringLiteral("catalog.search"),
                                         QueuePriority::userInitiated);

    auto browseConn = std::make_unique<SQLiteConnection>(url_);
    execAll(*browseConn, {"PRAGMA cache_size=-32768"});
    browseQ_ = std::make_unique<DBQueue>(std::move(browseConn), QStringLiteral("catalog.browse"),
                                         QueuePriority::userInitiated);
}

void CatalogStore::openReadOnly()
{
    // The writing process keeps the layout current; a reader only checks that
    // it can read it. The file must exist: a reader creates nothing.
    if (!QFileInfo::exists(url_))
        throw SQLiteError(QStringLiteral("there is no catalog at %1").arg(url_));
    // A catalog nothing can be writing is read as it lies (SQLiteUri.h).
    const bool immutable = readsAsItLies(url_);
    const auto open = [&](const char* cacheSize) {
        auto conn = std::make_unique<SQLiteConnection>(immutable ? immutableUri(url_) : url_, immutable);
        execAll(*conn, {"PRAGMA query_only=1", cacheSize});
        return conn;
    };
    auto writerConn = open("PRAGMA cache_size=-2048");
    const int64_t version = writerConn->scalarInt(QStringLiteral("PRAGMA user_version"));
    if (version > schemaVersion)
        migrate(*writerConn); // raises the newer-version error
    if (version != schemaVersion)
        throw SQLiteError(QStringLiteral("The catalog is at schema %1 and is being upgraded by another process.")
                              .arg(version));
    writer_ = std::make_unique<DBQueue>(std::move(writerConn), QStringLiteral("catalog.writer"),
                                        QueuePriority::utility);
    searchQ_ = std::make_unique<DBQueue>(open("PRAGMA cache_size=-65536"), QStringLiteral("catalog.search"),
                                         QueuePriority::userInitiated);
    browseQ_ = std::make_unique<DBQueue>(open("PRAGMA cache_size=-32768"), QStringLiteral("catalog.browse"),
                                         QueuePriority::userInitiated);
}

QString firstIntegrityProblem(SQLiteConnection& db)
{
    QString first;
    db.query(QStringLiteral("PRAGMA quick_check(1)"), {},
             [&](SQLiteConnection::Statement& row) {
                 const QStringList lines = (row.isNull(0) ? QString() : row.text(0)).split(u'\n');
                 for (const QString& line : lines)
                     if (first.isEmpty() && !line.startsWith(QLatin1String("***")))
                         first = line;
             },
             false);
    return first;
}

void checkCatalogIntegrity(SQLiteConnection& db)
{
    const QString first = firstIntegrityProblem(db);
    if (first == QLatin1String("ok"))
        return;
    // The log stays when this connection closes, so the next opening checks
    // again and meets the same damage instead of a catalog that looks sound.
    int persist = 1;
    sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    throw SQLiteError(QStringLiteral("database disk image is malformed: ") + first);
}

CatalogStore::~CatalogStore() = default;

QString CatalogStore::directory() const
{
    return QFileInfo(url_).path();
}

void CatalogStore::vacuumInto(const QString& destination, StopRequest* stop) const
{
    // VACUUM INTO refuses a file that is not empty; nothing there is fine too.
    QFile::remove(destination);
    writer_->sync([&](SQLiteConnection& db) {
        const StopRequest::Watch watch(stop, db);
        const SmallPageCache small(db);
        watch.stopNow();
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        watch.stopNow();
        db.exec(QStringLiteral("VACUUM INTO ") + sqlStringLiteral(destination));
    });
}

} // namespace qm

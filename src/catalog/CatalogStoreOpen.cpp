// Opening the catalog: the folder, the three connections with their
// settings, the schema work on the writer, and the copy that backups and
// moves of the catalog folder are made from.
#include "CatalogStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace qm {

namespace {

const QString kDatabaseName = QStringLiteral("catalog.sqlite");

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

} // namespace

CatalogStore::CatalogStore(const QString& directory)
    : url_(prepareFolder(directory)),
      thumbnails_(std::make_unique<ThumbnailStore>(QDir(directory).filePath(QStringLiteral("Thumbnails")))),
      vectorFiles_{QDir(directory).filePath(QStringLiteral("Vectors"))}
{
    // The writer sets write-ahead logging once; the mode lives in the file,
    // so the readers opened afterwards run in it too. Synchronous NORMAL and
    // in-memory temporary storage concern writes and are the writer's alone.
    auto writerConn = std::make_unique<SQLiteConnection>(url_);
    execAll(*writerConn, {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA temp_store=MEMORY",
                          "PRAGMA cache_size=-65536", "PRAGMA mmap_size=268435456"});
    // A catalog of a newer release is refused before the base layout could
    // add anything to it; migrate() raises the newer-version error.
    if (writerConn->scalarInt(QStringLiteral("PRAGMA user_version")) > schemaVersion)
        migrate(*writerConn);
    createSchema(*writerConn);
    migrate(*writerConn);
    writer_ = std::make_unique<DBQueue>(std::move(writerConn), QStringLiteral("catalog.writer"),
                                        QueuePriority::utility);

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

CatalogStore::~CatalogStore() = default;

QString CatalogStore::directory() const
{
    return QFileInfo(url_).path();
}

void CatalogStore::vacuumInto(const QString& destination) const
{
    // VACUUM INTO refuses a file that is not empty; nothing there is fine too.
    QFile::remove(destination);
    writer_->sync([&](SQLiteConnection& db) {
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        db.exec(QStringLiteral("VACUUM INTO ") + sqlStringLiteral(destination));
    });
}

} // namespace qm

#include "SearchIndexDelta.h"

#include "AcceleratorIndexFile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <map>
#include <stdexcept>

namespace qm {

const QString SearchIndexDelta::fileName = QStringLiteral("catalog.search-index.changes");

namespace {

constexpr char kMagic[] = "QMSRCHCH";
// Raised whenever what a document holds, or its order, changes.
constexpr quint32 kLayout = 1;

enum Bits : quint32 {
    hasItem = 1,
    deleted = 2,
    isDir = 4,
    hasModified = 8,
    hasText = 16,
    copyKnown = 32,
    inArchive = 64,
    hasHash = 128,
};

QByteArray bytes(const std::string& s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

void write(QDataStream& out, const AcceleratorIndex::Document& d)
{
    quint32 bits = (d.hasItem ? hasItem : 0) | (d.deleted ? deleted : 0) | (d.isDir ? isDir : 0)
        | (d.modified ? hasModified : 0) | (d.hasText ? hasText : 0) | (d.copy.known ? copyKnown : 0)
        | (d.copy.inArchive ? inArchive : 0) | (d.copy.hash ? hasHash : 0);
    out << qint64(d.id) << bits << d.name << d.path << qint64(d.size) << d.modified.value_or(0.0) << bytes(d.kind)
        << bytes(d.ext) << bytes(d.device) << bytes(d.copy.hash.value_or(std::string())) << bytes(d.copy.name)
        << quint32(d.length) << quint32(d.terms.size());
    for (const auto& [term, weight] : d.terms)
        out << bytes(term) << quint32(weight);
}

bool read(QDataStream& in, AcceleratorIndex::Document& d)
{
    qint64 id = 0, size = 0;
    quint32 bits = 0, length = 0, terms = 0;
    double modified = 0;
    QByteArray kind, ext, device, hash, copyName;
    in >> id >> bits >> d.name >> d.path >> size >> modified >> kind >> ext >> device >> hash >> copyName >> length
        >> terms;
    if (in.status() != QDataStream::Ok)
        return false;
    d.id = id;
    d.hasItem = bits & hasItem;
    d.deleted = bits & deleted;
    d.isDir = bits & isDir;
    d.hasText = bits & hasText;
    d.size = size;
    if (bits & hasModified)
        d.modified = modified;
    d.kind = kind.toStdString();
    d.ext = ext.toStdString();
    d.device = device.toStdString();
    d.copy.known = bits & copyKnown;
    d.copy.inArchive = bits & inArchive;
    if (bits & hasHash)
        d.copy.hash = hash.toStdString();
    d.copy.name = copyName.toStdString();
    d.length = length;
    d.terms.reserve(terms);
    for (quint32 k = 0; k < terms && in.status() == QDataStream::Ok; ++k) {
        QByteArray term;
        quint32 weight = 0;
        in >> term >> weight;
        d.terms.emplace_back(term.toStdString(), weight);
    }
    return in.status() == QDataStream::Ok;
}

QByteArray payloadOf(const AcceleratorChanges& changes)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << quint32(changes.docs.size());
    for (const AcceleratorIndex::Document& d : changes.docs)
        write(out, d);
    out << quint32(changes.flags.size());
    for (const auto& [id, removed] : changes.flags)
        out << qint64(id) << removed;
    return payload;
}

std::optional<AcceleratorChanges> changesOf(const QByteArray& payload)
{
    QDataStream in(payload);
    AcceleratorChanges out;
    quint32 docs = 0;
    in >> docs;
    if (in.status() != QDataStream::Ok || docs > uint64_t(payload.size()))
        return std::nullopt;
    out.docs.resize(docs);
    for (AcceleratorIndex::Document& d : out.docs)
        if (!read(in, d))
            return std::nullopt;
    quint32 flags = 0;
    in >> flags;
    if (in.status() != QDataStream::Ok || flags > uint64_t(payload.size()))
        return std::nullopt;
    out.flags.resize(flags);
    for (auto& [id, removed] : out.flags) {
        qint64 i = 0;
        in >> i >> removed;
        id = i;
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return out;
}

// Reads the header; false for a file of another kind or layout.
bool readHeader(QDataStream& in, QByteArray& base, QByteArray& to)
{
    QByteArray magic;
    quint32 layout = 0;
    in >> magic >> layout >> base >> to;
    return in.status() == QDataStream::Ok && magic == QByteArray(kMagic) && layout == kLayout;
}

} // namespace

QString SearchIndexDelta::pathBeside(const QString& catalogPath)
{
    return QFileInfo(catalogPath).dir().filePath(fileName);
}

std::optional<std::pair<QByteArray, QByteArray>> SearchIndexDelta::stampsOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QDataStream in(&file);
    QByteArray base, to;
    if (!readHeader(in, base, to))
        return std::nullopt;
    return std::pair{base, to};
}

std::optional<SearchIndexDelta> SearchIndexDelta::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QDataStream in(&file);
    SearchIndexDelta out;
    QByteArray payload, sum;
    if (!readHeader(in, out.base, out.to))
        return std::nullopt;
    in >> payload >> sum;
    if (in.status() != QDataStream::Ok || !in.atEnd()
        || sum != QCryptographicHash::hash(out.base + out.to + payload, QCryptographicHash::Sha256))
        return std::nullopt;
    std::optional<AcceleratorChanges> changes = changesOf(payload);
    if (!changes)
        return std::nullopt;
    out.changes = std::move(*changes);
    return out;
}

void SearchIndexDelta::save(const QString& path) const
{
    const QByteArray payload = payloadOf(changes);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("the search index's changes file cannot be written: "
                                 + file.errorString().toStdString());
    QDataStream out(&file);
    out << QByteArray(kMagic) << kLayout << base << to << payload
        << QCryptographicHash::hash(base + to + payload, QCryptographicHash::Sha256);
    // commit() flushes the file to disk before it renames it into place.
    if (out.status() != QDataStream::Ok || !file.commit())
        throw std::runtime_error("the search index's changes file cannot be written: "
                                 + file.errorString().toStdString());
}

void SearchIndexDelta::fold(const AcceleratorChanges& newer)
{
    std::map<int64_t, AcceleratorIndex::Document> docs;
    std::map<int64_t, bool> flags;
    for (AcceleratorIndex::Document& d : changes.docs)
        docs[d.id] = std::move(d);
    for (const auto& [id, removed] : changes.flags)
        flags[id] = removed;
    for (const AcceleratorIndex::Document& d : newer.docs) {
        docs[d.id] = d;
        flags.erase(d.id);
    }
    for (const auto& [id, removed] : newer.flags) {
        const auto it = docs.find(id);
        if (it == docs.end())
            flags[id] = removed;
        else if (it->second.hasItem)
            it->second.deleted = removed;
    }
    changes.docs.clear();
    changes.flags.clear();
    for (auto& [id, d] : docs)
        changes.docs.push_back(std::move(d));
    changes.flags.assign(flags.begin(), flags.end());
}

QByteArray servedSearchStamp(const QString& catalogPath)
{
    const QByteArray base = AcceleratorIndexFile::stampOf(AcceleratorIndexFile::pathBeside(catalogPath));
    if (base.isEmpty())
        return base;
    const auto stamps = SearchIndexDelta::stampsOf(SearchIndexDelta::pathBeside(catalogPath));
    return stamps && stamps->first == base ? stamps->second : base;
}

std::unique_ptr<AcceleratorIndex> loadSearchIndexAt(const QString& catalogPath, const QByteArray& stamp)
{
    std::optional<AcceleratorIndexFile::Loaded> loaded =
        AcceleratorIndexFile::load(AcceleratorIndexFile::pathBeside(catalogPath));
    if (!loaded || stamp.isEmpty())
        return nullptr;
    if (loaded->stamp == stamp)
        return std::move(loaded->index);
    const std::optional<SearchIndexDelta> delta = SearchIndexDelta::load(SearchIndexDelta::pathBeside(catalogPath));
    if (!delta || delta->base != loaded->stamp || delta->to != stamp)
        return nullptr;
    if (!applyAcceleratorChanges(delta->changes, *loaded->index))
        return nullptr;
    return std::move(loaded->index);
}

} // namespace qm

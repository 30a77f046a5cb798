/*
 * Stores the changes file and joins it to the index file to reach a wanted catalog stamp. save()
 * writes a header with both stamps, then the id lists, the difference and a checksum; load() reads
 * them in that order and gives nothing when a check fails. servedSearchStamp() tells which state
 * the two files claim to hold, while loadSearchIndexAt() loads them, applying the difference only
 * when the stamps link up.
 */
#include "SearchIndexDelta.h"

#include "AcceleratorIndexFile.h"
#include "AcceleratorIndexSegment.h"
#include "SearchIndexPreload.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>
#include <initializer_list>
#include <string_view>
#include <stdexcept>

namespace qm {

const QString SearchIndexDelta::fileName = QStringLiteral("catalog.search-index.changes");

namespace {

constexpr char kMagic[] = "QMSRCHCH";
// Raised whenever what the file holds, or its order, changes.
constexpr quint32 kLayout = 4;

// The ids, as a count and the values.
QByteArray idsBytes(const std::vector<int64_t>& ids)
{
    QByteArray out;
    // The count takes 4 bytes and each id 8, in the machine's own byte order: three ids make 4 + 3
    // * 8 = 28 bytes.
    const uint32_t n = uint32_t(ids.size());
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    out.append(reinterpret_cast<const char*>(ids.data()), qsizetype(ids.size() * sizeof(int64_t)));
    return out;
}

std::optional<std::vector<int64_t>> idsOf(const QByteArray& in)
{
    uint32_t n = 0;
    if (size_t(in.size()) < sizeof n)
        return std::nullopt;
    std::memcpy(&n, in.constData(), sizeof n);
    // The size must fit the count exactly, and is tested before the vector is allocated, so a
    // wrong count cannot ask for more memory than the bytes read account for.
    if (size_t(in.size()) != sizeof n + size_t(n) * sizeof(int64_t))
        return std::nullopt;
    std::vector<int64_t> out(n);
    // Copied rather than read in place: the values start 4 bytes in, where an int64_t may be
    // misaligned.
    std::memcpy(out.data(), in.constData() + sizeof n, size_t(n) * sizeof(int64_t));
    return out;
}

// The parts' checksum, each part's length in it.
uint64_t checksumOf(std::initializer_list<const QByteArray*> parts)
{
    QByteArray all;
    for (const QByteArray* p : parts) {
        // Without the lengths, "ab" and "c" would give the same sum as "a" and "bc".
        const quint64 n = quint64(p->size());
        all.append(reinterpret_cast<const char*>(&n), sizeof n);
        all.append(*p);
    }
    return AcceleratorIndexFile::checksumOf(all.constData(), size_t(all.size()));
}

// Reads the header; false for a file of another kind or layout.
bool readHeader(QDataStream& in, QByteArray& base, QByteArray& to)
{
    QByteArray magic;
    quint32 layout = 0;
    in >> magic >> layout >> base >> to;
    // A short file leaves the fields unset or partly read but also changes the stream's status, so
    // that is tested first.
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
    QByteArray docs, flags;
    quint64 sum = 0;
    if (!readHeader(in, out.base, out.to))
        return std::nullopt;
    in >> docs >> flags >> out.difference >> sum;
    // The sum is taken over the id lists as stored, so they are decoded only after it matches.
    // Bytes left after the checksum also refuse the file.
    if (in.status() != QDataStream::Ok || !in.atEnd() || sum != checksumOf({&out.base, &out.to, &docs, &flags, &out.difference}))
        return std::nullopt;
    std::optional<std::vector<int64_t>> docIDs = idsOf(docs), flagIDs = idsOf(flags);
    if (!docIDs || !flagIDs)
        return std::nullopt;
    out.docIDs = std::move(*docIDs);
    out.flagIDs = std::move(*flagIDs);
    return out;
}

void SearchIndexDelta::save(const QString& path) const
{
    const QByteArray docs = idsBytes(docIDs), flags = idsBytes(flagIDs);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("the search index's changes file cannot be written: "
                                 + file.errorString().toStdString());
    QDataStream out(&file);
    // The order and integer widths must stay those readHeader() and load() read. The magic goes
    // out as a QByteArray, with its length, because it is read back as one.
    out << QByteArray(kMagic) << kLayout << base << to << docs << flags << difference
        << quint64(checksumOf({&base, &to, &docs, &flags, &difference}));
    // commit() flushes the file to disk before it renames it into place.
    if (out.status() != QDataStream::Ok || !file.commit())
        throw std::runtime_error("the search index's changes file cannot be written: "
                                 + file.errorString().toStdString());
}

QByteArray servedSearchStamp(const QString& catalogPath)
{
    const QByteArray base = AcceleratorIndexFile::stampOf(AcceleratorIndexFile::pathBeside(catalogPath));
    if (base.isEmpty())
        return base;
    const auto stamps = SearchIndexDelta::stampsOf(SearchIndexDelta::pathBeside(catalogPath));
    // With the index file at A, changes from A to B give B, while changes from any other base
    // leave A. The checksum is not tested here, so a later load for the returned stamp can still
    // give nothing.
    return stamps && stamps->first == base ? stamps->second : base;
}

std::unique_ptr<AcceleratorIndex> loadSearchIndexAt(const QString& catalogPath, const QByteArray& stamp, bool served)
{
    // When the preload has nothing for this stamp, the files are read below as usual.
    if (!served)
        if (std::unique_ptr<AcceleratorIndex> early = SearchIndexPreload::take(catalogPath, stamp))
            return early;
    // Served only once the changes are in: they are written into the
    // mapping's pages, which the lease's watcher may swap for a copy.
    std::optional<AcceleratorIndexFile::Loaded> loaded =
        AcceleratorIndexFile::load(AcceleratorIndexFile::pathBeside(catalogPath));
    // An empty stamp names no state, so it must not reach the comparison below, where it could
    // equal another empty one.
    if (!loaded || stamp.isEmpty())
        return nullptr;
    if (loaded->stamp != stamp) {
        const std::optional<SearchIndexDelta> delta =
            SearchIndexDelta::load(SearchIndexDelta::pathBeside(catalogPath));
        // Both links must hold: an index at A with changes from A to B serves B, but a request for
        // C gets nothing.
        if (!delta || delta->base != loaded->stamp || delta->to != stamp)
            return nullptr;
        // On failure the loaded index is dropped with this function's locals, so one that took
        // only part of the changes never reaches a search.
        if (!AcceleratorIndexSegment::apply(
                std::string_view(delta->difference.constData(), size_t(delta->difference.size())), *loaded->index))
            return nullptr;
    }
    if (served)
        AcceleratorIndexFile::serve(*loaded->index);
    return std::move(loaded->index);
}

} // namespace qm

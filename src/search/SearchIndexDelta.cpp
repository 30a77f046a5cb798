#include "SearchIndexDelta.h"

#include "AcceleratorIndexFile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>
#include <map>
#include <string_view>
#include <stdexcept>

namespace qm {

const QString SearchIndexDelta::fileName = QStringLiteral("catalog.search-index.changes");

namespace {

constexpr char kMagic[] = "QMSRCHCH";
// Raised whenever what a document holds, or its order, changes.
constexpr quint32 kLayout = 2;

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

// The payload is read on every search from the command line, so it is
// plain bytes in this machine's order (the header says which), each text
// its length and bytes, rather than a stream of typed values.
constexpr uint32_t kByteOrder = 0x01020304;

class Writer {
public:
    template <class T>
    void number(T v)
    {
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void text(std::string_view s)
    {
        number(uint32_t(s.size()));
        out.append(s.data(), qsizetype(s.size()));
    }
    QByteArray out;
};

class Reader {
public:
    explicit Reader(const QByteArray& in) : p_(in.constData()), end_(in.constData() + in.size()) {}
    template <class T>
    T number()
    {
        T v{};
        if (size_t(end_ - p_) < sizeof v) {
            bad_ = true;
            return v;
        }
        std::memcpy(&v, p_, sizeof v);
        p_ += sizeof v;
        return v;
    }
    std::string_view text()
    {
        const uint32_t n = number<uint32_t>();
        if (bad_ || size_t(end_ - p_) < n) {
            bad_ = true;
            return {};
        }
        const std::string_view out(p_, n);
        p_ += n;
        return out;
    }
    bool ok() const { return !bad_; }
    bool atEnd() const { return p_ == end_; }
    size_t left() const { return size_t(end_ - p_); }

private:
    const char* p_;
    const char* end_;
    bool bad_ = false;
};

void write(Writer& out, const AcceleratorIndex::Document& d)
{
    const uint32_t bits = (d.hasItem ? hasItem : 0) | (d.deleted ? deleted : 0) | (d.isDir ? isDir : 0)
        | (d.modified ? hasModified : 0) | (d.hasText ? hasText : 0) | (d.copy.known ? copyKnown : 0)
        | (d.copy.inArchive ? inArchive : 0) | (d.copy.hash ? hasHash : 0);
    out.number(int64_t(d.id));
    out.number(bits);
    const QByteArray name = d.name.toUtf8(), path = d.path.toUtf8();
    out.text(std::string_view(name.constData(), size_t(name.size())));
    out.text(std::string_view(path.constData(), size_t(path.size())));
    out.number(int64_t(d.size));
    out.number(d.modified.value_or(0.0));
    out.text(d.kind);
    out.text(d.ext);
    out.text(d.device);
    out.text(d.copy.hash.value_or(std::string()));
    out.text(d.copy.name);
    out.number(uint32_t(d.length));
    out.number(uint32_t(d.terms.size()));
    for (const auto& [term, weight] : d.terms) {
        out.text(term);
        out.number(uint32_t(weight));
    }
}

QString textOf(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

bool read(Reader& in, AcceleratorIndex::Document& d)
{
    d.id = in.number<int64_t>();
    const uint32_t bits = in.number<uint32_t>();
    d.name = textOf(in.text());
    d.path = textOf(in.text());
    d.size = in.number<int64_t>();
    const double modified = in.number<double>();
    d.kind = in.text();
    d.ext = in.text();
    d.device = in.text();
    const std::string_view hash = in.text();
    d.copy.name = in.text();
    d.length = in.number<uint32_t>();
    const uint32_t terms = in.number<uint32_t>();
    if (!in.ok() || terms > in.left())
        return false;
    d.hasItem = bits & hasItem;
    d.deleted = bits & deleted;
    d.isDir = bits & isDir;
    d.hasText = bits & hasText;
    if (bits & hasModified)
        d.modified = modified;
    d.copy.known = bits & copyKnown;
    d.copy.inArchive = bits & inArchive;
    if (bits & hasHash)
        d.copy.hash = std::string(hash);
    d.terms.reserve(terms);
    for (uint32_t k = 0; k < terms && in.ok(); ++k) {
        const std::string_view term = in.text();
        d.terms.emplace_back(std::string(term), in.number<uint32_t>());
    }
    return in.ok();
}

QByteArray payloadOf(const AcceleratorChanges& changes)
{
    Writer out;
    out.number(kByteOrder);
    out.number(uint32_t(changes.docs.size()));
    for (const AcceleratorIndex::Document& d : changes.docs)
        write(out, d);
    out.number(uint32_t(changes.flags.size()));
    for (const auto& [id, removed] : changes.flags) {
        out.number(int64_t(id));
        out.number(uint8_t(removed));
    }
    return out.out;
}

std::optional<AcceleratorChanges> changesOf(const QByteArray& payload)
{
    Reader in(payload);
    AcceleratorChanges out;
    if (in.number<uint32_t>() != kByteOrder)
        return std::nullopt;
    const uint32_t docs = in.number<uint32_t>();
    if (!in.ok() || docs > in.left())
        return std::nullopt;
    out.docs.resize(docs);
    for (AcceleratorIndex::Document& d : out.docs)
        if (!read(in, d))
            return std::nullopt;
    const uint32_t flags = in.number<uint32_t>();
    if (!in.ok() || flags > in.left())
        return std::nullopt;
    out.flags.resize(flags);
    for (auto& [id, removed] : out.flags) {
        id = in.number<int64_t>();
        removed = in.number<uint8_t>() != 0;
    }
    if (!in.ok() || !in.atEnd())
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
        || sum != QCryptographicHash::hash(out.base + out.to + payload, QCryptographicHash::Md5))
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
        << QCryptographicHash::hash(base + to + payload, QCryptographicHash::Md5);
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

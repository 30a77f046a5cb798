#pragma once
// The synthetic catalog the benchmarks share: item records generated one by
// one from a fixed seed (4 devices, names from a Zipf-distributed
// vocabulary, camera-style names, 8% accented names, attribute groups, tags,
// fingerprints with copies across devices, 20,000 items with document text),
// handed out in writer batches of 2000, so every run writes the same catalog.
//
// The drive-care shape changes what drive care looks at and leaves the rest
// as it is: 5 devices, the first holding a tenth of the item count in files
// (100,000 of a 1,000,000-item catalog), half the files without a
// fingerprint, a tenth of the files copies of a file on another device (the
// same fingerprint, or the same name and size where it has none), and every
// image with a perceptual fingerprint. The default shape writes the same
// catalog as before, so the search and backup figures stay comparable.
#include "AttributeGroups.h"
#include "ItemKind.h"
#include "ItemRecord.h"
#include "JSONCoding.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <vector>

namespace qm::bench {

constexpr int kDevices = 4;
constexpr int kVocabulary = 50'000;

const char* const kRealWords[] = {
    "holiday", "report", "photo", "invoice", "family", "garden", "project", "summer", "beach", "budget",
    "meeting", "draft", "music", "video", "backup", "letter", "final", "notes", "travel", "school",
    "wedding", "house", "winter", "party", "birthday", "concert", "recipe", "scan", "contract", "design"};

struct Vocabulary {
    QStringList words;
    std::vector<double> cdf;

    Vocabulary()
    {
        for (const char* w : kRealWords)
            words.append(QLatin1String(w));
        // Pronounceable made-up words for the long tail.
        static const char* const onsets[] = {"b", "k", "d", "f", "g", "l", "m", "n", "p", "r", "s", "t", "v",
                                             "z", "br", "kl", "st", "tr", "pl", "gr"};
        static const char* const vowels[] = {"a", "e", "i", "o", "u", "ai", "ou"};
        std::mt19937_64 rng(42);
        QSet<QString> seen(words.begin(), words.end());
        while (words.size() < kVocabulary) {
            QString w;
            const int syllables = 2 + int(rng() % 3);
            for (int s = 0; s < syllables; ++s)
                w += QLatin1String(onsets[rng() % 20]) + QLatin1String(vowels[rng() % 7]);
            if (!seen.contains(w)) {
                seen.insert(w);
                words.append(w);
            }
        }
        double sum = 0;
        for (int r = 1; r <= kVocabulary; ++r) {
            sum += 1.0 / r;
            cdf.push_back(sum);
        }
        for (double& c : cdf)
            c /= sum;
    }

    const QString& pick(std::mt19937_64& rng) const
    {
        const double u = std::uniform_real_distribution<double>(0, 1)(rng);
        const auto it = std::lower_bound(cdf.begin(), cdf.end(), u);
        return words[std::min<qsizetype>(it - cdf.begin(), words.size() - 1)];
    }
};

inline QString accented(const QString& word)
{
    QString out = word;
    const std::pair<QChar, QChar> swaps[] = {{'e', QChar(0xE9)}, {'a', QChar(0xE0)}, {'u', QChar(0xFC)},
                                             {'o', QChar(0xF6)}, {'n', QChar(0xF1)}};
    for (const auto& [from, to] : swaps)
        if (out.contains(from))
            return out.replace(from, to);
    return out + QChar(0xE9);
}

inline QString hex64(uint64_t n)
{
    QString out;
    for (int k = 0; k < 4; ++k) {
        n += 0x9E3779B97F4A7C15ull;
        uint64_t z = n;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        out += QString::number(z ^ (z >> 31), 16).rightJustified(16, QLatin1Char('0'));
    }
    return out;
}

struct KindChoice {
    ItemKind kind;
    const char* exts[4];
};
const KindChoice kKinds[] = {
    {ItemKind::image, {"jpg", "png", "heic", "dng"}},      {ItemKind::video, {"mov", "mp4", "mkv", "mp4"}},
    {ItemKind::audio, {"mp3", "flac", "m4a", "wav"}},      {ItemKind::document, {"docx", "txt", "pdf", "xlsx"}},
    {ItemKind::code, {"cpp", "py", "js", "h"}},            {ItemKind::archive, {"zip", "zip", "7z", "rar"}},
};

struct GeneratorShape {
    int devices = kDevices;
    int foldersPerDevice = 6000;
    bool driveCare = false;

    static GeneratorShape forDriveCare(int foldersPerDevice = 6000) { return {5, foldersPerDevice, true}; }
};

// The synthetic catalog, generated item by item from one seed so the
// same run writes the same catalog.
class Generator {
public:
    Generator(const Vocabulary& vocab, int total, GeneratorShape shape = {})
        : vocab_(vocab), total_(total), shape_(shape), rng_(7)
    {
        for (int d = 0; d < shape_.devices; ++d) {
            devices_.append(QStringLiteral("5EA4C000-0000-4000-8000-00000000000%1").arg(d));
            volumes_.append(QStringLiteral("5EA4C000-0000-4000-8000-0000000000F%1").arg(d));
            folders_.append(makeFolders());
        }
    }

    const QStringList& devices() const { return devices_; }
    const GeneratorShape& shape() const { return shape_; }
    QStringList allPaths;
    bool keepPaths = true; // off for sizes whose path list alone would not fit

    // Every folder row first, then the files, in batches.
    template <class Sink>
    void generate(Sink&& sink)
    {
        QList<ItemRecord> batch;
        auto flush = [&](bool force) {
            if (!batch.isEmpty() && (force || batch.size() == 2000)) {
                sink(batch);
                batch.clear();
            }
        };
        int written = 0;
        for (int d = 0; d < shape_.devices; ++d)
            for (const QString& f : folders_[d]) {
                batch.append(folder(d, f));
                ++written;
                flush(false);
            }
        const int files = std::max(total_ - written, 1);
        for (int n = 0; written < total_; ++n, ++written) {
            batch.append(shape_.driveCare ? driveCareFile(n, files) : file(n));
            flush(false);
        }
        flush(true);
    }

private:
    QStringList makeFolders()
    {
        std::set<QString> all;
        while (int(all.size()) < shape_.foldersPerDevice) {
            // Folder depth 2 to 8, so files sit 3 to 9 deep, mostly 5.
            const int depth = std::clamp(int(std::lround(std::normal_distribution<double>(4, 1.3)(rng_))), 2, 8);
            QString path;
            for (int k = 0; k < depth; ++k) {
                const QString part = rng_() % 5 == 0 ? QString::number(2015 + int(rng_() % 11)) : vocab_.pick(rng_);
                path = path.isEmpty() ? part : path + QLatin1Char('/') + part;
                all.insert(path);
            }
        }
        return QStringList(all.begin(), all.end());
    }

    ItemRecord base(int device, const QString& path)
    {
        ItemRecord r;
        r.deviceID = devices_[device];
        r.volumeID = volumes_[device];
        r.path = path;
        const qsizetype slash = path.lastIndexOf('/');
        r.parent = slash < 0 ? QString() : path.left(slash);
        r.name = slash < 0 ? path : path.mid(slash + 1);
        return r;
    }

    ItemRecord folder(int device, const QString& path)
    {
        ItemRecord r = base(device, path);
        r.isDir = true;
        r.kind = ItemKind::folder;
        r.modified = QDateTime::fromSecsSinceEpoch(1'420'000'000 + qint64(rng_() % 340'000'000), QTimeZone::utc());
        if (keepPaths)
            allPaths.append(r.path);
        return r;
    }

    ItemRecord file(int n) { return file(n, int(rng_() % kDevices)); }

    // The first device takes a tenth of the catalog's item count in files,
    // evenly spread; the others share the rest. A copy takes the name, size, kind and fingerprint (or
    // its absence) of an earlier file of another device.
    ItemRecord driveCareFile(int n, int files)
    {
        const int quota = std::min(total_ / 10, files);
        const bool first = int64_t(n) * quota / files != (int64_t(n) + 1) * quota / files;
        int device = first ? 0 : 1 + int(rng_() % uint64_t(shape_.devices - 1));
        ItemRecord r = file(n, device);
        const Copyable* source = nullptr;
        if (rng_() % 10 == 0 && !pool_.isEmpty())
            for (int attempt = 0; attempt < 8 && !source; ++attempt) {
                const Copyable& c = pool_[int(rng_() % pool_.size())];
                if (c.device != device)
                    source = &c;
            }
        if (source) {
            r = base(device, r.parent + QLatin1Char('/') + source->name);
            r.ext = source->ext;
            r.kind = source->kind;
            r.size = source->size;
            r.hash = source->hash;
            r.modified = QDateTime::fromSecsSinceEpoch(1'500'000'000, QTimeZone::utc());
            r.inode = n + 1000;
        } else {
            if (rng_() % 2 == 0)
                r.hash = QStringLiteral("sha256:") + hex64(uint64_t(n) + 0x5EED'0000'0000ull);
            if (pool_.size() < 200'000)
                pool_.append({device, r.name, r.ext, r.kind, r.size, r.hash});
        }
        if (r.kind == ItemKind::image)
            r.derived.dhash = rng_();
        allPaths.last() = r.path;
        return r;
    }

    ItemRecord file(int n, int device)
    {
        const KindChoice& kc = kKinds[std::min<size_t>(rng_() % 10, 5)]; // images weigh most
        QString ext = QLatin1String(kc.exts[rng_() % 4]);
        QString name;
        const uint64_t style = rng_() % 100;
        if (style < 30 && (kc.kind == ItemKind::image || kc.kind == ItemKind::video)) {
            const int k = int(rng_() % 10000);
            switch (rng_() % 3) {
            case 0: name = QStringLiteral("IMG_%1.%2").arg(k, 4, 10, QLatin1Char('0')).arg(ext.toUpper()); break;
            case 1: name = QStringLiteral("DSC%1.%2").arg(k, 5, 10, QLatin1Char('0')).arg(ext.toUpper()); break;
            default:
                name = QStringLiteral("PXL_%1%2%3_%4.%5")
                           .arg(2018 + int(rng_() % 8))
                           .arg(1 + int(rng_() % 12), 2, 10, QLatin1Char('0'))
                           .arg(1 + int(rng_() % 28), 2, 10, QLatin1Char('0'))
                           .arg(k, 6, 10, QLatin1Char('0'))
                           .arg(ext);
            }
        } else {
            QStringList words;
            const int count = 1 + int(rng_() % 3);
            for (int k = 0; k < count; ++k)
                words.append(vocab_.pick(rng_));
            if (rng_() % 100 < 8)
                words[int(rng_() % words.size())] = accented(words[0]);
            if (rng_() % 5 == 0)
                words.append(QString::number(2015 + int(rng_() % 11)));
            static const char* const joins[] = {" ", "_", "-", " "};
            name = words.join(QLatin1String(joins[rng_() % 4])) + QLatin1Char('.') + ext;
            if (rng_() % 3 == 0)
                name[0] = name[0].toUpper();
        }
        const QString& parentFolder = folders_[device][int(rng_() % folders_[device].size())];
        ItemRecord r = base(device, parentFolder + QLatin1Char('/') + name);
        r.ext = ext;
        r.kind = kc.kind;
        switch (kc.kind) {
        case ItemKind::video: r.size = 10'000'000 + int64_t(rng_() % 2'000'000'000); break;
        case ItemKind::image: r.size = 500'000 + int64_t(rng_() % 15'000'000); break;
        case ItemKind::audio: r.size = 2'000'000 + int64_t(rng_() % 40'000'000); break;
        default: r.size = 1'000 + int64_t(rng_() % 3'000'000);
        }
        r.modified = QDateTime::fromSecsSinceEpoch(1'420'000'000 + qint64(rng_() % 340'000'000), QTimeZone::utc());
        r.created = r.modified;
        r.inode = n + 1000;

        // Half fingerprinted; a tenth of those are copies of an item on
        // another device, with its name and size. (The drive-care shape
        // makes its own fingerprints and copies.)
        if (!shape_.driveCare && rng_() % 2 == 0) {
            if (rng_() % 10 == 0 && !hashed_.isEmpty()) {
                const Copyable& c = hashed_[int(rng_() % hashed_.size())];
                if (c.device != device) {
                    r = base(device, r.parent + QLatin1Char('/') + c.name);
                    r.ext = c.ext;
                    r.kind = c.kind;
                    r.size = c.size;
                    r.modified = QDateTime::fromSecsSinceEpoch(1'500'000'000, QTimeZone::utc());
                }
                r.hash = c.hash;
            } else {
                r.hash = QStringLiteral("sha256:") + hex64(uint64_t(n));
                if (hashed_.size() < 200'000)
                    hashed_.append({device, r.name, r.ext, r.kind, r.size, *r.hash});
            }
        }
        if (rng_() % 100 < 40) {
            AttributeGroups groups;
            if (r.kind == ItemKind::image)
                groups[QStringLiteral("Image")] = {{QStringLiteral("Dimensions"), QStringLiteral("4032 x 3024")},
                                                   {QStringLiteral("Camera Model"), QStringLiteral("Model ") + vocab_.pick(rng_)}};
            else if (r.kind == ItemKind::audio)
                groups[QStringLiteral("Audio")] = {{QStringLiteral("Artist"), vocab_.pick(rng_) + QLatin1Char(' ') + vocab_.pick(rng_)},
                                                   {QStringLiteral("Album"), vocab_.pick(rng_)}};
            else
                groups[QStringLiteral("File")] = {{QStringLiteral("Author"), vocab_.pick(rng_)}};
            r.attrsJSON = AttributeGroupsJSON::encode(groups);
            r.metaText = JSONCoding::searchText(groups);
        }
        if (rng_() % 100 < 5)
            r.tags = {QStringLiteral("project"), vocab_.pick(rng_)};
        if (r.kind == ItemKind::document && contentItems_ < 20'000) {
            ++contentItems_;
            QString text;
            text.reserve(2100);
            while (text.size() < 2000)
                text += vocab_.pick(rng_) + QLatin1Char(' ');
            r.contentText = text;
            r.contentState = 1;
        }
        if (keepPaths)
            allPaths.append(r.path);
        return r;
    }

    struct Copyable {
        int device;
        QString name;
        QString ext;
        ItemKind kind;
        int64_t size;
        std::optional<QString> hash;
    };

    const Vocabulary& vocab_;
    int total_;
    GeneratorShape shape_;
    std::mt19937_64 rng_;
    QStringList devices_;
    QStringList volumes_;
    QList<QStringList> folders_;
    QList<Copyable> hashed_;
    QList<Copyable> pool_; // the drive-care shape's copy sources
    int contentItems_ = 0;
};

} // namespace qm::bench

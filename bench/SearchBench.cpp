// Search benchmark: a synthetic catalog of 1,000,000 items written through
// the real writer (4 devices, names from a Zipf-distributed vocabulary,
// camera-style names, 8% accented names, attribute groups, tags,
// fingerprints with copies across devices, 20,000 items with document
// text), then the first page and total of a set of typical searches, 20
// warm runs each, at p50 and p95. Word searches are compared in the same
// run with the bare full-text query they drive (MATCH with bm25 and LIMIT
// 1000) and, when plocate is installed, with `plocate -i` over the same
// paths written as empty files and indexed into a private database.
//
// Each search runs twice: through SQL alone and through the in-memory
// accelerator (built once, timed, its memory reported), side by side, with
// a check that both gave the same ids, order, total and fallback flag.
//
// Usage: qm_search_bench [item count, default 1000000]
#include "BenchTiming.h"

#include "AttributeGroups.h"
#include "CatalogSearch.h"
#include "CatalogStore.h"
#include "Defaults.h"
#include "JSONCoding.h"
#include "QueryParser.h"
#include "SearchAccelerator.h"
#include "SearchQueryBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>

using namespace qm;
using namespace qm::bench;

namespace {

constexpr int kDevices = 4;
constexpr int kVocabulary = 50'000;
constexpr int kRuns = 20;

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

QString accented(const QString& word)
{
    QString out = word;
    const std::pair<QChar, QChar> swaps[] = {{'e', QChar(0xE9)}, {'a', QChar(0xE0)}, {'u', QChar(0xFC)},
                                             {'o', QChar(0xF6)}, {'n', QChar(0xF1)}};
    for (const auto& [from, to] : swaps)
        if (out.contains(from))
            return out.replace(from, to);
    return out + QChar(0xE9);
}

QString hex64(uint64_t n)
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

// The synthetic catalog, generated item by item from one seed so the
// same run writes the same catalog.
class Generator {
public:
    Generator(const Vocabulary& vocab, int total) : vocab_(vocab), total_(total), rng_(7)
    {
        for (int d = 0; d < kDevices; ++d) {
            devices_.append(QStringLiteral("5EA4C000-0000-4000-8000-00000000000%1").arg(d));
            volumes_.append(QStringLiteral("5EA4C000-0000-4000-8000-0000000000F%1").arg(d));
            folders_.append(makeFolders());
        }
    }

    const QStringList& devices() const { return devices_; }
    QStringList allPaths;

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
        for (int d = 0; d < kDevices; ++d)
            for (const QString& f : folders_[d]) {
                batch.append(folder(d, f));
                ++written;
                flush(false);
            }
        for (int n = 0; written < total_; ++n, ++written) {
            batch.append(file(n));
            flush(false);
        }
        flush(true);
    }

private:
    QStringList makeFolders()
    {
        std::set<QString> all;
        while (all.size() < 6000) {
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
        allPaths.append(r.path);
        return r;
    }

    ItemRecord file(int n)
    {
        const int device = int(rng_() % kDevices);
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
        // another device, with its name and size.
        if (rng_() % 2 == 0) {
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
        allPaths.append(r.path);
        return r;
    }

    struct Copyable {
        int device;
        QString name;
        QString ext;
        ItemKind kind;
        int64_t size;
        QString hash;
    };

    const Vocabulary& vocab_;
    int total_;
    std::mt19937_64 rng_;
    QStringList devices_;
    QStringList volumes_;
    QList<QStringList> folders_;
    QList<Copyable> hashed_;
    int contentItems_ = 0;
};

struct Timing {
    double p50 = 0;
    double p95 = 0;
};

template <class F>
Timing timeRuns(F&& f)
{
    f(); // warm
    f();
    std::vector<double> ms;
    for (int k = 0; k < kRuns; ++k) {
        const auto t0 = Clock::now();
        f();
        ms.push_back(msSince(t0));
    }
    return {percentile(ms, 0.5), percentile(ms, 0.95)};
}

struct Query {
    const char* label;
    QString text;
    bool fuzzy = false;
    ResultSort sort = ResultSort::relevance;
    bool word = false; // compared with the bare full-text query
    QString plocate;   // the pattern plocate is given, when compared
};

Query query(const char* label, const QString& text, bool fuzzy = false, ResultSort sort = ResultSort::relevance,
            bool word = false, const QString& plocate = QString())
{
    return Query{label, text, fuzzy, sort, word, plocate};
}

SearchRequest makeRequest(const Query& q)
{
    SearchRequest r;
    r.text = q.text;
    r.options.fuzzy = q.fuzzy;
    r.sort = q.sort;
    r.ascending = true;
    r.calendar.timeZoneID = QStringLiteral("UTC");
    r.now = 1'760'000'000;
    return r;
}

// The page of the bare full-text query that a word search compiles to:
// the same MATCH text, bm25 with the same weights, 1000 rows.
double rawFTS(CatalogStore& store, const SearchRequest& request)
{
    const SearchQuery query = QueryParser::parse(request.text, request.options, request.now, request.calendar);
    const BuiltQuery built =
        SearchQueryBuilder::build(query, request.filters, request.context, request.sort, true, CompileEnvironment{});
    if (!built.usesFTS || built.params.isEmpty())
        return -1;
    const SQLValue match = built.params.front();
    return timeRuns([&] {
        store.searchQ().sync([&](SQLiteConnection& c) {
            int n = 0;
            c.query(QStringLiteral("SELECT rowid FROM items_fts WHERE items_fts MATCH ? "
                                   "ORDER BY bm25(items_fts, 10, 2, 1, 1, 2, 3) LIMIT 1000"),
                    {match}, [&](SQLiteConnection::Statement&) { ++n; }, false);
            return n;
        });
    }).p50;
}

// Every path as an empty file below `root`, indexed by plocate's updatedb
// into a private database. Empty when plocate is not installed.
QString buildPlocateDatabase(const QStringList& paths, const QString& root)
{
    const QString plocate = QStandardPaths::findExecutable(QStringLiteral("plocate"));
    QString updatedb = QStandardPaths::findExecutable(QStringLiteral("updatedb.plocate"));
    if (updatedb.isEmpty())
        updatedb = QStandardPaths::findExecutable(QStringLiteral("updatedb"));
    if (plocate.isEmpty() || updatedb.isEmpty())
        return {};
    const QString tree = root + QStringLiteral("/tree");
    QSet<QString> made;
    for (const QString& p : paths) {
        const QString full = tree + QLatin1Char('/') + p;
        const QString dir = full.left(full.lastIndexOf(QLatin1Char('/')));
        if (!made.contains(dir)) {
            QDir().mkpath(dir);
            made.insert(dir);
        }
        QFile f(full);
        if (!QFileInfo(full).isDir())
            f.open(QIODevice::WriteOnly);
    }
    const QString db = root + QStringLiteral("/plocate.db");
    QProcess p;
    // The system's prune lists (which usually name /tmp) are replaced by
    // empty ones, so the whole tree is indexed.
    p.start(updatedb, {QStringLiteral("-l"), QStringLiteral("0"), QStringLiteral("-U"), tree, QStringLiteral("-o"), db,
                       QStringLiteral("--prune-bind-mounts"), QStringLiteral("no"), QStringLiteral("--prunenames"),
                       QString(), QStringLiteral("--prunepaths"), QString(), QStringLiteral("--prunefs"), QString()});
    if (!p.waitForFinished(600'000) || p.exitCode() != 0) {
        std::printf("plocate: updatedb failed: %s\n", p.readAllStandardError().constData());
        return {};
    }
    return db;
}

// Resident memory of this process, from /proc.
long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return 0;
}

double plocateP50(const QString& db, const QString& pattern)
{
    const QString plocate = QStandardPaths::findExecutable(QStringLiteral("plocate"));
    return timeRuns([&] {
        QProcess p;
        p.start(plocate, {QStringLiteral("-i"), QStringLiteral("-l"), QStringLiteral("1000"), QStringLiteral("-d"), db,
                          pattern});
        p.waitForFinished(60'000);
        p.readAllStandardOutput();
    }).p50;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Each figure shows as soon as it is known, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int total = argc > 1 ? std::max(50'000, atoi(argv[1])) : 1'000'000;
    // The accelerator is compared whatever the user's settings say.
    QTemporaryDir settingsDir;
    Defaults settings(settingsDir.path() + QStringLiteral("/bench.conf"));
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/qmsearchbench-XXXXXX"));
    std::printf("search benchmark: %d items on %d devices (Zipf names from %d words, camera names, 8%% accented, "
                "40%% attributes, 5%% tagged, 50%% fingerprinted with copies, 20,000 with text)\n",
                total, kDevices, kVocabulary);

    const Vocabulary vocab;
    Generator gen(vocab, total);
    CatalogStore store(tmp.path() + QStringLiteral("/catalog"));
    const int64_t scanNo = store.newScanNo(gen.devices().front());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto w0 = Clock::now();
    gen.generate([&](const QList<ItemRecord>& batch) {
        store.writeBatch(batch, {}, {}, scanNo, now);
    });
    std::printf("written through the item writer in %.1f s\n", msSince(w0) / 1000);
    store.writer().sync([](SQLiteConnection& c) { c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); });

    CatalogSearch search(store);
    auto accelerator = std::make_shared<SearchAccelerator>(store, &settings);
    const long rssBefore = residentKiB();
    const auto b0 = Clock::now();
    accelerator->startBuilding();
    accelerator->waitForBuild(3'600'000);
    const double buildMs = msSince(b0);
    const SearchAccelerator::Status st = accelerator->status();
    std::printf("accelerator built in %.1f s: %lld items, %lld terms, %.1f MB held (%.1f bytes per item), "
                "resident memory +%.1f MB%s%s\n",
                buildMs / 1000, (long long)st.items, (long long)st.terms, st.memoryBytes / 1e6,
                double(st.memoryBytes) / std::max<int64_t>(1, st.items), (residentKiB() - rssBefore) / 1024.0,
                st.error.isEmpty() ? "" : ", error: ", st.error.toUtf8().constData());
    CatalogSearch fast(store);
    fast.setAccelerator(accelerator);
    const QString common = vocab.words[0];
    const QString second = vocab.words[3];
    const QString rare = vocab.words[20'000];
    const QString typo = common.left(3) + common.mid(4); // one letter dropped
    const QList<Query> queries = {
        query("a common word", common, false, ResultSort::relevance, true, common),
        query("a rare word", rare, false, ResultSort::relevance, true, rare),
        query("two words", common + QLatin1Char(' ') + second, false, ResultSort::relevance, true),
        query("a phrase", QLatin1Char('"') + common + QLatin1Char(' ') + vocab.words[1] + QLatin1Char('"'), false,
              ResultSort::relevance, true),
        query("a 2-character prefix", QStringLiteral("ho*"), false, ResultSort::relevance, true),
        query("ext:jpg size:>10mb", QStringLiteral("ext:jpg size:>10mb")),
        query("kind:image modified:2023", QStringLiteral("kind:image modified:2023")),
        query("a typo, tolerance on", typo, true),
        query("a regular expression", QStringLiteral("re:^IMG_\\d{4}")),
        query("*2024*", QStringLiteral("*2024*"), false, ResultSort::relevance, false, QStringLiteral("2024")),
        query("singlecopy:yes kind:video", QStringLiteral("singlecopy:yes kind:video")),
        query("no full-text hit (fallback)", QStringLiteral("olida"), false, ResultSort::relevance, false,
              QStringLiteral("olida")),
        query("empty query by name", QString(), false, ResultSort::name),
    };

    QString plocateDB;
    if (!QStandardPaths::findExecutable(QStringLiteral("plocate")).isEmpty()) {
        const auto p0 = Clock::now();
        plocateDB = buildPlocateDatabase(gen.allPaths, tmp.path() + QStringLiteral("/plocate"));
        if (!plocateDB.isEmpty())
            std::printf("plocate database of the same paths built in %.1f s\n", msSince(p0) / 1000);
    } else {
        std::printf("plocate is not installed: no comparison with it\n");
    }

    std::printf("\n%-28s %-22s %5s %7s | %8s %8s | %8s %8s %4s | %7s %7s %7s | %7s %7s %7s\n", "query", "text",
                "rows", "total", "sql p50", "sql p95", "acc p50", "acc p95", "same", "fts", "sql/fts", "acc/fts",
                "plocate", "sql/plc", "acc/plc");
    for (const Query& q : queries) {
        const SearchRequest r = makeRequest(q);
        SearchOutcome last, lastFast;
        const Timing t = timeRuns([&] { last = search.search(r, 1000, 0); });
        const Timing a = timeRuns([&] { lastFast = fast.search(r, 1000, 0); });
        bool same = last.total == lastFast.total && last.usedSubstringFallback == lastFast.usedSubstringFallback
            && last.rows.size() == lastFast.rows.size();
        for (qsizetype k = 0; same && k < last.rows.size(); ++k)
            same = last.rows[k].id == lastFast.rows[k].id;
        const QString total = QString::number(last.total) + (last.usedSubstringFallback ? QStringLiteral("+") : QString());
        std::printf("%-28s %-22s %5lld %7s | %8.1f %8.1f | %8.1f %8.1f %4s |", q.label,
                    q.text.left(22).toUtf8().constData(), (long long)last.rows.size(), total.toUtf8().constData(),
                    t.p50, t.p95, a.p50, a.p95, same ? "yes" : "NO");
        if (q.word) {
            const double raw = rawFTS(store, r);
            if (raw >= 0)
                std::printf(" %7.1f %7.2f %7.2f |", raw, t.p50 / std::max(raw, 0.001), a.p50 / std::max(raw, 0.001));
            else
                std::printf(" %7s %7s %7s |", "-", "-", "-");
        } else {
            std::printf(" %7s %7s %7s |", "-", "-", "-");
        }
        if (!plocateDB.isEmpty() && !q.plocate.isEmpty()) {
            const double pl = plocateP50(plocateDB, q.plocate);
            std::printf(" %7.1f %7.2f %7.2f", pl, t.p50 / std::max(pl, 0.001), a.p50 / std::max(pl, 0.001));
        }
        std::printf("\n");
    }
    std::printf("(sql: the SQL path alone; acc: with the accelerator; same: identical ids, order, total and "
                "fallback flag; a shape the accelerator does not know runs as SQL in both columns)\n");

    const Timing vocabScan = timeRuns([&] { search.fuzzyExpansions({typo}); });
    std::printf("(a total marked + includes rows of the substring fallback; x fts and x plc are our p50 over "
                "theirs)\n");
    std::printf("\nvocabulary scan of typo tolerance alone: p50 %.1f ms, p95 %.1f ms\n", vocabScan.p50, vocabScan.p95);
    const Timing count = timeRuns([&] { search.countMatches(makeRequest(query("", common))); });
    std::printf("match count of a common word: p50 %.1f ms, p95 %.1f ms\n", count.p50, count.p95);
    return 0;
}

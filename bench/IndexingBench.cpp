// Meaning indexing over a catalog of 100,000 files (scaled by the first
// argument) written through the real item writer on four devices: camera,
// document and code names in nested folders with attribute text and image
// labels, a fifth of them with captured text of 2,000 to 12,000 characters.
//
// Baselines first: the built-in embedding alone over the items' composed
// texts, and the pending query alone paging through every item (marking
// each page so the next one follows). Then the indexer on every device with
// an instant backend, with the built-in backend, and with the built-in
// backend and passages, each from an empty index: items/s, rows/s, the
// vector files' size and the peak resident memory of the run (the peak is
// reset before each, and what was resident at the start), with ratios to the baselines. Last, the meaning query
// for k = 400 over the four devices' files, the median of 20 searches.
#include "BenchTiming.h"

#include "CatalogStore.h"
#include "EmbeddingBackends.h"
#include "ItemKind.h"
#include "SemanticCatalog.h"
#include "SemanticIndexer.h"
#include "VectorStore.h"
#include "WordVectorBackend.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <fstream>
#include <random>
#include <string>

namespace qm {
namespace {

using bench::Clock;
using bench::msSince;

const QString kVolume = QStringLiteral("22222222-2222-4222-8222-222222222222");

QString deviceID(int d)
{
    return QStringLiteral("D%1000000-0000-4000-8000-000000000000").arg(d);
}

const char* const kWords[] = {
    "the",     "river",    "garden",  "invoice", "payment", "holiday", "family",  "report",   "budget",  "summer",
    "meeting", "contract", "letter",  "school",  "travel",  "recipe",  "market",  "customer", "energy",  "window",
    "mountain", "project", "design",  "music",   "weather", "history", "picture", "library",  "station", "account",
    "and",     "of",       "with",    "for",     "under",   "over",    "during",  "after",    "before",  "about"};
const char* const kLabels[] = {"dog", "cat", "beach", "car", "person", "bicycle", "boat", "bird", "horse", "cake"};
const char* const kTopics[] = {"Finance", "Travel", "Family", "Work", "School", "House", "Garden", "Music"};
const char* const kCode[] = {"parser", "lexer", "render", "network", "storage", "widget", "schema", "driver"};

QString sentences(std::mt19937_64& rng, int characters)
{
    QString t;
    t.reserve(characters + 64);
    while (t.size() < characters) {
        const int n = 6 + int(rng() % 12);
        for (int i = 0; i < n; ++i) {
            QString w = QLatin1String(kWords[rng() % std::size(kWords)]);
            if (i == 0)
                w[0] = w[0].toUpper();
            t += w;
            t += i + 1 < n ? QLatin1Char(' ') : QLatin1Char('.');
        }
        t += rng() % 5 == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    return t.left(characters);
}

// File i, the same in every run; made one at a time so that the catalog is
// written without holding it all in memory (the peaks below are the runs').
ItemRecord generate(int i)
{
    std::mt19937_64 rng(7 + uint64_t(i));
    {
        ItemRecord r;
        r.deviceID = deviceID(i % 4);
        r.volumeID = kVolume;
        const QString topic = QLatin1String(kTopics[rng() % std::size(kTopics)]);
        switch (i % 3) {
        case 0:
            r.parent = QStringLiteral("Photos/%1/%2").arg(2010 + int(rng() % 14)).arg(topic);
            r.name = QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
            r.kind = ItemKind::image;
            r.metaText = QStringLiteral("Camera Canon EOS 80D 6000x4000 f/2.8");
            r.derived.labels = QLatin1String(kLabels[rng() % std::size(kLabels)]);
            break;
        case 1:
            r.parent = QStringLiteral("Documents/%1/%2").arg(topic).arg(2015 + int(rng() % 9));
            r.name = QStringLiteral("%1 %2 %3.docx")
                         .arg(QLatin1String(kWords[3 + rng() % 27]), QLatin1String(kWords[3 + rng() % 27]))
                         .arg(i);
            r.kind = ItemKind::document;
            r.metaText = QStringLiteral("Author Kim Lee Pages 12");
            break;
        default:
            r.parent = QStringLiteral("Projects/%1/src/%2").arg(topic, QLatin1String(kCode[rng() % std::size(kCode)]));
            r.name = QStringLiteral("%1_utils_%2.cpp").arg(QLatin1String(kCode[rng() % std::size(kCode)])).arg(i);
            r.kind = ItemKind::code;
            break;
        }
        r.path = r.parent + QLatin1Char('/') + r.name;
        r.ext = r.name.section(QLatin1Char('.'), -1);
        r.size = 1000 + int64_t(rng() % 5'000'000);
        r.modified = QDateTime::fromSecsSinceEpoch(1'600'000'000 + int64_t(rng() % 100'000'000), QTimeZone::utc());
        if (rng() % 5 == 0) {
            r.contentText = sentences(rng, 2000 + int(rng() % 10'001));
            r.contentState = 1;
        }
        return r;
    }
}

// A line of /proc/self/status in MiB: VmHWM (the peak resident size since
// the last reset) or VmRSS (resident now).
double statusMiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::strlen(key))) / 1024.0;
    }
    return 0;
}

// Freed memory goes back to the system first, so the peak starts at what is
// really in use.
void resetPeak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Embeds nothing, at once.
class InstantBackend final : public EmbeddingBackend {
public:
    explicit InstantBackend(int dim) : dim_(dim) {}
    QString id() const override { return QStringLiteral("bench.instant"); }
    QString displayName() const override { return id(); }
    int dimension() const override { return dim_; }
    QString details() const override { return {}; }
    std::optional<std::vector<float>> embed(const QString& text) const override
    {
        std::vector<float> v(size_t(dim_), 0.0f);
        v[size_t(text.size()) % size_t(dim_)] = 1.0f;
        v[0] += 0.5f;
        return v;
    }
    std::optional<std::vector<float>> embedQuery(const QString& text) const override { return embed(text); }

private:
    int dim_;
};

struct RunFigures {
    double ms = 0;
    int64_t items = 0;
    int64_t rows = 0;
    int64_t bytes = 0;
    double before = 0; // resident when the run began
    double peak = 0;
};

RunFigures indexAll(CatalogStore& store, const EmbeddingBackend& backend, bool passages)
{
    SemanticCatalog(store).clearAllSemantic();
    resetPeak();
    RunFigures f;
    f.before = statusMiB("VmRSS:");
    const auto t0 = Clock::now();
    for (int d = 0; d < 4; ++d)
        f.items += SemanticIndexer::run(store, deviceID(d), backend, std::numeric_limits<int64_t>::max(), passages,
                                        {}, {});
    f.ms = msSince(t0);
    f.peak = statusMiB("VmHWM:");
    f.bytes = store.vectorFiles().totalBytes();
    f.rows = (f.bytes - 4 * VectorStore::kHeaderSize) / (backend.dimension() + 16);
    return f;
}

void print(const char* what, const RunFigures& f)
{
    std::printf("  %-34s %9.0f ms %9.0f items/s %9.0f rows/s %8lld rows %8.1f MB file %5.0f MiB peak "
                "(%.0f at start)\n",
                what, f.ms, double(f.items) * 1000.0 / f.ms, double(f.rows) * 1000.0 / f.ms,
                static_cast<long long>(f.rows), double(f.bytes) / 1e6, f.peak, f.before);
}

} // namespace
} // namespace qm

int main(int argc, char** argv)
{
    using namespace qm;
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(8, std::atoi(argv[1])) : 100'000;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const std::shared_ptr<EmbeddingBackend> builtIn = WordVectorBackend::shared();
    if (!builtIn) {
        std::fprintf(stderr, "the built-in word table is missing (./dev setup installs it)\n");
        return 1;
    }
    CatalogStore store(dir.path());
    {
        const auto t0 = Clock::now();
        for (int d = 0; d < 4; ++d) {
            const int64_t scanNo = store.newScanNo(deviceID(d));
            QList<ItemRecord> batch;
            for (int i = d; i < count; i += 4) {
                batch.append(generate(i));
                if (batch.size() == 2000 || i + 4 >= count) {
                    store.writeBatch(batch, {}, {}, scanNo, QDateTime::currentDateTimeUtc());
                    batch.clear();
                }
            }
        }
        std::printf("Meaning indexing: %d files on 4 devices written in %.0f ms (built-in backend, %d dimensions)\n",
                    count, msSince(t0), builtIn->dimension());
    }

    // Baseline: the pending query alone, paging by marking each page.
    const SemanticCatalog semantic(store);
    QStringList texts;
    double pendingMs = 0;
    for (int d = 0; d < 4; ++d) {
        for (;;) {
            const auto t0 = Clock::now();
            const QList<SemanticCandidate> page = semantic.semanticPending(deviceID(d), QStringLiteral("bench.pending"),
                                                                           SemanticIndexer::kBatch, false);
            pendingMs += msSince(t0);
            if (page.isEmpty())
                break;
            std::vector<int64_t> ids;
            for (const SemanticCandidate& c : page) {
                ids.push_back(c.id);
                texts << c.text;
            }
            semantic.storeEmbeddings(deviceID(d), QStringLiteral("bench.pending"), 1, {}, ids);
        }
    }
    // Baseline: the built-in embedding alone over the same texts.
    const auto e0 = Clock::now();
    int64_t vectors = 0;
    for (const QString& t : texts)
        vectors += builtIn->embed(t) ? 1 : 0;
    const double embedMs = msSince(e0);
    std::printf("  %-34s %9.0f ms %9.0f items/s\n", "pending query alone", pendingMs, texts.size() * 1000.0 / pendingMs);
    std::printf("  %-34s %9.0f ms %9.0f texts/s (%lld vectors)\n", "built-in embed alone", embedMs,
                texts.size() * 1000.0 / embedMs, static_cast<long long>(vectors));

    const InstantBackend instant(builtIn->dimension());
    const RunFigures fake = indexAll(store, instant, false);
    print("indexer, instant backend", fake);
    const RunFigures plain = indexAll(store, *builtIn, false);
    print("indexer, built-in", plain);
    const RunFigures withPassages = indexAll(store, *builtIn, true);
    print("indexer, built-in with passages", withPassages);
    std::printf("  ratios: instant indexer / pending alone %.2f; built-in indexer / (embed alone + pending alone) %.2f\n",
                fake.ms / pendingMs, plain.ms / (embedMs + pendingMs));

    // The meaning query over the four devices' files (with passages).
    EmbeddingBackends::resetForTesting();
    const QStringList queries = {QStringLiteral("dog on the beach"), QStringLiteral("unpaid invoice"),
                                 QStringLiteral("family holiday"), QStringLiteral("network driver code")};
    std::vector<double> times;
    size_t hits = 0;
    for (int i = 0; i < 21; ++i) {
        const auto t0 = Clock::now();
        hits = size_t(semantic.semanticTopK(queries[i % queries.size()], std::nullopt, 400, 0.3f).size());
        if (i > 0) // the first opens and indexes the files
            times.push_back(msSince(t0));
    }
    std::printf("  %-34s %9.2f ms median of 20 (k = 400, %zu hits last)\n", "semanticTopK over 4 devices",
                bench::percentile(times, 0.5), hits);
    return 0;
}

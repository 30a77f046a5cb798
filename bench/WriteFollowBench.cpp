// Searches right after a write, in the application: a rescan rewrites 1% of
// the items of a generated catalog (1,000,000 by default) in the scanner's
// batches of 2,000 (new sizes, so their copies by name and size come and go,
// and every tenth a fingerprint of another item), and then phrases and copy
// filters are timed as the application's accelerator answers them (from
// memory: it followed the write) against the SQL that answered them until the
// next full build before (the baseline, the same searches on the same catalog
// in the same run, alternating), with the ratio. Each pair is checked to give
// the same rows. Also: what the write costs with the accelerator following it
// against the same write with nothing listening, and the full build the old
// code waited for (15 s after the last change) before it served again.
//
// Usage: qm_write_follow_bench [item count] [--keep DIR] [--runs N]
// With --keep the written catalog stays in DIR and is reused (the rescan is
// then made again over it).
#include "BenchTiming.h"
#include "CatalogGenerator.h"
#include "FastCatalogWriter.h"

#include "CatalogSearch.h"
#include "CatalogStore.h"
#include "Defaults.h"
#include "SearchAccelerator.h"
#include "SearchRequest.h"
#include "SQLiteConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace qm;
using namespace qm::bench;

namespace {

int gRuns = 7;

SearchRequest requestFor(const QString& text, ResultSort sort = ResultSort::relevance)
{
    SearchRequest r;
    r.text = text;
    r.sort = sort;
    r.ascending = true;
    r.calendar.timeZoneID = QStringLiteral("UTC");
    return r;
}

QList<int64_t> idsOf(const SearchOutcome& o)
{
    QList<int64_t> ids;
    for (const CatalogRow& r : o.rows)
        ids.append(r.id);
    return ids;
}

// One line: the median of the runs of `r` from memory and as SQL,
// alternating after a warm pair, the ratio, and whether both gave the same.
void timePair(const char* label, const SearchRequest& r, CatalogSearch& fast, CatalogSearch& sql)
{
    std::vector<double> mine, theirs;
    bool same = true;
    for (int run = 0; run < gRuns + 1; ++run) {
        auto t0 = Clock::now();
        const SearchOutcome got = fast.search(r, 100, 0);
        const double m = msSince(t0);
        t0 = Clock::now();
        const SearchOutcome want = sql.search(r, 100, 0);
        const double s = msSince(t0);
        same = same && idsOf(got) == idsOf(want) && got.total == want.total;
        if (run == 0)
            continue; // warm-up
        mine.push_back(m);
        theirs.push_back(s);
    }
    const double m = percentile(mine, 0.5), s = percentile(theirs, 0.5);
    std::printf("%-28s %10.1f %10.1f %7.1fx  %s\n", label, m, s, s / std::max(0.01, m), same ? "yes" : "NO");
}

// The rescan: every hundredth item rewritten, the rest of their batch seen.
double rescan(CatalogStore& store, int salt)
{
    QList<std::pair<int64_t, ItemRecord>> updates;
    QList<int64_t> seen;
    QStringList hashes;
    store.writer().sync([&](SQLiteConnection& c) {
        c.query(QStringLiteral("SELECT hash FROM items WHERE hash IS NOT NULL AND id % 997 = 0"), {},
                [&](SQLiteConnection::Statement& r) { hashes.append(r.text(0)); });
        c.query(QStringLiteral("SELECT id, device_id, volume_id, path, parent, name, size, kind, is_dir FROM items "
                               "WHERE id % 100 = ? AND is_dir = 0"),
                {salt % 100}, [&](SQLiteConnection::Statement& r) {
                    ItemRecord rec;
                    rec.deviceID = r.text(1);
                    rec.volumeID = r.text(2);
                    rec.path = r.text(3);
                    rec.parent = r.text(4);
                    rec.name = r.text(5);
                    rec.size = r.int64(6) + 1 + salt;
                    rec.kind = ItemKind(r.int64(7));
                    if (!hashes.isEmpty() && updates.size() % 10 == 0)
                        rec.hash = hashes[updates.size() / 10 % hashes.size()];
                    rec.modified = QDateTime::fromSecsSinceEpoch(1'700'000'000 + salt, Qt::UTC);
                    updates.append({r.int64(0), rec});
                });
    });
    const int64_t scanNo = store.newScanNo(updates.isEmpty() ? QString() : updates.front().second.deviceID);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto t0 = Clock::now();
    for (qsizetype k = 0; k < updates.size(); k += 2000)
        store.writeBatch({}, updates.mid(k, 2000), {}, scanNo, now);
    const double ms = msSince(t0);
    std::printf("  rescan: %lld items rewritten in %lld batches, %.0f ms\n", (long long)updates.size(),
                (long long)((updates.size() + 1999) / 2000), ms);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int total = 1'000'000;
    QString keep;
    for (int k = 1; k < argc; ++k) {
        if (QByteArray(argv[k]) == "--keep" && k + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++k]);
        else if (QByteArray(argv[k]) == "--runs" && k + 1 < argc)
            gRuns = std::max(1, atoi(argv[++k]));
        else
            total = std::max(10'000, atoi(argv[k]));
    }
    QTemporaryDir settingsDir;
    Defaults settings(settingsDir.path() + QStringLiteral("/bench.conf"));
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/qmwritefollow-XXXXXX"));
    const QString home = keep.isEmpty() ? tmp.path() : keep + QStringLiteral("/") + QString::number(total);
    QDir().mkpath(home);
    const QString writtenMark = home + QStringLiteral("/written");
    const Vocabulary vocab;
    CatalogStore store(home + QStringLiteral("/catalog"));
    if (!QFileInfo::exists(writtenMark)) {
        Generator gen(vocab, total);
        gen.keepPaths = false;
        const auto w0 = Clock::now();
        writeCatalogFast(store, gen, store.newScanNo(gen.devices().front()), QDateTime::currentDateTimeUtc());
        store.writer().sync([](SQLiteConnection& c) { c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); });
        std::printf("catalog of %d items written in %.1f s\n", total, msSince(w0) / 1000);
        if (!keep.isEmpty())
            QFile(writtenMark).open(QIODevice::WriteOnly);
    }

    std::printf("write-follow benchmark: %d items, a rescan rewriting 1%% of them; median of %d runs\n", total, gRuns);
    std::printf("\nthe write itself, nothing listening (baseline):\n");
    const double bare = rescan(store, 1);

    SearchAccelerator::refreshDelayMs = 3'600'000; // no rebuild during the run: what is timed is the follow-up
    auto accelerator = std::make_shared<SearchAccelerator>(store, &settings);
    const auto b0 = Clock::now();
    accelerator->startBuilding();
    accelerator->waitForBuild(3'600'000);
    const double buildMs = msSince(b0);
    std::printf("accelerator built in %.1f s (%lld items)\n", buildMs / 1000, (long long)accelerator->status().items);
    CatalogSearch fast(store);
    fast.setAccelerator(accelerator);
    CatalogSearch sql(store);

    std::printf("\nthe same write, the accelerator following it:\n");
    const double followed = rescan(store, 2);
    std::printf("  ratio against nothing listening: %.2fx\n", followed / std::max(1.0, bare));

    const QString a = vocab.words[0], b = vocab.words[1], c = vocab.words[3];
    struct Line {
        const char* label;
        SearchRequest request;
    };
    const Line lines[] = {
        {"a phrase", requestFor(QLatin1Char('"') + a + QLatin1Char(' ') + b + QLatin1Char('"'))},
        {"a phrase by name", requestFor(QLatin1Char('"') + a + QLatin1Char(' ') + b + QLatin1Char('"'), ResultSort::name)},
        {"a phrase and a word", requestFor(QLatin1Char('"') + a + QLatin1Char(' ') + b + QStringLiteral("\" ") + c)},
        {"a prefix phrase", requestFor(a + QLatin1Char('-') + b.left(3))},
        {"duplicate:yes", requestFor(QStringLiteral("duplicate:yes"))},
        {"singlecopy:yes kind:video", requestFor(QStringLiteral("singlecopy:yes kind:video"))},
        {"a word duplicate:no", requestFor(a + QStringLiteral(" duplicate:no"))},
        {"a phrase duplicate:yes", requestFor(QLatin1Char('"') + a + QLatin1Char(' ') + b + QStringLiteral("\" duplicate:yes"))},
    };
    std::printf("\nright after the write (ms, first page of 100 and the total); baseline: the SQL that answered "
                "until the next build\n");
    std::printf("%-28s %10s %10s %8s  %s\n", "search", "memory", "SQL", "ratio", "same rows");
    for (const Line& l : lines)
        timePair(l.label, l.request, fast, sql);
    // The window knows the devices under their labels, and a word typed
    // with one-letter words that start words of them ("a" of Archive).
    {
        static const char* const labels[] = {"Computer", "Photo Archive", "Backup Disk", "Travel Drive"};
        const QStringList devices = Generator(vocab, total).devices();
        auto windowRequest = [&](const QString& text) {
            SearchRequest r = requestFor(text);
            for (qsizetype d = 0; d < devices.size(); ++d) {
                const QString name = QString::fromLatin1(labels[d % std::size(labels)]);
                r.context.devices.push_back(DeviceSearchInfo{devices[d], name, name.toLower(), {}, {}});
            }
            return r;
        };
        std::printf("\nthe window, devices under their labels (ms, first page of 100 and the total)\n");
        std::printf("%-28s %10s %10s %8s  %s\n", "search", "memory", "SQL", "ratio", "same rows");
        for (const QString& text : {QStringLiteral("lib a e"), a + QStringLiteral(" a e"), QStringLiteral("a d t")})
            timePair(text.toUtf8().constData(), windowRequest(text), fast, sql);
    }
    std::printf("\nbefore, the index served these again only after a full build, 15 s after the last change:\n");
    const auto r0 = Clock::now();
    accelerator->startBuilding();
    accelerator->waitForBuild(3'600'000);
    std::printf("  the build: %.1f s (so about %.1f s of SQL answers after every write)\n", msSince(r0) / 1000,
                15 + msSince(r0) / 1000);
    return 0;
}

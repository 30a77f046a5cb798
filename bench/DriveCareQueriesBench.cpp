// Drive-care queries on a generated catalog written through the real item
// writer (the shared generator in its drive-care shape: 5 devices, the first
// holding 100,000 files of 1,000,000, half the files unfingerprinted, a tenth
// copies on another device, images with a perceptual fingerprint). Every
// time is also printed against one plain pass over the first device's
// countable rows (count and sum), measured in the same run, so figures from
// different machines compare. Each query runs twice and the better run is
// kept; the first run warms the cache.
//
// Then, on a small catalog of the same shape, the copy test written as one
// OR inside one EXISTS is timed against the split form the queries use.
//
// Usage: qm_drivecare_queries_bench [items, default 1000000] [items of the small catalog, default 20000]
#include "BenchTiming.h"
#include "CatalogGenerator.h"
#include "CatalogStore.h"
#include "DriveCare.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace qm;
using namespace qm::bench;

namespace {

// The yardstick for every query: the same row conditions as the copy test, but no search for
// copies. COALESCE turns the NULL that sum gives over no rows into 0.
const QString kPlainPass = QStringLiteral(
    "SELECT count(*), COALESCE(sum(size),0) FROM items "
    "WHERE device_id=? AND is_dir=0 AND deleted=0 AND in_archive=0 AND size>0");

// The copy test as one OR inside one EXISTS: no index serves it.
const QString kOrLoss = QStringLiteral(
    "SELECT count(*), COALESCE(sum(size),0) FROM items i\n"
    "WHERE i.device_id=? AND i.is_dir=0 AND i.deleted=0 AND i.in_archive=0 AND i.size>0\n"
    "  AND NOT EXISTS (\n"
    "    SELECT 1 FROM items o\n"
    "    WHERE o.device_id!=i.device_id AND o.is_dir=0 AND o.deleted=0 AND o.in_archive=0\n"
    "      AND (\n"
    "        (i.hash IS NOT NULL AND o.hash=i.hash)\n"
    "        OR (i.hash IS NULL AND o.hash IS NULL AND o.name=i.name AND o.size=i.size)\n"
    "      )\n"
    "  )");

// Blocks the calling thread until the result is there, so a call inside best is timed from its
// issue to its finished answer.
template <class T>
T wait(QFuture<T> f)
{
    f.waitForFinished();
    return f.result();
}

// Returns the shortest of the runs. Results leave the body only through what it captures, so
// afterwards the caller holds those of the last run, which need not be the fastest.
double best(int runs, const std::function<void()>& body)
{
    double ms = 1e300;
    for (int k = 0; k < runs; ++k) {
        const auto t0 = Clock::now();
        body();
        ms = std::min(ms, msSince(t0));
    }
    return ms;
}

// Runs any statement that binds the device as its one parameter and returns the count, then the
// byte sum. The plain pass, the OR form and the split form all have this shape, so their answers
// can be compared directly.
CatalogStore::FileTotals totals(CatalogStore& store, const QString& sql, const QString& device)
{
    return store.browseQ().sync([&](SQLiteConnection& c) {
        CatalogStore::FileTotals t;
        c.query(sql, {device}, [&](SQLiteConnection::Statement& r) {
            t.files = r.int64(0);
            t.bytes = r.int64(1);
        });
        return t;
    });
}

// Feeds the generator's batches to the store one at a time, all with the same scan number and time
// stamp, so the full catalog never has to be held in one list.
void write(CatalogStore& store, Generator& gen)
{
    const int64_t scanNo = store.newScanNo(gen.devices().front());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    gen.generate([&](const QList<ItemRecord>& batch) { store.writeBatch(batch, {}, {}, scanNo, now); });
    // Moves the write-ahead log into the database file and cuts the log to zero length, so the
    // timed reads do not have to look through a large log.
    store.writer().sync([](SQLiteConnection& c) { c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Line buffering shows each result as soon as it is printed, also when the output goes to a
    // pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Smaller requests are raised to the minimum. Text that is not a number becomes 0 in atoi, so
    // it gives 50,000 items and not the default of 1,000,000.
    const int total = argc > 1 ? std::max(50'000, atoi(argv[1])) : 1'000'000;
    const int small = argc > 2 ? std::max(5'000, atoi(argv[2])) : 20'000;
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/qmdrivecarebench-XXXXXX"));
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const Vocabulary vocab;

    Generator gen(vocab, total, GeneratorShape::forDriveCare());
    CatalogStore store(tmp.path() + QStringLiteral("/catalog"));
    const auto w0 = Clock::now();
    write(store, gen);
    const QString device = gen.devices().front();
    std::printf("drive-care queries: %d items on %lld devices, written through the item writer in %.1f s\n", total,
                (long long)gen.devices().size(), msSince(w0) / 1000);

    DriveCare care(store);
    // The plain pass has to be measured before anything is reported, since its time is the divisor
    // in every line that follows.
    CatalogStore::FileTotals plain;
    const double plainMs = best(3, [&] { plain = totals(store, kPlainPass, device); });
    std::printf("plain pass over the first device: %lld files, %.1f GB, %.1f ms\n\n", (long long)plain.files,
                plain.bytes / 1e9, plainMs);
    // Prints a time both in milliseconds and as a multiple of the plain pass: 30 ms against a pass
    // of 10 ms shows as 3.0 x plain.
    const auto report = [&](const char* what, double ms, const QString& note = {}) {
        std::printf("  %-44s %10.1f ms %9.1f x plain  %s\n", what, ms, ms / plainMs, qPrintable(note));
    };

    // Kept outside the timed block because the retirement report is checked against it further
    // down.
    CatalogStore::FileTotals loss;
    {
        const double ms = best(2, [&] { loss = wait(care.lossIfDeviceFails(device)); });
        report("lossIfDeviceFails", ms, QStringLiteral("%1 files, %2 GB").arg(loss.files).arg(loss.bytes / 1e9, 0, 'f', 1));
    }

    QList<PackDestination> destinations;
    QHash<QString, QString> labels;
    QHash<QString, RetrievalPlan::DeviceMeta> meta;
    // The label goes in first, as the two lines after it read labels[id]; on a missing key that
    // operator would insert an empty label.
    for (int d = 0; d < gen.devices().size(); ++d) {
        const QString id = gen.devices()[d];
        labels.insert(id, QStringLiteral("Drive %1").arg(d));
        meta.insert(id, {labels[id], QStringLiteral("Shelf %1").arg(d), d < 2});
        destinations.append({id, labels[id], 2'000'000'000'000});
    }
    DriveRetirementReport retirement;
    {
        const double ms = best(2, [&] { retirement = wait(care.retirementReport(device, destinations)); });
        report("retirementReport", ms, QStringLiteral("%1 unique of %2, %3 folders, %4 left over")
               .arg(retirement.uniqueFiles)
               .arg(retirement.totalFiles)
               .arg(retirement.uniqueFolders.size())
               .arg(retirement.packPlan.leftover.size()));
    }
    // Both figures describe the files that exist only on this device but come from separate calls,
    // so they must agree in count and bytes. A mismatch is printed and the benchmark goes on with
    // the other queries.
    if (retirement.uniqueFiles != loss.files || retirement.uniqueBytes != loss.bytes)
        std::printf("  MISMATCH: the retirement report's unique files differ from the loss figure\n");

    RiskReport risk;
    {
        const double ms = best(2, [&] { risk = wait(care.riskReport(labels, {device})); });
        report("riskReport", ms, QStringLiteral("%1 single-copy files, %2 devices").arg(risk.singleCopyFiles).arg(risk.perDevice.size()));
    }

    QList<FolderAggregate> top;
    {
        const double ms = best(2, [&] { top = wait(care.folderAggregates(device, std::nullopt, 50)); });
        report("folderAggregates, top level", ms, QStringLiteral("%1 entries").arg(top.size()));
    }
    // With no entries there is no folder to descend into, and front() may not be called on an
    // empty list.
    if (!top.isEmpty()) {
        const FolderAggregate largest = top.front();
        QList<FolderAggregate> below;
        const double belowMs =
            best(2, [&] { below = wait(care.folderAggregates(device, largest.path, std::nullopt, 1'000'000)); });
        // The totals below must be every file of the folder: sum them apart.
        const QString prefix = largest.path + QLatin1Char('/');
        // A check that shares no grouping with folderAggregates: it reads every countable file of
        // the device and picks those under the folder here, in code.
        int64_t files = 0, bytes = 0;
        store.browseQ().sync([&](SQLiteConnection& c) {
            c.query(QStringLiteral("SELECT path, size FROM items WHERE device_id=? AND is_dir=0 AND deleted=0 "
                                   "AND in_archive=0 AND size>0"),
                    {device}, [&](SQLiteConnection::Statement& r) {
                        // The prefix ends in a slash, so for a folder "Photos" the file
                        // "Photos/a.jpg" counts and "Photos 2/a.jpg" does not.
                        if (r.text(0).startsWith(prefix)) {
                            ++files;
                            bytes += r.int64(1);
                        }
                    });
        });
        int64_t belowFiles = 0, belowBytes = 0;
        for (const FolderAggregate& a : below) {
            belowFiles += a.fileCount;
            belowBytes += a.bytes;
        }
        // Three things must hold: the entries below add up to the plain sum in files and in bytes,
        // and the folder's own count from the top-level call equals the same number of files.
        const bool same = belowFiles == files && belowBytes == bytes && files == largest.fileCount;
        report("folderAggregates, below the largest folder", belowMs,
               QStringLiteral("\"%1\": %2 entries, %3 files, totals %4")
                   .arg(largest.path)
                   .arg(below.size())
                   .arg(files)
                   .arg(same ? QStringLiteral("match a plain sum") : QStringLiteral("MISMATCH")));
    }

    int64_t imageID = 0;
    int candidates = 0;
    store.browseQ().sync([&](SQLiteConnection& c) {
        imageID = c.scalarInt(QStringLiteral("SELECT item_id FROM item_signals WHERE dhash IS NOT NULL LIMIT 1"));
        // Used only for the printed note. The image itself is taken off the count, and SQLite's
        // min with two arguments caps the rest at the limit: with 301 fingerprinted rows and a
        // limit above 300 it gives 300.
        candidates = int(c.scalarInt(QStringLiteral("SELECT min(count(*) - 1, ?) FROM item_signals "
                                                    "WHERE dhash IS NOT NULL"),
                                     {DriveCare::similarCandidatesLimit}));
    });
    QList<SimilarImage> similar;
    {
        const double ms = best(2, [&] { similar = wait(care.similarImages(imageID, 20, 100)); });
        report("similarImages", ms, QStringLiteral("%1 candidates, %2 within 20 bits").arg(candidates).arg(similar.size()));
    }

    QList<int64_t> wanted;
    QHash<int64_t, QString> names;
    store.browseQ().sync([&](SQLiteConnection& c) {
        // Taking every 97th id spreads the picks through the table where a plain LIMIT would
        // return neighbours. The ten-thousandth pick has an id of at least 970,000, so a smaller
        // catalog gives fewer.
        c.query(QStringLiteral("SELECT id, name FROM items WHERE is_dir=0 AND id % 97 = 0 ORDER BY id LIMIT 10000"), {},
                [&](SQLiteConnection::Statement& r) {
                    // Collects the ids for the retrieval plan and, from the same rows, the names
                    // that the checklist later looks up by id.
                    wanted << r.int64(0);
                    names.insert(r.int64(0), r.text(1));
                });
    });
    // Outlives its block because renderChecklist works on the plan left by the last run.
    RetrievalPlan plan;
    {
        const double ms = best(2, [&] { plan = wait(care.retrievalPlan(wanted, meta)); });
        report("retrievalPlan", ms, QStringLiteral("%1 ids, %2 found on %3 drives").arg(wanted.size()).arg(plan.totalItems).arg(plan.steps.size()));
    }
    QString text;
    {
        const double ms = best(2, [&] { text = plan.renderChecklist(names); });
        // Adds one for the last line, which has no newline after it: two newlines mean three
        // lines.
        report("renderChecklist", ms, QStringLiteral("%1 lines").arg(text.count(QLatin1Char('\n')) + 1));
    }

    // The OR form against the split form, on a catalog small enough for the OR form.
    Generator smallGen(vocab, small, GeneratorShape::forDriveCare(small / 50));
    // A second store in the same temporary folder, so the small catalog's rows do not mix with the
    // large one's.
    CatalogStore smallStore(tmp.path() + QStringLiteral("/small"));
    write(smallStore, smallGen);
    const QString smallDevice = smallGen.devices().front();
    CatalogStore::FileTotals orTotals, splitTotals;
    // Runs once only. With no index to serve the OR, each file of the device may have to be
    // compared with the rows of the other devices, so the cost grows with the product of the two
    // counts.
    const double orMs = best(1, [&] { orTotals = totals(smallStore, kOrLoss, smallDevice); });
    // lossStatement is run through the same totals function and on the same device, so the two
    // times differ by the statement alone, and the printed line can say whether the answers agree.
    const double splitMs = best(2, [&] { splitTotals = totals(smallStore, DriveCare::lossStatement(), smallDevice); });
    std::printf("\ncopy test on %d items (first device %lld files): one OR %.1f ms, split %.1f ms, "
                "OR / split %.0f x; answers %s\n",
                small, (long long)totals(smallStore, kPlainPass, smallDevice).files, orMs, splitMs, orMs / splitMs,
                orTotals == splitTotals ? "agree" : "DIFFER");
    return 0;
}

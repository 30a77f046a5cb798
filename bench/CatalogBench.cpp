// Catalog benchmark: a synthetic catalog of 1,000,000 items written through
// the real writer, then the queries the interface leans on. Every figure is
// printed on its own line; the insert rate is compared with a plain SQLite
// bulk insert of the same rows into a table of the same shape without the
// full-text tables, measured in the same run.
//
// Usage: qm_catalog_bench [item count, default 1000000]
#include "CatalogStore.h"
#include "SQLiteConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

using namespace qm;
using Clock = std::chrono::steady_clock;

namespace {

// The clock is monotonic, so a change of the system time during a run cannot bend a figure. The
// result keeps fractions of a millisecond.
double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Takes the sample by value because it sorts it, so the caller's order stays as it was. With 125
// batches, p 0.99 gives 0.99 * 124 + 0.5 = 123.26, cut to index 123, the second slowest batch.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// The two arrays are read with the same index, n % 10, so they must keep the same length and
// order: index 3 is mp3 and audio, index 6 is png and image.
const char* kExts[] = {"jpg", "pdf", "txt", "mp3", "zip", "docx", "png", "mov", "swift", "csv"};
const ItemKind kKinds[] = {ItemKind::image, ItemKind::pdf,     ItemKind::text,  ItemKind::audio, ItemKind::archive,
                           ItemKind::document, ItemKind::image, ItemKind::video, ItemKind::code,  ItemKind::spreadsheet};

// The synthetic volume: a/b/c/d/file, ten folders a level, plus one flat
// folder "big" of 50,000 entries. Item n is deterministic, so the baseline
// writes exactly the rows the catalog gets.
struct Synthetic {
    int total;
    int bigFolder = 50'000;
    int leaves() const { return 10'000; }
    // The floor of 1 matters because record() divides by this value. With 1,000,000 items it is
    // 950,000 / 10,000 = 95 files a folder.
    int perLeaf() const { return std::max(1, (total - bigFolder) / leaves()); }

    // Each decimal digit of the leaf number names one level, so leaf 2105 becomes a2/b1/c0/d5. The
    // leaf must stay below 10,000 for the first level to stay within a0 to a9.
    static QString leafPath(int leaf)
    {
        return QStringLiteral("a%1/b%2/c%3/d%4").arg(leaf / 1000).arg(leaf / 100 % 10).arg(leaf / 10 % 10).arg(leaf % 10);
    }

    // Builds item n from n alone, with no random state, so ranges can be written in any split and
    // still give the same rows. The extras below depend on the last digit of n and never meet on
    // one item: 0 or 5 brings a fingerprint, 3 attributes, 7 text and 1 tags.
    ItemRecord record(int n) const
    {
        ItemRecord r;
        r.deviceID = QStringLiteral("5D1F0A52-0000-4000-8000-00000000BE0C");
        r.volumeID = QStringLiteral("5D1F0A52-0000-4000-8000-0000000000F1");
        const int k = n % 10;
        if (n < bigFolder) {
            r.parent = QStringLiteral("big");
        } else {
            const int m = n - bigFolder;
            // Files fill one leaf after another: with 95 a leaf, m = 950 lands in leaf 10. The
            // modulo wraps the files left over by the rounded division in perLeaf() back to leaf
            // 0, where otherwise a leaf of 10,000 would name a folder that folders() never makes.
            r.parent = leafPath(m / perLeaf() % leaves());
        }
        r.name = QStringLiteral("file %1 report.%2").arg(n).arg(QLatin1String(kExts[k]));
        r.path = r.parent + QLatin1Char('/') + r.name;
        r.ext = QLatin1String(kExts[k]);
        r.kind = kKinds[k];
        // The cast comes before the multiplication because 1,000,000 * 7919 does not fit in 32
        // bits. Item 1000 gets 7,919,000 % 5,000,000 + 1000 = 2,920,000 bytes.
        r.size = 1000 + (int64_t(n) * 7919) % 5'000'000;
        r.modified = QDateTime::fromSecsSinceEpoch(1'500'000'000 + n, QTimeZone::utc());
        r.created = r.modified;
        r.inode = n + 100;
        if (n % 5 == 0) { // 20% fingerprinted; some share content
            // Fingerprint numbers repeat after 150,000 * 5 = 750,000 items, so item 750,000 shares
            // the one of item 0. In a full run 50,000 fingerprints occur twice; a catalog of
            // 750,000 items or fewer has no shared ones.
            r.hash = QStringLiteral("p256:%1").arg(QString::number((n / 5) % 150'000, 16).rightJustified(64, QLatin1Char('0')));
            r.captured.insert(CaptureSignal(CaptureSignal::hash));
        }
        // The JSON is put together by hand, which works because the values hold just letters,
        // digits and spaces and need no escaping. The same values, joined by spaces, become the
        // searchable metaText.
        if (n % 10 == 3) { // 10% with about 1 KB of attribute groups
            QString attrs = QStringLiteral("{\"File\":{");
            QString meta;
            for (int f = 0; f < 20; ++f) {
                const QString v = QStringLiteral("value %1 of item %2 here").arg(f).arg(n);
                attrs += QStringLiteral("%1\"Field %2\":\"%3\"").arg(f ? "," : "").arg(f, 2, 10, QLatin1Char('0')).arg(v);
                meta += (f ? QStringLiteral(" ") : QString()) + v;
            }
            attrs += QStringLiteral("}}");
            r.attrsJSON = attrs;
            r.metaText = meta;
            r.captured.insert(CaptureSignal(CaptureSignal::metadata));
        }
        if (n % 20 == 7) { // 5% with 4 KB of document text
            QString text;
            text.reserve(4100);
            static const char* words[] = {"invoice", "quarterly", "summary", "travel", "garden", "budget", "meeting", "draft"};
            // The longest word adds 10 characters with its space, so the text ends at 4009 at most
            // and the reserved 4100 are enough. Every text holds all eight words, so a search for
            // one of them has every text item to match.
            for (int w = 0; text.size() < 4000; ++w)
                text += QLatin1String(words[(n + w) % 8]) + QLatin1Char(' ');
            r.contentText = text;
            r.contentState = 1;
            r.captured.insert(CaptureSignal(CaptureSignal::textSnippet | CaptureSignal::fullText));
        }
        if (n % 50 == 11)
            r.tags = {QStringLiteral("tag%1").arg(n % 7), QStringLiteral("project")};
        return r;
    }

    // Returns 11,111 rows, 1 + 10 + 100 + 1000 + 10,000, with each parent ahead of its children.
    // The paths must match those that record() puts files in.
    std::vector<ItemRecord> folders() const
    {
        std::vector<ItemRecord> out;
        auto dir = [&](const QString& path) {
            // Item 0 lends its device, volume and dates. It is also a fingerprinted jpg file, so
            // what belongs to a file has to be cleared again below.
            ItemRecord r = record(0);
            r.path = path;
            const qsizetype slash = path.lastIndexOf('/');
            r.parent = slash < 0 ? QString() : path.left(slash);
            r.name = slash < 0 ? path : path.mid(slash + 1);
            r.ext.clear();
            r.isDir = true;
            r.kind = ItemKind::folder;
            r.size = 0;
            r.hash.reset();
            r.attrsJSON.reset();
            r.metaText.clear();
            r.contentText.reset();
            r.contentState = 0;
            r.tags.clear();
            r.captured = CaptureSignal();
            out.push_back(r);
        };
        dir(QStringLiteral("big"));
        for (int a = 0; a < 10; ++a) {
            dir(QStringLiteral("a%1").arg(a));
            for (int b = 0; b < 10; ++b) {
                dir(QStringLiteral("a%1/b%2").arg(a).arg(b));
                for (int c = 0; c < 10; ++c) {
                    dir(QStringLiteral("a%1/b%2/c%3").arg(a).arg(b).arg(c));
                    for (int d = 0; d < 10; ++d)
                        dir(QStringLiteral("a%1/b%2/c%3/d%4").arg(a).arg(b).arg(c).arg(d));
                }
            }
        }
        return out;
    }
};

// The rate covers the whole range; p50 and p99 are milliseconds for one writer batch.
struct InsertFigures {
    double itemsPerSecond = 0;
    double p50 = 0;
    double p99 = 0;
};

// Writes items from up to but not including to. The rate includes the time to generate the
// records, as it does in plainInsertRate(), so the two can be divided; the batch times cover the
// writeBatch call alone.
InsertFigures writeRange(CatalogStore& store, const Synthetic& syn, int from, int to, int64_t scanNo,
                         const QDateTime& now)
{
    std::vector<double> batchMs;
    const auto t0 = Clock::now();
    QList<ItemRecord> batch;
    batch.reserve(2000);
    for (int n = from; n < to; ++n) {
        batch.append(syn.record(n));
        // The second condition sends the last batch even when it is short of 2000, so no item of
        // the range is left behind.
        if (batch.size() == 2000 || n + 1 == to) {
            const auto b0 = Clock::now();
            store.writeBatch(batch, {}, {}, scanNo, now);
            batchMs.push_back(msSince(b0));
            batch.clear();
        }
    }
    const double seconds = msSince(t0) / 1000.0;
    return {double(to - from) / seconds, percentile(batchMs, 0.5), percentile(batchMs, 0.99)};
}

// The same rows into a plain table of the items shape with its indexes but
// without any full-text table, in transactions of 2000 rows.
double plainInsertRate(const QString& path, const Synthetic& syn, int from, int to)
{
    SQLiteConnection db(path);
    db.exec("PRAGMA journal_mode=WAL");
    db.exec("PRAGMA synchronous=NORMAL");
    // The catalog's own schema code sets up the tables, so the items table here follows any change
    // to it. The column list of the insert below must be kept in step by hand.
    CatalogStore::createSchema(db);
    CatalogStore::migrate(db);
    const QString insert =
        "INSERT INTO items(device_id,volume_id,parent,path,name,ext,is_dir,size,created,modified,kind,uti,hash,attrs,"
        "inode,in_archive,snap_count,snap_first,snap_last,has_thumb,first_seen,last_seen,first_scan,last_scan,deleted,"
        "content_state,sigs) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0,NULL,NULL,0,?,?,1,1,0,?,?)";
    const auto t0 = Clock::now();
    for (int n = from; n < to;) {
        db.exec("BEGIN IMMEDIATE");
        // This inner loop is what advances n; the outer one just opens the next transaction. The
        // size of 2000 matches the batches of writeRange(), so neither side gains from larger
        // commits.
        for (int k = 0; k < 2000 && n < to; ++k, ++n) {
            const ItemRecord r = syn.record(n);
            // The 20 values must follow the order of the question marks. Both dates are
            // dereferenced, which relies on record() setting them for every item. The record's
            // text, metaText and tags are not bound here.
            db.run(insert, {r.deviceID, r.volumeID, r.parent, r.path, r.name, r.ext, r.isDir, qint64(r.size),
                            double(r.created->toSecsSinceEpoch()), double(r.modified->toSecsSinceEpoch()),
                            ItemKinds::toRaw(r.kind), r.uti, r.hash, r.attrsJSON, qint64(r.inode), r.inArchive,
                            1.7e9, 1.7e9, qint64(r.contentState), qint64(r.captured.rawValue)});
        }
        db.exec("COMMIT");
    }
    return double(to - from) / (msSince(t0) / 1000.0);
}

// One unchanged rescan as the scanner does it: every folder's stored
// children are read, each unchanged child is touched, and each unchanged
// folder's subtree is marked seen.
double unchangedRescanMs(CatalogStore& store, const Synthetic& syn, int64_t scanNo, const QDateTime& now)
{
    const QString dev = syn.record(0).deviceID, vol = syn.record(0).volumeID;
    const auto t0 = Clock::now();
    // All 10,001 folders that can hold files are visited at any catalog size, so part of this work
    // stays constant. After a quarter of 1,000,000 items, files reach only leaf 2105 and the later
    // leaves have none.
    QStringList parents{QStringLiteral("big")};
    for (int leaf = 0; leaf < syn.leaves(); ++leaf)
        parents << Synthetic::leafPath(leaf);
    for (const QString& parent : parents) {
        const auto existing = store.existingChildren(dev, vol, parent);
        QList<int64_t> touched;
        touched.reserve(existing.size());
        for (const auto& e : existing)
            touched.append(e.id);
        store.writeBatch({}, {}, touched, scanNo, now);
    }
    for (int a = 0; a < 10; ++a)
        store.touchSubtree(dev, vol, QStringLiteral("a%1").arg(a), scanNo, now);
    return msSince(t0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number reads as 0 and is raised to 60,000. That minimum fills the
    // big folder and leaves 10,000 files, one for each leaf.
    const int total = argc > 1 ? std::max(60'000, atoi(argv[1])) : 1'000'000;
    const int quarter = total / 4;
    // Declared before the store, so it is destroyed after it and the folder is removed once the
    // store is gone.
    QTemporaryDir tmp(QDir::tempPath() + "/qmbench-XXXXXX");
    const Synthetic syn{total};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::printf("catalog benchmark: %d items (paths 5 deep, 10%% with ~1 KB attributes, 5%% with 4 KB text, "
                "20%% fingerprinted)\n", total);

    CatalogStore store(tmp.path() + "/catalog");
    // Both insert phases write under this one scan number, while each rescan draws a new one.
    const int64_t scan1 = store.newScanNo(syn.record(0).deviceID);
    {
        // The folder rows go in ahead of the files and outside the timed ranges, so they do not
        // count in the insert rates.
        const auto folders = syn.folders();
        store.writeBatch(QList<ItemRecord>(folders.begin(), folders.end()), {}, {}, scan1, now);
    }

    // Phase 1: the first quarter alone.
    const InsertFigures alone = writeRange(store, syn, 0, quarter, scan1, now);
    std::printf("insert rate alone: %.0f items/s (batch p50 %.1f ms, p99 %.1f ms)\n", alone.itemsPerSecond, alone.p50,
                alone.p99);
    const double plain = plainInsertRate(tmp.path() + "/plain.sqlite", syn, 0, quarter);
    std::printf("plain SQLite bulk insert of the same rows without full-text tables: %.0f items/s\n", plain);
    std::printf("insert rate ratio catalog/plain: %.2f\n", alone.itemsPerSecond / plain);

    const double rescanQuarter = unchangedRescanMs(store, syn, store.newScanNo(syn.record(0).deviceID), now);
    std::printf("unchanged rescan writer work at %d items: %.0f ms\n", quarter, rescanQuarter);

    // Phase 2: the rest while a full-text search loop runs on the search connection.
    std::atomic<bool> stop{false};
    // Filled by the search thread alone and read here only after join(), so it needs no lock.
    std::vector<double> searchMs;
    std::thread searcher([&] {
        static const char* terms[] = {"report", "invoice*", "garden", "fil*", "project", "quarterly"};
        for (int i = 0; !stop.load(); ++i) {
            const auto s0 = Clock::now();
            // The timer starts before this call, so any wait ahead of the query counts as search
            // time. The empty handler drops the rows.
            store.searchQ().sync([&](SQLiteConnection& c) {
                c.query("SELECT rowid FROM items_fts WHERE items_fts MATCH ? ORDER BY bm25(items_fts) LIMIT 100",
                        {QString::fromLatin1(terms[i % 6])}, [](SQLiteConnection::Statement&) {});
            });
            searchMs.push_back(msSince(s0));
        }
    });
    const InsertFigures loaded = writeRange(store, syn, quarter, total, scan1, now);
    // The flag has to be set before the join, since the search loop ends on nothing else.
    stop = true;
    searcher.join();
    std::printf("insert rate with a concurrent search loop: %.0f items/s (batch p50 %.1f ms, p99 %.1f ms)\n",
                loaded.itemsPerSecond, loaded.p50, loaded.p99);
    std::printf("concurrent full-text search: %zu searches, p50 %.1f ms, p99 %.1f ms\n", searchMs.size(),
                percentile(searchMs, 0.5), percentile(searchMs, 0.99));

    const double rescanFull = unchangedRescanMs(store, syn, store.newScanNo(syn.record(0).deviceID), now);
    std::printf("unchanged rescan writer work at %d items: %.0f ms\n", total, rescanFull);
    std::printf("unchanged rescan growth %d -> %d items: %.2fx time for %.2fx items (linear is %.2f)\n", quarter,
                total, rescanFull / rescanQuarter, double(total) / quarter, double(total) / quarter);

    // Each callable waits for its future before returning, so the time covers the finished query
    // and not just its start. The count is cast because the callables return different integer
    // types.
    auto timed = [](const char* what, auto&& f) {
        const auto t0 = Clock::now();
        const auto n = f();
        std::printf("%s: %.1f ms (%lld results)\n", what, msSince(t0), (long long)n);
    };
    const QString dev = syn.record(0).deviceID, vol = syn.record(0).volumeID;
    timed("children of a 50,000-entry folder", [&] {
        auto f = store.children(dev, vol, "big", CatalogStore::BrowseSort::name, true, false);
        f.waitForFinished();
        return f.result().size();
    });
    timed("duplicateGroups (limit 500)", [&] {
        auto f = store.duplicateGroups(1, false, 500);
        f.waitForFinished();
        return f.result().size();
    });
    timed("singleDeviceStats", [&] {
        auto f = store.singleDeviceStats();
        f.waitForFinished();
        return f.result().files;
    });
    timed("captureCoverage", [&] {
        auto f = store.captureCoverage(dev, {"txt", "pdf", "docx"}, false);
        f.waitForFinished();
        return f.result().size();
    });

    // Moves the write-ahead log into the database file and cuts the log to zero length, so the sum
    // below does not count pages twice.
    store.writer().sync([](SQLiteConnection& c) { c.exec("PRAGMA wal_checkpoint(TRUNCATE)"); });
    qint64 bytes = 0;
    for (const QFileInfo& f : QDir(tmp.path() + "/catalog").entryInfoList({"catalog.sqlite*"}, QDir::Files))
        bytes += f.size();
    // The folder rows are in the bytes but not in the divisor. The plain comparison database lies
    // outside the catalog folder and is not counted.
    std::printf("catalog bytes per item: %.0f\n", double(bytes) / total);
    return 0;
}

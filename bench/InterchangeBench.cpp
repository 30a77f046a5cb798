// Catalog export and import at scale: 1,000,000 items over three devices
// (30% with attribute groups, 10% removed, names with commas and quotes)
// written through the real writer, then exported to JSON and CSV, compared
// with sqlite3's own -json and -csv output of the same rows, and the JSON
// imported into an empty catalog, compared with writeBatch of the same
// records in batches of 2000. Every measured step runs in a child process of
// its own, so each peak resident size is that step's alone.
//
//   qm_interchange_bench [ITEMS]     (default 1000000; also runs 100000)
#include "BenchTiming.h"

#include "CatalogStore.h"
#include "DeviceExportInfo.h"
#include "ExportService.h"
#include "ImportService.h"
#include "RegistryStore.h"
#include "Device.h"
#include "JSONCoding.h"
#include "VolumeRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>
#include <sys/resource.h>

using namespace qm;

namespace {

// Measures each step by starting this program again: scale calls run, which launches the
// executable with --child and a phase name, and child performs the phase and prints one line of
// milliseconds and peak size that run parses. The phases share nothing but files in a temporary
// folder, so their order matters. The write phase makes the catalog that both exports and the
// sqlite3 baselines read, and the JSON export makes the file that the import reads.
const QString devices[3] = {QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001"),
                            QStringLiteral("BBBBBBBB-0000-4000-8000-000000000002"),
                            QStringLiteral("CCCCCCCC-0000-4000-8000-000000000003")};
// Paired with devices by index: a record with number i takes entry i % 3 of both arrays, so each
// device has exactly one volume.
const QString volumes[3] = {QStringLiteral("AAAAAAAA-0000-4000-8000-0000000000A1"),
                            QStringLiteral("BBBBBBBB-0000-4000-8000-0000000000B1"),
                            QStringLiteral("CCCCCCCC-0000-4000-8000-0000000000C1")};

long peakKB()
{
    rusage u{};
    // ru_maxrss is in KiB on Linux and is the highest value of the whole process life, so it also
    // covers setup that the timings leave out.
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Depends on i alone, so the write and writebatch phases, which run in different processes, insert
// equal records.
ItemRecord record(int64_t i)
{
    const int d = int(i % 3);
    ItemRecord r;
    r.deviceID = devices[d];
    r.volumeID = volumes[d];
    // A new top folder starts every 5000 records and a new subfolder every 100, cycling through
    // 50. Record 12345 lands in "Folder 2/Sub, 23".
    r.parent = QStringLiteral("Folder %1/Sub, %2").arg(i / 5000).arg(i / 100 % 50);
    r.name = i % 7 == 0 ? QStringLiteral("Say \"cheese\" %1.jpg").arg(i) : QStringLiteral("photo, take %1.jpg").arg(i);
    r.path = r.parent + QLatin1Char('/') + r.name;
    r.ext = QStringLiteral("jpg");
    // Multiplication and remainder come before the addition, so sizes stay between 1000 and
    // 5000999: i = 200000 gives 7400000 % 5000000 + 1000 = 2401000.
    r.size = 1000 + i * 37 % 5000000;
    r.created = QDateTime::fromMSecsSinceEpoch(1500000000000 + i * 1000, QTimeZone::utc());
    r.modified = QDateTime::fromMSecsSinceEpoch(1600000000000 + i * 1500, QTimeZone::utc());
    r.kind = ItemKind::image;
    // The number in hex, padded with zeros to 64 digits, so no two records share a hash.
    r.hash = QStringLiteral("p256:%1").arg(i, 64, 16, QLatin1Char('0'));
    if (i % 10 < 3) {
        AttributeGroups g{{QStringLiteral("Image"),
                           {{QStringLiteral("Dimensions"), QStringLiteral("4032 \u00d7 3024")},
                            {QStringLiteral("Camera"), QStringLiteral("Model %1").arg(i % 20)}}},
                          {QStringLiteral("File"), {{QStringLiteral("Created"), QStringLiteral("2017-07-14 02:40:00")}}}};
        // Both fields come from the same groups, so the stored attributes and the searchable text
        // agree.
        r.attrsJSON = AttributeGroupsJSON::encode(g);
        r.metaText = JSONCoding::searchText(g);
    }
    return r;
}

// Writes the catalog (or, with `onlyWrite`, measures that write alone).
double writeCatalog(const QString& folder, int64_t n)
{
    CatalogStore store(folder);
    int64_t scans[3];
    for (int d = 0; d < 3; ++d)
        scans[d] = store.newScanNo(devices[d]);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Grows only around writeBatch, so generating records, opening the store and marking removed
    // items are not part of the returned time.
    double ms = 0;
    // One batch per device, because writeBatch takes a single scan number and each device has its
    // own.
    QList<ItemRecord> batch[3];
    auto flush = [&](int d) {
        const auto t0 = bench::Clock::now();
        store.writeBatch(batch[d], {}, {}, scans[d], now);
        ms += bench::msSince(t0);
        batch[d].clear();
    };
    for (int64_t i = 0; i < n; ++i) {
        const int d = int(i % 3);
        batch[d] << record(i);
        if (batch[d].size() == 2000)
            flush(d);
    }
    // Writes the partly filled batches. With n = 100000, device 0 gets 33334 records: 16 full
    // batches and 1334 left for here.
    for (int d = 0; d < 3; ++d)
        if (!batch[d].isEmpty())
            flush(d);
    store.writer().sync([](SQLiteConnection& c) {
        c.run(QStringLiteral("UPDATE items SET deleted=1, removed_at=1700000000 WHERE id%10=5"));
    });
    return ms;
}

// Has to run after writeCatalog, since the updates find rows by the fixed device ids. The export
// phases take their device list from this registry, so rows left on the fixed ids would belong to
// no listed device.
void registerDevices(const QString& folder)
{
    RegistryStore registry(folder);
    for (int d = 0; d < 3; ++d) {
        // The registry makes its own ids, so the catalog's rows are moved onto them.
        auto* dev = new Device(QStringLiteral("Drive %1").arg(d + 1), DeviceKind::externalHDD);
        dev->setIdentityKeys({QStringLiteral("uuid:bench-%1").arg(d)});
        registry.insert(dev);
        auto* vol = new VolumeRecord(QStringLiteral("Volume %1").arg(d + 1));
        vol->setDevice(dev);
        registry.insert(vol);
        SQLiteConnection c(folder + QStringLiteral("/catalog.sqlite"));
        // Matching on the device alone is enough to set the volume too, as no device has a second
        // one.
        c.run(QStringLiteral("UPDATE items SET device_id=?, volume_id=? WHERE device_id=?"),
              {dev->idText(), vol->idText(), devices[d]});
    }
    registry.save();
}

// Arguments are the phase, the folder, the item count and, for exports and import, the JSON or CSV
// file; value() yields an empty string where the file is left out.
int child(const QStringList& args)
{
    const QString phase = args.value(0);
    const QString folder = args.value(1);
    const int64_t n = args.value(2).toLongLong();
    const QString file = args.value(3);
    double ms = 0;
    const auto t0 = bench::Clock::now();
    if (phase == QLatin1String("write")) {
        ms = writeCatalog(folder, n);
        registerDevices(folder);
    } else if (phase == QLatin1String("export-json") || phase == QLatin1String("export-csv")) {
        RegistryStore registry(folder);
        CatalogStore store(folder);
        QList<DeviceExportInfo> infos;
        for (const Device* d : registry.devicesByLabel())
            infos << DeviceExportInfo::from(*d);
        // The clock starts once both stores are open and the device list is built, so only the
        // export itself is timed.
        const auto s0 = bench::Clock::now();
        ExportService::exportCatalog(infos, store,
                                     phase.endsWith(QLatin1String("json")) ? ExportFormat::json : ExportFormat::csv,
                                     file);
        ms = bench::msSince(s0);
    } else if (phase == QLatin1String("import")) {
        QDir().mkpath(folder);
        RegistryStore registry(folder);
        CatalogStore store(folder);
        const auto s0 = bench::Clock::now();
        QFutureWatcher<ImportService::Result> w;
        // Connected before setFuture so the end of the import is not missed; the handler ends the
        // event loop started below.
        QObject::connect(&w, &QFutureWatcher<ImportService::Result>::finished, [] { QCoreApplication::exit(0); });
        w.setFuture(ImportService::importJSON(file, registry, store));
        QCoreApplication::exec();
        // A wrong count is only reported on the error stream; the timing is still printed and
        // used.
        if (w.future().result().itemsWritten != n)
            std::fprintf(stderr, "import wrote %lld items\n", static_cast<long long>(w.future().result().itemsWritten));
        ms = bench::msSince(s0);
    } else if (phase == QLatin1String("writebatch")) {
        ms = writeCatalog(folder, n);
    }
    (void)t0;
    // This line is what run parses, so nothing else may be written to standard output in a child.
    std::printf("%.1f %ld\n", ms, peakKB());
    return 0;
}

struct Figure {
    double ms = 0;
    long kb = 0;
};

Figure run(const QStringList& args)
{
    QProcess p;
    // Passes the child's messages on to the console while its standard output stays apart for
    // parsing.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + args);
    // -1 turns off the default limit of 30 seconds, which a large step can exceed.
    p.waitForFinished(-1);
    // "812.5 204800" becomes 812.5 ms and 204800 KiB. Missing parts turn into zeros, so a child
    // that prints nothing gives an empty figure.
    const QStringList parts = QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char(' '));
    return {parts.value(0).toDouble(), parts.value(1).trimmed().toLong()};
}

// The same rows and columns through sqlite3's own writers (the device label
// stands in as its id; dates as the export writes them), to /dev/null.
double sqliteCli(const QString& folder, const char* mode)
{
    // The attribute column is added only for JSON; the CSV query leaves it out.
    const bool json = QLatin1String(mode) == QLatin1String("-json");
    const QString sql = QStringLiteral(
        "SELECT i.device_id AS device, i.device_id, i.volume_id, i.path, i.name, i.ext AS extension, "
        "i.is_dir AS is_directory, i.size, strftime('%Y-%m-%dT%H:%M:%SZ', i.created, 'unixepoch') AS created, "
        "strftime('%Y-%m-%dT%H:%M:%SZ', i.modified, 'unixepoch') AS modified, i.kind, i.hash, i.in_archive, "
        "i.snap_count AS snapshots, strftime('%Y-%m-%dT%H:%M:%SZ', i.first_seen, 'unixepoch') AS first_seen, "
        "strftime('%Y-%m-%dT%H:%M:%SZ', i.last_seen, 'unixepoch') AS last_seen, i.deleted AS removed") +
        (json ? QStringLiteral(", i.attrs") : QString()) + QStringLiteral(" FROM items i ORDER BY i.device_id, i.id;");
    QProcess p;
    p.setStandardOutputFile(QStringLiteral("/dev/null"));
    // Includes starting sqlite3 and opening the catalog, whereas the export phases start their
    // clock after opening.
    const auto t0 = bench::Clock::now();
    p.start(QStringLiteral("sqlite3"), {QString::fromLatin1(mode), folder + QStringLiteral("/catalog.sqlite"), sql});
    p.waitForFinished(-1);
    return bench::msSince(t0);
}

void scale(int64_t n)
{
    QTemporaryDir tmp;
    const QString catalog = tmp.filePath(QStringLiteral("catalog"));
    const QString empty = tmp.filePath(QStringLiteral("empty"));
    const QString baseline = tmp.filePath(QStringLiteral("baseline"));
    const QString json = tmp.filePath(QStringLiteral("export.json"));
    const QString csv = tmp.filePath(QStringLiteral("export.csv"));
    const QString count = QString::number(n);
    std::printf("\n%lld items over 3 devices (30%% with attributes, 10%% removed)\n", static_cast<long long>(n));
    // The figure is dropped here: this run only prepares the catalog, and the writebatch phase
    // below times the same writes in a fresh folder.
    run({QStringLiteral("write"), catalog, count});

    const Figure ej = run({QStringLiteral("export-json"), catalog, count, json});
    const Figure ec = run({QStringLiteral("export-csv"), catalog, count, csv});
    const double sj = sqliteCli(catalog, "-json");
    const double sc = sqliteCli(catalog, "-csv");
    // Reads the file left by the export-json run above, so it cannot be moved before it.
    const Figure im = run({QStringLiteral("import"), empty, count, json});
    const Figure wb = run({QStringLiteral("writebatch"), baseline, count});
    // For a million items, 8000 ms gives 125000 items/s; a zero time from a failed child gives 0
    // instead of a division by zero.
    auto rate = [&](double ms) { return ms > 0 ? double(n) / (ms / 1000.0) : 0.0; };
    std::printf("%-28s %10s %12s %10s %s\n", "step", "wall s", "items/s", "peak MB", "vs");
    // The ratio is our time over the baseline's, so a value above 1 means slower than sqlite3.
    std::printf("%-28s %10.2f %12.0f %10.1f %.2fx sqlite3 -json (%.2f s); file %.0f MB\n", "export JSON", ej.ms / 1000,
                rate(ej.ms), ej.kb / 1024.0, ej.ms / sj, sj / 1000, QFileInfo(json).size() / 1e6);
    std::printf("%-28s %10.2f %12.0f %10.1f %.2fx sqlite3 -csv (%.2f s); file %.0f MB\n", "export CSV", ec.ms / 1000,
                rate(ec.ms), ec.kb / 1024.0, ec.ms / sc, sc / 1000, QFileInfo(csv).size() / 1e6);
    std::printf("%-28s %10.2f %12.0f %10.1f %.2fx writeBatch\n", "import JSON (empty catalog)", im.ms / 1000,
                rate(im.ms), im.kb / 1024.0, im.ms / wb.ms);
    std::printf("%-28s %10.2f %12.0f %10.1f\n", "writeBatch, batches of 2000", wb.ms / 1000, rate(wb.ms),
                wb.kb / 1024.0);
    // Shows the table of the smaller scale before the longer one begins, even when output goes to
    // a pipe.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Checked before anything else, since a child that went on from here would start the whole
    // benchmark again.
    if (args.value(0) == QLatin1String("--child"))
        return child(args.mid(1));
    const int64_t n = args.isEmpty() ? 1000000 : args.value(0).toLongLong();
    std::printf("Catalog export and import (goal: at most 10 s for each export of 1,000,000 items)\n");
    // The smaller scale is added only for counts above it, so an argument of 100000 does not run
    // twice.
    if (n > 100000)
        scale(100000);
    scale(n);
    return 0;
}

// Scan throughput on a generated tree, against find and updatedb on the
// same tree in the same run: a first quick scan, a rescan of the unchanged
// tree, a rescan after 1% of the files were changed, removed and added, the
// standard profile's capture over the scanned tree, and a first standard
// scan with the real capture into a catalog of its own; then the catalog's
// bytes per item for each table and index.
//
// qm_scan_bench [FILES] [--quick-only | --real-only]   (default 200000;
// 1000000 for the large tree; --quick-only stops after the quick-profile
// runs, --first-only after the first quick scan, --real-only runs only the
// first standard scan with the real capture;
// --batch=N writes N entries per batch instead of the scanner's default)
// Each scan's line ends with the CPU seconds of the catalog's writer thread
// and of the whole process: the writer sets the pace of a first scan, and
// its CPU time moves less than wall time when the machine is busy.
// The tree: 2,000 folders plus one folder of 50,000 entries, names mixing
// ASCII, spaces, precomposed and decomposed accents and CJK.
#include "CatalogStore.h"
#include "ExclusionMatcher.h"
#include "ScanRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <fnmatch.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;

namespace {

class CountingCapture : public FileCapture {
public:
    ExtractionResult extract(const QString&, const QString&, ItemKind, int64_t, const ScanOptions&, bool, bool,
                             CaptureSignal only) const override
    {
        ++calls;
        ExtractionResult r;
        r.captured = only;
        return r;
    }
    QList<ArchiveEntry> listArchive(const QString&, int64_t) const override { return {}; }
    mutable std::atomic<int64_t> calls{0};
};

QString fileName(int64_t i)
{
    switch (i % 4) {
    case 0: return QStringLiteral("file %1.txt").arg(i);
    case 1: return QStringLiteral("caf\u00e9 %1.jpg").arg(i);
    case 2: return QStringLiteral("cafe\u0301_%1.md").arg(i);
    default: return QStringLiteral("\u5199\u771f_%1.png").arg(i);
    }
}

void touchFile(const QString& path, int64_t i)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    const QByteArray content = QByteArray::number(i);
    [[maybe_unused]] auto n = ::write(fd, content.constData(), size_t(content.size()));
    ::close(fd);
}

int64_t peakKiB()
{
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

double timeTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForFinished(-1);
    return double(t.nsecsElapsed()) / 1e9;
}

// CPU time of this process's threads with the given name, from the
// scheduler's own count (the writer's thread is "catalog.writer"): on a busy
// machine it shows the work done apart from the waits.
double threadCPUSeconds(const QString& name)
{
    double seconds = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || QString::fromUtf8(comm.readAll()).trimmed() != name)
            continue;
        QFile stat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            seconds += stat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return seconds;
}

double processCPUSeconds()
{
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int64_t files = 200000;
    bool quickOnly = false;
    bool firstOnly = false;
    bool realOnly = false;
    int batchSize = ScanRunner::defaultBatchSize;
    for (int i = 1; i < argc; ++i) {
        bool ok = false;
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--quick-only")) {
            quickOnly = true;
            continue;
        }
        if (a.startsWith(QLatin1String("--batch="))) {
            batchSize = std::max(1, a.mid(8).toInt());
            continue;
        }
        if (a == QLatin1String("--first-only")) {
            firstOnly = true;
            continue;
        }
        if (a == QLatin1String("--real-only")) {
            realOnly = true;
            continue;
        }
        const int64_t n = (a.startsWith("--files=") ? a.mid(8) : a).toLongLong(&ok);
        if (ok && n > 0)
            files = n;
    }
    const int64_t wide = std::min<int64_t>(50000, files / 4);
    const int folders = 2000;

    QTemporaryDir work;
    const QString tree = work.filePath("tree");
    QDir().mkpath(tree + "/wide");
    std::printf("generating %lld files in %d folders (+ one of %lld entries)...\n", (long long)files, folders,
                (long long)wide);
    std::fflush(stdout);
    QList<QString> paths;
    paths.reserve(qsizetype(files));
    for (int d = 0; d < folders; ++d)
        QDir().mkpath(tree + QStringLiteral("/group %1/sub\u00e9 %2").arg(d / 50).arg(d));
    for (int64_t i = 0; i < files; ++i) {
        const QString dir = i < wide ? tree + "/wide"
                                     : tree + QStringLiteral("/group %1/sub\u00e9 %2").arg((i % folders) / 50).arg(i % folders);
        paths << dir + "/" + fileName(i);
        touchFile(paths.last(), i);
    }

    // The new tree's pages go to disk now rather than during the timed
    // runs; each baseline is the median of three runs, as one run of a
    // sub-second tool on a busy machine varies by a third.
    ::sync();
    const auto median3 = [](const std::function<double()>& run) {
        double t[3] = {run(), run(), run()};
        std::sort(std::begin(t), std::end(t));
        return t[1];
    };
    const double findSeconds = median3([&] { return timeTool("find", {tree, "-printf", "%s %T@ %p\n"}); });
    std::optional<double> updatedbSeconds;
    for (const char* updatedb : {"/usr/sbin/updatedb.plocate", "/usr/sbin/updatedb"}) {
        if (QFile::exists(updatedb) && !updatedbSeconds)
            updatedbSeconds = median3([&] {
                return timeTool(updatedb, {"-l", "0", "-U", tree, "-o", work.filePath("plocate.db")});
            });
    }

    // The walk tests every entry against the exclusion patterns: fnmatch per
    // pattern with the pattern converted each time (the old way), against the
    // patterns prepared once, over this tree's names.
    {
        const ScanOptions defaults;
        QList<QString> names;
        names.reserve(paths.size());
        for (const QString& path : paths)
            names << path.section(QLatin1Char('/'), -1);
        int64_t oldHits = 0;
        int64_t newHits = 0;
        QElapsedTimer t;
        t.start();
        for (int round = 0; round < 5; ++round)
            for (const QString& name : names)
                for (const QString& pattern : defaults.excludePatterns)
                    if (fnmatch(pattern.toUtf8().constData(), name.toUtf8().constData(), FNM_CASEFOLD) == 0) {
                        ++oldHits;
                        break;
                    }
        const double oldSeconds = double(t.nsecsElapsed()) / 1e9;
        const ExclusionMatcher matcher(defaults.excludePatterns, defaults.excludeNodeModules);
        t.restart();
        for (int round = 0; round < 5; ++round)
            for (const QString& name : names)
                newHits += matcher.matches(name, name) ? 1 : 0;
        const double newSeconds = double(t.nsecsElapsed()) / 1e9;
        const double entries = 5.0 * double(names.size());
        std::printf("exclusion test per entry: fnmatch per pattern %.0f ns, prepared %.0f ns (%.1fx faster; "
                    "%lld and %lld hits)\n",
                    oldSeconds / entries * 1e9, newSeconds / entries * 1e9, oldSeconds / std::max(newSeconds, 1e-9),
                    (long long)oldHits, (long long)newHits);
        std::fflush(stdout);
    }

    CatalogStore store(work.filePath("catalog"));
    auto capture = std::make_shared<CountingCapture>();
    ScanEnvironment env;
    env.capture = capture;
    ScanOptions options;
    options.apply(ScanProfile::quick);

    const double updatedb = updatedbSeconds.value_or(0.0);
    auto versusUpdatedb = [&](double seconds) {
        return updatedb > 0 ? QByteArray::number(seconds / updatedb, 'f', 2) : QByteArray("-");
    };
    std::printf("\n%-32s %10s %12s %11s %8s %8s %10s %9s %8s %9s %8s\n", "run", "seconds", "entries/s", "files/s",
                "vs find", "vs updb", "peak MiB", "captures", "flushes", "writer s", "cpu s");
    std::printf("%-32s %10.3f %12.0f %11s %8s %8s\n", "find -printf", findSeconds, double(files + folders) / findSeconds,
                "", "1.00", versusUpdatedb(findSeconds).constData());
    if (updatedbSeconds)
        std::printf("%-32s %10.3f %12.0f %11s %8.2f %8s\n", "updatedb (plocate)", *updatedbSeconds,
                    double(files + folders) / *updatedbSeconds, "", *updatedbSeconds / findSeconds, "1.00");

    auto runScan = [&](const char* label, CatalogStore& into, const ScanEnvironment& with) {
        const int64_t scanNo = into.newScanNo("BENCH");
        ScanJob job{"BENCH", "BENCHVOL", QUrl::fromLocalFile(tree), {}, options, scanNo};
        const int64_t before = capture->calls;
        ScanRunner runner(job, into, std::make_shared<ScanControl>(), {}, batchSize, with);
        const double writerBefore = threadCPUSeconds(QStringLiteral("catalog.writer"));
        const double cpuBefore = processCPUSeconds();
        QElapsedTimer t;
        t.start();
        const ScanSummary s = runner.run();
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        const double writerCPU = threadCPUSeconds(QStringLiteral("catalog.writer")) - writerBefore;
        const double cpu = processCPUSeconds() - cpuBefore;
        const double entries = double(s.filesFound + s.dirsFound);
        std::printf("%-32s %10.3f %12.0f %11.0f %8.2f %8s %10.1f %9d %8d %9.2f %8.2f   new %lld changed %lld removed %lld\n",
                    label, seconds, entries / seconds, double(s.filesFound) / seconds, seconds / findSeconds,
                    versusUpdatedb(seconds).constData(), double(peakKiB()) / 1024.0,
                    with.capture == env.capture ? int(capture->calls - before) : runner.captureCount(),
                    runner.flushCount(), writerCPU, cpu, (long long)s.newCount, (long long)s.changedCount,
                    (long long)s.removedCount);
        // A figure of a scan that did not complete, or met problems, is not
        // the figure of the whole tree.
        if (s.status != ScanStatus::completed || s.errorCount > 0) {
            std::printf("    %s with %lld problems\n", ScanStatuses::toRaw(s.status).toUtf8().constData(),
                        (long long)s.errorCount);
            for (qsizetype i = 0; i < std::min<qsizetype>(s.errors.size(), 5); ++i)
                std::printf("    %s\n", s.errors[i].toUtf8().constData());
        }
        std::fflush(stdout);
    };

    if (realOnly) {
        options.apply(ScanProfile::standard);
        CatalogStore standardStore(work.filePath("catalog-standard"));
        runScan("first scan (standard, real)", standardStore, ScanEnvironment{});
        return 0;
    }
    runScan("first scan (quick)", store, env);
    if (firstOnly)
        return 0;
    runScan("rescan, unchanged", store, env);

    // 1% changed (a later modification time), 1% removed, 1% added.
    const int64_t step = 100;
    for (int64_t i = 0; i < files; i += step) {
        const QByteArray p = QFile::encodeName(paths[qsizetype(i)]);
        struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 10, 0}};
        ::utimensat(AT_FDCWD, p.constData(), times, 0);
        if (i + 1 < files)
            ::unlink(QFile::encodeName(paths[qsizetype(i + 1)]).constData());
        touchFile(QFileInfo(paths[qsizetype(i)]).path() + QStringLiteral("/added %1.txt").arg(i), i);
    }
    runScan("rescan, 1% changed/rm/added", store, env);
    if (quickOnly)
        return 0;
    // The rescan shows whether the standard profile's capture set is the
    // cost: with nothing changed it must capture nothing.
    options.apply(ScanProfile::standard);
    runScan("standard, first capture", store, env);
    runScan("standard, unchanged", store, env);

    // The catalog's size per item, by table and index.
    store.writer().sync([&](SQLiteConnection& c) {
        const double items = double(c.scalarInt(QStringLiteral("SELECT count(*) FROM items")));
        std::printf("\ncatalog bytes per item (%.0f items, dbstat):\n", items);
        double total = 0;
        c.query(QStringLiteral("SELECT name, sum(pgsize) FROM dbstat GROUP BY name ORDER BY 2 DESC"), {},
                [&](SQLiteConnection::Statement& row) {
                    const double bytes = double(row.int64(1));
                    total += bytes;
                    if (bytes / items >= 0.5)
                        std::printf("  %-28s %10.1f\n", row.text(0).toUtf8().constData(), bytes / items);
                });
        std::printf("  %-28s %10.1f\n", "all", total / items);
    });

    // A first standard scan with the real capture, into a catalog of its own.
    CatalogStore standardStore(work.filePath("catalog-standard"));
    ScanEnvironment real;
    runScan("first scan (standard, real)", standardStore, real);
    return 0;
}

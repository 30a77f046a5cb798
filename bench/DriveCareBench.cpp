// Integrity verification benchmark: full verification throughput against
// sha256sum on the same files, in the same run, for three sets: (a) a few
// large files, (b) a couple of thousand middling ones, (c) very many small
// ones; and partial verification on set (a). The baselines go through the
// real writer. Both readers find the cache warm: the baseline fingerprints
// read every file once first, and each is timed twice, the better run kept.
// sha256sum gets the same files by full name, in batches of 1000 names as
// xargs would hand them over.
//
// Usage: qm_drivecare_bench [scale, default 1] [folder for the files, default a temporary one]
//   scale 1: (a) 4 x 512 MiB, (b) 2,000 x 1 MiB, (c) 100,000 x 4 KiB
//   (a)'s file size and (b) and (c)'s file counts grow with the scale.
#include "BenchTiming.h"
#include "CatalogDates.h"
#include "CatalogStore.h"
#include "DriveCare.h"
#include "FileHasher.h"
#include "IntegrityVerifier.h"
#include "ProcessRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace qm;
using qm::bench::Clock;
using qm::bench::msSince;

namespace {

// All sets belong to this one device and are told apart by their volume alone.
const QString kDevice = QStringLiteral("D0000000-0000-4000-8000-0000000BE0C0");
constexpr int64_t kMiB = 1024 * 1024;

// Filled in stages: main's table gives name, files and fileSize, the loop in main sets volume and
// root, and makeFiles adds the paths. baselineRows and timeSha256sum read root and paths, so
// makeFiles has to run first.
struct Set {
    const char* name;
    int files;
    int64_t fileSize;
    QString volume;
    QString root;
    QStringList paths; // relative to root
};

// write may accept fewer bytes than asked, so the loop advances by what was taken until nothing is
// left. A result of zero or less ends it with false; a length of 0 succeeds at once.
bool writeWhole(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n <= 0)
            return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

// Random bytes, stamped per file and per MiB so no two blocks are equal.
void makeFiles(Set& set, std::vector<char>& noise)
{
    // Spreads the files over folders of 1,000: file 1234 becomes d0001/f0001234.bin.
    const int perFolder = 1000;
    for (int i = 0; i < set.files; ++i) {
        const QString rel = QStringLiteral("d%1/f%2.bin").arg(i / perFolder, 4, 10, QLatin1Char('0')).arg(i, 7, 10, QLatin1Char('0'));
        QDir().mkpath(set.root + QLatin1Char('/') + rel.section(QLatin1Char('/'), 0, 0));
        const QByteArray path = (set.root + QLatin1Char('/') + rel).toLocal8Bit();
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror(path.constData());
            std::exit(1);
        }
        // One chunk per MiB, the last cut to what remains. A file of 4,096 bytes gets a single
        // short write.
        for (int64_t at = 0; at < set.fileSize; at += kMiB) {
            // The file's index and the offset overwrite the first 16 bytes of the shared noise
            // buffer; the rest of the noise is the same in every block. The index starts at 0 in
            // each set, so blocks are distinct within a set.
            const int64_t stamp[2] = {i, at};
            std::memcpy(noise.data(), stamp, sizeof stamp);
            if (!writeWhole(fd, noise.data(), size_t(std::min(kMiB, set.fileSize - at)))) {
                std::perror(path.constData());
                std::exit(1);
            }
        }
        ::close(fd);
        set.paths << rel;
    }
}

// Builds catalog rows from the files on disk and fingerprints each one in the given mode. The
// volume is a parameter of its own, not taken from the set, so that the same files can have a
// second baseline under another volume.
QList<ItemRecord> baselineRows(const Set& set, const QString& volume, HashMode mode)
{
    QList<ItemRecord> rows;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString& rel : set.paths) {
        const QString full = set.root + QLatin1Char('/') + rel;
        const QFileInfo info(full);
        ItemRecord r;
        r.deviceID = kDevice;
        r.volumeID = volume;
        r.path = rel;
        // The first path section is the whole parent, because makeFiles nests exactly one level:
        // d0001/f0001234.bin has the parent d0001.
        r.parent = rel.section(QLatin1Char('/'), 0, 0);
        r.name = info.fileName();
        r.ext = QStringLiteral("bin");
        r.size = info.size();
        // Dividing by 1000.0 keeps the fraction of a second: 1,500 ms becomes 1.5 s, where integer
        // division would give 1.
        r.modified = CatalogDates::fromSeconds(double(info.lastModified().toMSecsSinceEpoch()) / 1000.0);
        r.created = now;
        r.kind = ItemKind::other;
        // Uses r.size, so it must follow the line that sets it.
        r.hash = FileHasher::hash(full, r.size, mode);
        rows << r;
    }
    return rows;
}

// Writes in slices of 2,000 under one scan number. mid stops at the end of the list, so 100,000
// rows make 50 batches and 4 rows make one.
void writeRows(CatalogStore& store, const QList<ItemRecord>& rows)
{
    const int64_t scanNo = store.newScanNo(kDevice);
    for (qsizetype at = 0; at < rows.size(); at += 2000)
        store.writeBatch(rows.mid(at, 2000), {}, {}, scanNo, QDateTime::currentDateTimeUtc());
}

// Overwrites *report on every call, so after several rounds the caller holds the report of the
// last round, not of the fastest.
double timeOurs(const DriveCare& care, const Set& set, const QString& volume, VerifyReport* report)
{
    const auto t0 = Clock::now();
    *report = IntegrityVerifier::verify(care, kDevice, volume, set.root, {0, 0, 0, 500});
    return msSince(t0);
}

// Process start-up is part of the time: 2,000 files take two processes, 100,000 take a hundred. A
// failed process ends the program, since a time for part of the files would not compare.
double timeSha256sum(const Set& set)
{
    const auto t0 = Clock::now();
    for (qsizetype at = 0; at < set.paths.size(); at += 1000) {
        // Ends option parsing, so what follows is taken as file names only.
        QStringList args{QStringLiteral("--")};
        for (const QString& rel : set.paths.mid(at, 1000))
            args << set.root + QLatin1Char('/') + rel;
        const auto out = ProcessRunner::runProcess(QStringLiteral("/usr/bin/sha256sum"), args, std::nullopt, 1800);
        if (!out || out->status != 0) {
            std::fprintf(stderr, "sha256sum failed\n");
            std::exit(1);
        }
    }
    return msSince(t0);
}

void line(const char* who, double ms, double bytes, int files)
{
    std::printf("  %-22s %10.1f ms %9.1f MB/s %11.1f files/s\n", who, ms, bytes / 1e6 / (ms / 1000.0),
                files / (ms / 1000.0));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    // Written as a negation so that NaN is refused too. Text that is not a number comes out of
    // atof as 0 and also ends here.
    if (!(scale > 0)) {
        std::fprintf(stderr, "usage: qm_drivecare_bench [scale > 0] [folder]\n");
        return 2;
    }
    // Declared before the store, so it is destroyed after it: the catalog inside this folder is
    // closed before the folder is removed.
    QTemporaryDir temp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/qm-drivecare-bench-XXXXXX")
                                : QDir::tempPath() + QStringLiteral("/qm-drivecare-bench-XXXXXX"));
    if (!temp.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    CatalogStore store(temp.filePath(QStringLiteral("catalog")));
    const DriveCare care(store);

    // makeFiles writes up to a full MiB from this buffer, so it must not be smaller. The fixed
    // seed gives the same content on every run.
    std::vector<char> noise(static_cast<size_t>(kMiB));
    std::mt19937_64 random(42);
    for (char& c : noise)
        c = char(random());

    // Set (a)'s size is rounded down to whole MiB and never falls below one: at scale 0.001 the
    // 536,870 bytes round to 0 and are raised to 1 MiB. The file counts of (b) and (c) likewise
    // stay at 1 or more.
    Set sets[] = {
        {"a", 4, std::max<int64_t>(kMiB, int64_t(512 * kMiB * scale) / kMiB * kMiB), {}, {}, {}},
        {"b", std::max(1, int(2000 * scale)), kMiB, {}, {}, {}},
        {"c", std::max(1, int(100'000 * scale)), 4096, {}, {}, {}},
    };
    std::printf("Integrity verification against sha256sum, scale %.3g, files in %s\n", scale,
                qPrintable(temp.path()));
    int volumeNo = 1;
    for (Set& set : sets) {
        set.volume = QStringLiteral("E0000000-0000-4000-8000-%1").arg(volumeNo++, 12, 10, QLatin1Char('0'));
        set.root = temp.filePath(QString::fromLatin1(set.name));
        const double bytes = double(set.files) * double(set.fileSize);

        auto t0 = Clock::now();
        makeFiles(set, noise);
        const double makeMs = msSince(t0);
        t0 = Clock::now();
        // Must precede the timed rounds: it yields the hashes to verify against and also reads
        // every file in full, which warms the cache.
        const QList<ItemRecord> rows = baselineRows(set, set.volume, HashMode::full);
        const double hashMs = msSince(t0);
        t0 = Clock::now();
        writeRows(store, rows);
        const double writeMs = msSince(t0);
        t0 = Clock::now();
        const qsizetype baselines = care.verifyBaselines(kDevice, set.volume, 0).size();
        const double loadMs = msSince(t0);

        std::printf("\nset (%s): %d files of %lld bytes, %.1f MB\n", set.name, set.files,
                    (long long)set.fileSize, bytes / 1e6);
        std::printf("  made in %.0f ms; baselines fingerprinted in %.0f ms (the warm-up read), written in %.0f ms,"
                    " %lld loaded in %.1f ms\n",
                    makeMs, hashMs, writeMs, (long long)baselines, loadMs);

        // Larger than any real time, so the first round always replaces it.
        double ours = 1e300, theirs = 1e300;
        VerifyReport report;
        for (int round = 0; round < 2; ++round) {
            // The two readers alternate within a round, so a slow spell of the machine is less
            // likely to fall on one of them alone.
            ours = std::min(ours, timeOurs(care, set, set.volume, &report));
            theirs = std::min(theirs, timeSha256sum(set));
        }
        // If some files were missed or differed, the times would cover other work than
        // sha256sum's, so the program stops before printing them.
        if (report.count(VerifyOutcome::verified) != set.files) {
            std::fprintf(stderr, "verification did not verify every file: %s\n", qPrintable(report.summaryLine()));
            return 1;
        }
        line("verify (full)", ours, bytes, set.files);
        line("sha256sum", theirs, bytes, set.files);
        std::printf("  ours / sha256sum: %.2f\n", ours / theirs);

        // Set (a) is verified again under a volume of its own, which leaves the full baselines as
        // they are. The files are not written anew.
        if (set.name[0] == 'a') {
            const QString partialVolume = QStringLiteral("E0000000-0000-4000-8000-0000000000AF");
            writeRows(store, baselineRows(set, partialVolume, HashMode::partial));
            double partial = 1e300;
            for (int round = 0; round < 2; ++round)
                partial = std::min(partial, timeOurs(care, set, partialVolume, &report));
            // Also requires that partial hashes were really used; otherwise this figure would just
            // be another full verification.
            if (report.count(VerifyOutcome::verified) != set.files || !report.usedPartialHashes) {
                std::fprintf(stderr, "partial verification failed: %s\n", qPrintable(report.summaryLine()));
                return 1;
            }
            // Shows the bytes the report says were read, not the size of the set, because partial
            // verification does not read whole files.
            std::printf("  verify (partial)       %10.1f ms %9.1f MB charged %7.1f files/s\n", partial,
                        double(report.bytesRead) / 1e6, set.files / (partial / 1000.0));
        }
        // Makes a finished set's figures visible before the next set starts, also when the output
        // goes to a pipe.
        std::fflush(stdout);
    }
    return 0;
}

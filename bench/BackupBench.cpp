// Backup benchmark: the shared synthetic catalog (1,000,000 items by
// default, about 1 GB) is written through the item writer, then copied with
// VACUUM INTO, and the copy is compressed and decompressed by our LZFSE
// framing, by the reference `lzfse` tool and, as a yardstick, by gzip -1 and
// -6. Each codec runs in a child process of its own, so its peak resident
// size is its alone; the round trips are checked byte for byte.
//
// Usage: qm_backup_bench [item count, default 1000000]
#include "BenchTiming.h"
#include "CatalogGenerator.h"

#include "BackupEngine.h"
#include "CatalogStore.h"
#include "FileSizes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

using namespace qm;
using namespace qm::bench;

namespace {

struct Run {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

// Runs a program (stdin and stdout optionally from and to files) and
// measures its wall time and peak resident size.
Run runChild(const std::vector<std::string>& args, const std::string& in = {}, const std::string& out = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!in.empty())
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    if (!out.empty())
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    Run run;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        struct rusage usage {};
        if (::wait4(pid, &status, 0, &usage) == pid) {
            run.seconds = msSince(t0) / 1000;
            run.peakKiB = usage.ru_maxrss;
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

bool sameFiles(const QString& a, const QString& b)
{
    return runChild({"cmp", "-s", a.toStdString(), b.toStdString()}).ok;
}

void report(const char* name, const Run& enc, const Run& dec, int64_t input, int64_t output, bool exact)
{
    const double mb = double(input) / 1e6;
    std::printf("%-12s compress %7.1f MB/s (%5.2f s, peak %6ld KiB)  decompress %7.1f MB/s (%5.2f s, peak %6ld "
                "KiB)  ratio %.3f%s\n",
                name, mb / enc.seconds, enc.seconds, enc.peakKiB, mb / dec.seconds, dec.seconds, dec.peakKiB,
                double(output) / double(input), exact && enc.ok && dec.ok ? "" : "  ROUND TRIP FAILED");
}

} // namespace

int main(int argc, char** argv)
{
    // The child modes: one codec run, measured by the parent.
    if (argc == 4 && (std::strcmp(argv[1], "--compress") == 0 || std::strcmp(argv[1], "--decompress") == 0)) {
        try {
            if (argv[1][2] == 'c')
                BackupEngine::compressFile(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
            else
                BackupEngine::decompressFile(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 0;
    }

    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int total = argc > 1 ? std::max(10'000, atoi(argv[1])) : 1'000'000;
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/qmbackupbench-XXXXXX"));
    const QString dir = tmp.path();
    std::printf("backup benchmark: %d items of the shared synthetic catalog\n", total);

    const Vocabulary vocab;
    Generator gen(vocab, total);
    CatalogStore store(dir + QStringLiteral("/catalog"));
    const int64_t scanNo = store.newScanNo(gen.devices().front());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto w0 = Clock::now();
    gen.generate([&](const QList<ItemRecord>& batch) { store.writeBatch(batch, {}, {}, scanNo, now); });
    std::printf("written through the item writer in %.1f s\n", msSince(w0) / 1000);

    const QString copy = dir + QStringLiteral("/copy.sqlite");
    const auto v0 = Clock::now();
    store.vacuumInto(copy);
    const double vacuum = msSince(v0) / 1000;
    const int64_t size = FileSizes::fileSize(copy);
    std::printf("VACUUM INTO: %.2f s for %.1f MB (%.1f MB/s)\n", vacuum, double(size) / 1e6,
                double(size) / 1e6 / vacuum);
    (void)BackupEngine::verify(copy); // the copy is a sound catalog

    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string c = copy.toStdString();
    const std::string packed = c + ".pack";
    const std::string back = c + ".back";

    const Run ourEnc = runChild({self, "--compress", c, packed});
    const int64_t ourSize = FileSizes::fileSize(QString::fromStdString(packed));
    const Run ourDec = runChild({self, "--decompress", packed, back});
    report("ours", ourEnc, ourDec, size, ourSize, sameFiles(copy, QString::fromStdString(back)));

    const Run toolEnc = runChild({"lzfse", "-encode", "-i", c, "-o", packed});
    const int64_t toolSize = FileSizes::fileSize(QString::fromStdString(packed));
    const Run toolDec = runChild({"lzfse", "-decode", "-i", packed, "-o", back});
    report("lzfse tool", toolEnc, toolDec, size, toolSize, sameFiles(copy, QString::fromStdString(back)));

    for (const char* level : {"-1", "-6"}) {
        const Run enc = runChild({"gzip", level, "-c"}, c, packed);
        const int64_t gzSize = FileSizes::fileSize(QString::fromStdString(packed));
        const Run dec = runChild({"gzip", "-d", "-c"}, packed, back);
        report((std::string("gzip ") + level).c_str(), enc, dec, size, gzSize,
               sameFiles(copy, QString::fromStdString(back)));
    }

    std::printf("ours over the tool: compress time %.2f, decompress time %.2f, size %.3f, peak %.2f / %.2f\n",
                ourEnc.seconds / toolEnc.seconds, ourDec.seconds / toolDec.seconds,
                double(ourSize) / double(toolSize), double(ourEnc.peakKiB) / double(toolEnc.peakKiB),
                double(ourDec.peakKiB) / double(toolDec.peakKiB));
    return 0;
}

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

// Runs a program and measures it. The kernel carries the peak resident size
// of the process that spawns a program over into it, so the program is
// started by a small helper (this benchmark in its --measure mode), whose own
// child then starts with a small peak; the helper reports the child's time
// and peak in a file.
Run runChild(const std::vector<std::string>& args, const std::string& in = {}, const std::string& out = {})
{
    const std::string result = QDir::tempPath().toStdString() + "/qmbackupbench-run-" + std::to_string(::getpid());
    std::vector<std::string> all = {QCoreApplication::applicationFilePath().toStdString(), "--measure", result,
                                    in.empty() ? "-" : in, out.empty() ? "-" : out};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& a : all)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    Run run;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return run;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (FILE* f = std::fopen(result.c_str(), "r")) {
        int exit = -1;
        if (std::fscanf(f, "%lf %ld %d", &run.seconds, &run.peakKiB, &exit) == 3)
            run.ok = exit == 0;
        std::fclose(f);
    }
    std::remove(result.c_str());
    return run;
}

// The helper: runs argv[5...] with stdin and stdout from and to argv[3] and
// argv[4] ("-" for none) and writes "seconds peakKiB exitcode" to argv[2].
int measure(int argc, char** argv)
{
    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (std::strcmp(argv[3], "-") != 0) {
            const int fd = ::open(argv[3], O_RDONLY);
            ::dup2(fd, 0);
        }
        if (std::strcmp(argv[4], "-") != 0) {
            const int fd = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
        }
        ::execvp(argv[5], argv + 5);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    const double seconds = msSince(t0) / 1000;
    FILE* f = std::fopen(argv[2], "w");
    if (!f)
        return 1;
    std::fprintf(f, "%f %ld %d\n", seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::fclose(f);
    return 0;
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
    if (argc >= 6 && std::strcmp(argv[1], "--measure") == 0)
        return measure(argc, argv);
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
    std::fflush(stdout);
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

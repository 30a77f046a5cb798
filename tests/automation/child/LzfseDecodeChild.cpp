// Decodes the LZFSE stream in the file named by its argument, throwing the
// output away, and prints its peak resident size in KiB. Exit 1 when the
// stream is damaged, 2 when the file cannot be read.
#include "BackupError.h"
#include "LzfseStream.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 2;
    long long total = 0;
    try {
        qm::LzfseStream::decode([fd](char* b, int64_t n) -> int64_t { return ::read(fd, b, size_t(n)); },
                                [&](const char*, int64_t n) { total += n; });
    } catch (const qm::BackupError&) {
        return 1;
    }
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%lld %ld\n", total, usage.ru_maxrss);
    return 0;
}

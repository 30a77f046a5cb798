/*
 * Opens module files early and loads each one on demand through its kept descriptor, once its
 * build stamp matches. keep fills a process-wide table under a mutex, and load looks the file name
 * up there and records the outcome, which later calls repeat. keep must therefore come first: a
 * load before it records a refusal.
 */
#include "ProgramModules.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace qm::ProgramModules {

namespace {

// A failed open leaves fd negative and its errno in error. Once tried is set, handle and problem
// hold the answer for later calls.
struct Kept {
    int fd = -1;
    int error = 0;
    bool tried = false;
    void* handle = nullptr;
    QString problem;
};

struct Modules {
    std::mutex mutex;
    QHash<QString, Kept> kept;
    QByteArray stamp;
    bool started = false;
};

Modules& modules()
{
    static Modules m;
    return m;
}

// The stamp the module file carries (its mark and what follows it, up to the
// end of the string), or empty when it carries none. Read from the file
// before it is loaded: code of another build never runs in this process.
QByteArray stampOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0)
        return {};
    const size_t size = size_t(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED)
        return {};
    QByteArray found;
    const auto* bytes = static_cast<const char*>(map);
    const size_t markSize = sizeof(stampMark) - 1;
    // The first mark with a stamp after it (the bare mark may be in the
    // module's debugging data too).
    const char* from = bytes;
    while (const void* at = ::memmem(from, size_t(bytes + size - from), stampMark, markSize)) {
        const auto* begin = static_cast<const char*>(at);
        const auto* end = static_cast<const char*>(std::memchr(begin, '\0', size_t(bytes + size - begin)));
        // With no terminator left in the file, no later mark could have one either.
        if (!end)
            break;
        if (end > begin + markSize) {
            // Copies the bytes, because the mapping is gone before the caller sees the result.
            found = QByteArray(begin, qsizetype(end - begin));
            break;
        }
        from = end;
    }
    ::munmap(map, size);
    return found;
}

} // namespace

QString folder()
{
    // canonicalPath resolves symbolic links, so a program started through a link still finds the
    // modules beside its real folder.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/../lib/quillmarsh"))
        .absoluteFilePath();
}

void keep(const QStringList& fileNames, const char* stamp)
{
    Modules& m = modules();
    const QString dir = folder();
    std::lock_guard lock(m.mutex);
    m.started = true;
    m.stamp = QByteArray(stamp);
    for (const QString& name : fileNames) {
        Kept k;
        k.fd = ::open(QFile::encodeName(dir + QLatin1Char('/') + name).constData(), O_RDONLY | O_CLOEXEC);
        // Saved now because load reports it later, when errno has long changed.
        if (k.fd < 0)
            k.error = errno;
        m.kept.insert(name, k);
    }
}

void* load(const QString& fileName, QString& problem)
{
    Modules& m = modules();
    // Held through dlopen, so threads asking for the same module load it once. A module's
    // initialisers must not call load, as this mutex is not recursive.
    std::lock_guard lock(m.mutex);
    Kept& k = m.kept[fileName];
    if (!k.tried) {
        k.tried = true;
        const QString file = folder() + QLatin1Char('/') + fileName;
        if (!m.started) {
            k.problem = file + QStringLiteral(" was not opened when the program started");
        } else if (k.fd < 0) {
            k.problem = file + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(k.error));
        } else if (const QByteArray stamp = stampOf(k.fd); stamp != m.stamp) {
            k.problem = file + (stamp.isEmpty() ? QStringLiteral(" is not a module of this program")
                                                : QStringLiteral(" is from another build than the running program"));
        } else {
            const QByteArray path = "/proc/self/fd/" + QByteArray::number(k.fd);
            // RTLD_NOW makes an unresolved function fail here, with a message, rather than at its
            // first call.
            k.handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
            if (!k.handle) {
                const char* error = dlerror();
                // The loader's message names the descriptor path, which is replaced by the
                // module's real file name.
                k.problem = error ? QString::fromLocal8Bit(error).replace(QString::fromLatin1(path), file) : file;
            }
        }
    }
    problem = k.problem;
    return k.handle;
}

} // namespace qm::ProgramModules

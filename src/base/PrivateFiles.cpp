#include "PrivateFiles.h"

#include <QFile>

#include <atomic>

#include <sys/stat.h>

namespace qm::PrivateFiles {

namespace {

constexpr mode_t kUnset = mode_t(-1);
std::atomic<mode_t> startedWith{kUnset};

mode_t userUmask()
{
    const mode_t m = startedWith.load();
    if (m != kUnset)
        return m;
    // Not narrowed: the umask as it stands (reading it means setting it).
    const mode_t now = ::umask(022);
    ::umask(now);
    return now;
}

} // namespace

void keepFromOthers()
{
    const mode_t old = ::umask(077);
    mode_t expected = kUnset;
    if (!startedWith.compare_exchange_strong(expected, old))
        ::umask(old | 077);
}

void shareWithGroupOf(const QString& catalogFolder)
{
    // Only a process that narrowed its mask widens it again.
    if (startedWith.load() == kUnset)
        return;
    struct stat st {};
    if (::stat(QFile::encodeName(catalogFolder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    if ((st.st_mode & S_IRWXG) == S_IRWXG)
        ::umask(userUmask() | S_IRWXO);
    else
        ::umask(userUmask() | S_IRWXG | S_IRWXO);
}

mode_t userMode(mode_t mode)
{
    return mode & ~userUmask();
}

} // namespace qm::PrivateFiles

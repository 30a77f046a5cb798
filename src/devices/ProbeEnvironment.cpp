/*
 * Fills a ProbeEnvironment with the real system sources and reads a volume's space through
 * statvfs.
 */
#include "ProbeEnvironment.h"

#include "UdevDeviceFacts.h"
#include "VolumeProbe.h"

#include <QFile>

#include <cerrno>
#include <sys/statvfs.h>

namespace qm {

SpaceReading ProbeEnvironment::statVolume(const QString& path)
{
    SpaceReading r;
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(path).constData(), &st) != 0) {
        // A failure must not carry error 0, which means success to the reader, so EIO stands in.
        r.error = errno != 0 ? errno : EIO;
        return r;
    }
    // Block counts are in f_frsize units; f_bsize serves when that is zero. 1000 blocks of 4096
    // bytes give 4096000.
    const auto unit = static_cast<int64_t>(st.f_frsize ? st.f_frsize : st.f_bsize);
    r.capacity = static_cast<int64_t>(st.f_blocks) * unit;
    r.free = static_cast<int64_t>(st.f_bavail) * unit;
    r.readOnly = (st.f_flag & ST_RDONLY) != 0;
    return r;
}

ProbeEnvironment ProbeEnvironment::system()
{
    ProbeEnvironment env;
    env.mountTable = std::make_shared<ProcMountTable>();
    env.deviceFacts = std::make_shared<UdevDeviceFacts>();
    env.readSpace = &ProbeEnvironment::statVolume;
    env.listRoot = &VolumeProbe::listRoot;
    return env;
}

} // namespace qm

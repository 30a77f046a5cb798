/*
 * Binds each member to the real platform call through captureless lambdas, so callers reach
 * images, mounts, ejection and the log through replaceable functions.
 */
#include "VolumeTools.h"

#include "OpenFileHolders.h"
#include "ProbeEnvironment.h"
#include "VolumeEjector.h"
#include "VolumeProbe.h"

#include <syslog.h>

namespace qm {

VolumeTools VolumeTools::system()
{
    VolumeTools t;
    t.attach = [](const QString& path) { return DiskImageMounter::attach(path); };
    t.detach = [](const MountedImage& image) { DiskImageMounter::detach(image); };
    t.probe = [](const QString& mountPoint) { return VolumeProbe::probe(mountPoint, ProbeEnvironment::system()); };
    t.mountTable = [] { return ProcMountTable().read(); };
    t.eject = [](const QString& mountPath, const QString& name, bool force) {
        return VolumeEjector::ejectAsync(mountPath, name, force);
    };
    t.listHolders = [](const QString& mountPath, int32_t selfPID) { return OpenFileHolders::list(mountPath, selfPID); };
    // The text is an argument to "%s" and not the format itself, so a percent sign in a volume
    // name is logged as it stands.
    t.log = [](const QString& line) { ::syslog(LOG_NOTICE, "%s", line.toUtf8().constData()); };
    return t;
}

} // namespace qm

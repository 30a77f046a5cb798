#pragma once
// The system tools the core runs on volumes and disk images: attaching and
// detaching an image, probing a mount point, finding the mount that holds a
// path, ejecting, listing the processes with files open, and the system log.
// Each defaults to the real one; tests hand AppState fakes.
//
// attach, detach, probe and listHolders block and are only ever called on a
// worker thread; eject hands its outcome back through a future; the others
// are quick and called on the main thread.
#include "DetectedVolume.h"
#include "DiskImageMounter.h"
#include "EjectOutcome.h"
#include "MountTable.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace qm {

struct VolumeTools {
    std::function<MountedImage(const QString& imagePath)> attach;
    std::function<void(const MountedImage&)> detach;
    std::function<std::optional<DetectedVolume>(const QString& mountPoint)> probe;
    // The mount table the holding mount of a folder is looked up in.
    std::function<QList<MountEntry>()> mountTable;
    std::function<QFuture<EjectOutcome>(const QString& mountPath, const QString& name, bool force)> eject;
    std::function<QList<OpenFileHolder>(const QString& mountPath, int32_t selfPID)> listHolders;
    std::function<void(const QString& line)> log;

    static VolumeTools system();
};

} // namespace qm

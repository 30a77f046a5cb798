#pragma once
// Turns one mounted volume into a DetectedVolume: its space from statvfs, its
// type and source from the mount table, its label, UUIDs and hardware from the
// device facts, and its kind by the rules below. Nothing here keeps state, so
// probes of different volumes run side by side; a probe can block as long as
// the file system takes to answer, so callers keep it off the main thread.
//
// "/" stands for the startup volume: it is always an internal drive and its
// root is not listed. Everything a platform source cannot say is taken as
// absent; no operation fails outwardly.
#include "DetectedVolume.h"
#include "ProbeEnvironment.h"
#include "VolumeAccessIssue.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace qm::VolumeProbe {

// The startup volume's mount point.
inline constexpr const char* bootVolumePath = "/";

// The probe's file-system type lists, tested on the lower-cased type. Network
// types add the Linux names (cifs, smb3, nfs4, davfs, fuse-mounted afp) to the
// traditional ones; "iso9660" is the Linux name of the CD file system.
bool isNetworkFileSystem(const QString& fsType);
bool isOpticalFileSystem(const QString& fsType);

// Probes the mount at this path (the last mount on it in the table). Nothing
// when statvfs fails for another reason than a refusal; a refusal gives the
// stub with `denied`.
std::optional<DetectedVolume> probe(const QString& mountPath, const ProbeEnvironment& env);
std::optional<DetectedVolume> probe(const MountEntry& mount, const ProbeEnvironment& env);
// The startup volume "/": kind internalDrive, internal, neither removable nor
// ejectable, named by its label or "Computer".
std::optional<DetectedVolume> probeBootData(const ProbeEnvironment& env);
std::optional<DetectedVolume> probeBootData(const MountEntry& root, const ProbeEnvironment& env);
// A record that only carries the issue. It reads nothing from the volume
// itself, so building it cannot hang on a dead mount.
DetectedVolume stub(const MountEntry& mount, VolumeAccessIssue issue);
// Lists a mount point's root, stopping once more than 2000 names were read.
RootListing listRoot(const QString& path);
// Fills a record in from the device facts (flags, UUIDs, hardware, kind).
void applyDeviceFacts(const BlockFacts& facts, DetectedVolume& volume, DeviceFacts* source);

// A pseudo, memory or system file system (proc, tmpfs, overlay, ...), or a
// mount under a system folder (/run, /dev, /boot, ...): none is a drive a
// person plugs in, so none is offered as a new one.
bool isSystemMount(const MountEntry& mount);

// The mounts worth probing, in probe order: "/" first (from the table, or made
// up when the table lacks it), then every other mount that a person can care
// about. System mounts are left out unless their mount point is one of
// `knownMountPaths` (where catalogued volumes were last seen): a tmpfs that
// was scanned is a volume like any other while it is mounted. Bind mounts of
// single folders are left out; a mount point listed twice keeps its top
// (last) mount.
QList<MountEntry> volumeMounts(const QList<MountEntry>& table, const QSet<QString>& knownMountPaths = {});

// Every mounted volume, each probed on its own thread, waiting at most
// `timeoutSeconds` for them (see VolumeEnumerator). Blocks the caller.
QList<DetectedVolume> currentVolumes(double timeoutSeconds, const QSet<QString>& knownMountPaths = {});

} // namespace qm::VolumeProbe

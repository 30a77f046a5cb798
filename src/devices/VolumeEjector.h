#pragma once
// Ejects the drive that holds a mounted volume: every mounted file system of
// the drive is unmounted through UDisks2 (optionally by force), then the
// drive is ejected or powered off (a loop device is detached). When the
// system refuses because files are open, the answer is a report naming the
// processes that hold them, so the user can close them or force the eject.
// Where UDisks2 is missing, does not know the volume or may not act, the
// tools umount (and eject, for a disc) do the work instead.
//
// No state is kept between calls. An eject blocks for as long as the system
// takes (an unmount may wait for the user to authorise it), so it runs off
// the main thread: ejectAsync hands the outcome back through a future.
#include "EjectOutcome.h"
#include "MountTable.h"
#include "UDisks2Client.h"

#include <QFuture>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace qm::VolumeEjector {

// Refusal codes the decision rules work with. UDisks2 errors are mapped onto
// them; a refusal without text is reported with its code as a negative
// decimal number.
inline constexpr int32_t statusError = static_cast<int32_t>(0xF8DA0001);
inline constexpr int32_t statusBusy = static_cast<int32_t>(0xF8DA0002);
inline constexpr int32_t statusNotPermitted = static_cast<int32_t>(0xF8DA0008);
inline constexpr int32_t statusNotPrivileged = static_cast<int32_t>(0xF8DA0009);

using HolderLister = std::function<QList<OpenFileHolder>(const QString& mountPath)>;
using Fallback = std::function<EjectOutcome(const QString& mountPath, const QString& name)>;

struct Backend {
    std::shared_ptr<UDisks2Client> udisks; // null: no UDisks2
    HolderLister listHolders;
    Fallback fallback;

    // UDisks2 on the system bus, lsof for this process, umount and eject.
    static Backend system();
};

EjectOutcome eject(const QString& mountPath, const QString& name, bool force);
EjectOutcome eject(const QString& mountPath, const QString& name, bool force, const Backend& backend);
// Runs `eject` on a thread of its own.
QFuture<EjectOutcome> ejectAsync(const QString& mountPath, const QString& name, bool force);

// The tool path: umount, then eject for a disc or a detach for a loop
// device that outlives its unmount. A refusal with holders is
// `busy`, any other refusal `failed` with the tool's own text.
EjectOutcome fallbackEject(const QString& mountPath, const QString& name, const HolderLister& listHolders,
                           MountTable& table);

// The refusal code of a UDisks2 error.
int32_t statusOf(const UDisksReply& reply);
// `The system refused to unmount "NAME" (code -N).`
QString refusalMessage(const QString& name, int32_t status);

} // namespace qm::VolumeEjector

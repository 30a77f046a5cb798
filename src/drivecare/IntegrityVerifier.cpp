/*
 * Checks the files of a mounted volume against the size, time and hash the catalog holds for them.
 * For each baseline, observe gathers what the disk shows, verdict turns that into an outcome
 * without touching the disk, and verify adds it to the report. Content is read only when size and
 * time still agree, so a differing hash means that the bytes changed without a visible edit. The
 * helpers at the top build the observations for paths that give nothing to compare.
 */
#include "IntegrityVerifier.h"

#include "DriveCare.h"
#include "FileHasher.h"
#include "VolumeRoot.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::IntegrityVerifier {

namespace {

// Closes the descriptor on every way out of a scope; a negative one, from a failed open, is
// ignored.
struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A path we will not follow is reported as what it stands for to us: not a
// regular file, so its verdict is `skipped` and nothing is read.
Observed notFollowed()
{
    Observed o;
    o.observation.isRegularFile = false;
    return o;
}

Observed gone()
{
    Observed o;
    o.observation.exists = false;
    return o;
}

// The item is there but what it is could not be read.
Observed attributesUnreadable()
{
    Observed o;
    o.observation.readable = false;
    return o;
}

// The prefix of the stored hash decides how the file is hashed again, since only hashes made in
// the same way can be compared.
std::optional<HashMode> modeOf(const QString& stored)
{
    if (stored.startsWith(QLatin1String("sha256:")))
        return HashMode::full;
    if (stored.startsWith(QLatin1String("p256:")))
        return HashMode::partial;
    return std::nullopt;
}

} // namespace

// Two unknown times are equal, but a known and an unknown one are not. The tolerance is exclusive:
// a difference of exactly timeTolerance counts as a change.
bool sameTime(const std::optional<double>& stored, const std::optional<double>& seen)
{
    if (!stored && !seen)
        return true;
    return stored && seen && std::fabs(*stored - *seen) < timeTolerance;
}

Observed observe(const VerifyBaseline& baseline, const QString& rootPath)
{
    return observe(baseline, VolumeRoot(rootPath));
}

Observed observe(const VerifyBaseline& baseline, const VolumeRoot& root)
{
    const VolumeRoot::Lookup found = root.lookup(baseline.path);
    switch (found.status) {
    case VolumeRoot::Status::refused: return notFollowed();
    case VolumeRoot::Status::missing: return gone();
    case VolumeRoot::Status::failed: return attributesUnreadable();
    case VolumeRoot::Status::found: break;
    }
    FdCloser pathFd{found.fd};

    struct statx sx {};
    // The empty path makes this ask about the open descriptor itself, so the attributes belong to
    // the very object the lookup found, even if the name has since been given to another.
    if (::statx(pathFd.fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_SIZE | STATX_MTIME, &sx)
        != 0)
        return attributesUnreadable();

    Observed out;
    VerifyObservation& o = out.observation;
    // A file system that cannot tell the type leaves only "not a folder" to go by.
    o.isRegularFile = (sx.stx_mask & STATX_TYPE) ? S_ISREG(sx.stx_mode) : true;
    o.size = (sx.stx_mask & STATX_SIZE) ? int64_t(sx.stx_size) : 0;
    if (sx.stx_mask & STATX_MTIME)
        o.modified = double(sx.stx_mtime.tv_sec) + double(sx.stx_mtime.tv_nsec) / 1e9;

    // In these cases the verdict is settled without the content, so the file is not read and costs
    // no bytes.
    if (!o.isRegularFile || o.size != baseline.size || !sameTime(baseline.modified, o.modified))
        return out;
    if (!baseline.hash)
        return out;
    const std::optional<HashMode> mode = modeOf(*baseline.hash);
    // A hash with another prefix cannot be computed again here. The observation then has no hash,
    // and verdict calls the file unreadable.
    if (!mode)
        return out;

    // Readable means we may open it: asking access() would say yes to root
    // for a file root's file access has been taken from.
    FdCloser readFd{VolumeRoot::openForReading(pathFd.fd)};
    if (readFd.fd < 0) {
        o.readable = false;
        return out;
    }
    o.hash = FileHasher::hash(VolumeRoot::descriptorPath(readFd.fd), o.size, *mode);
    o.readable = o.hash.has_value();
    // A partial hash is charged at most partialCharge, however large the file. The charge also
    // applies when hashing failed.
    out.bytes = *mode == HashMode::full ? o.size : std::min(o.size, partialCharge);
    return out;
}

// The order of the tests matters. A missing file or one with unreadable attributes carries only
// default values for the rest, so a size test placed earlier would call it modified.
VerifyOutcome verdict(const VerifyBaseline& baseline, const VerifyObservation& observation)
{
    if (!observation.exists)
        return VerifyOutcome::missing;
    if (!observation.isRegularFile)
        return VerifyOutcome::skipped;
    if (!observation.readable)
        return VerifyOutcome::unreadable;
    if (observation.size != baseline.size || !sameTime(baseline.modified, observation.modified))
        return VerifyOutcome::modified;
    if (!baseline.hash)
        return VerifyOutcome::noBaseline;
    if (!observation.hash)
        return VerifyOutcome::unreadable;
    return *observation.hash == *baseline.hash ? VerifyOutcome::verified : VerifyOutcome::bitRot;
}

VerifyReport verify(const DriveCare& care, const QString& device, const QString& volume, const QString& rootPath,
                    const VerifyOptions& options, const std::function<bool()>& shouldCancel)
{
    const QList<VerifyBaseline> baselines = care.verifyBaselines(device, volume, options.afterItemID);
    const VolumeRoot root(rootPath);

    VerifyReport report;
    // If no file is handled, the report returns the starting point, and a later run can begin
    // there again.
    report.lastItemID = options.afterItemID;
    for (const VerifyBaseline& b : baselines) {
        // Tested before a file is read, so the last file may carry the
        // bytes past the budget.
        if ((options.maxFiles > 0 && report.filesChecked >= options.maxFiles)
            || (options.maxBytes > 0 && report.bytesRead >= options.maxBytes) || (shouldCancel && shouldCancel())) {
            report.incomplete = true;
            break;
        }
        const Observed seen = observe(b, root);
        const VerifyOutcome outcome = verdict(b, seen.observation);
        report.bytesRead += seen.bytes;
        // It moves on only after a file is handled. With ids 5, 8 and 9 and maxFiles 2, the run
        // stops before 9 with lastItemID 8, and passing 8 as afterItemID continues at 9.
        report.lastItemID = b.itemID;
        ++report.counts[outcome];
        ++report.filesChecked;
        if (seen.observation.hash && b.hash && b.hash->startsWith(QLatin1String("p256:")))
            report.usedPartialHashes = true;

        const bool problem = outcome == VerifyOutcome::bitRot || outcome == VerifyOutcome::missing
            || outcome == VerifyOutcome::unreadable;
        // The cap limits only the detailed findings; the counts above already include this file. A
        // negative cap keeps none.
        if (!problem || report.findings.size() >= std::max(options.maxFindings, 0))
            continue;
        VerifyFinding f;
        f.itemID = b.itemID;
        f.path = b.path;
        f.outcome = outcome;
        f.expectedHash = b.hash;
        f.actualHash = seen.observation.hash;
        if (outcome == VerifyOutcome::bitRot) {
            try {
                // The hash is present here, because verdict returns bitRot only after comparing
                // with a stored one.
                f.healthyCopyDevices = care.devicesHoldingHash(*b.hash, b.itemID);
            } catch (const std::exception&) {
                // The finding stands without its copies.
            }
        }
        report.findings.append(std::move(f));
    }
    return report;
}

} // namespace qm::IntegrityVerifier

#pragma once
// Integrity verification: re-reads the files of one mounted volume and
// compares each with what the catalog stored at its last scan, to find bit
// rot (content changed while size and modification time did not), files
// gone missing, files that can no longer be read, and files simply changed.
//
// Only files that look unchanged are read again, and only as far as their
// stored fingerprint reaches (a partial one covers at most 2 MiB). The
// volume is only read, never written, and the catalog rows are never
// changed; recording a result is VerificationRecording's business.
//
// Catalogued paths are looked up below the volume root and never followed
// out of it: a path that is absolute, has empty, "." or ".." components or
// passes through a symbolic link is `skipped` unread, like anything else
// that is not a regular file.
//
// Everything blocks the calling thread (the catalog reads wait on the
// browse queue), so callers run it on a worker and apply the report on the
// main thread. No state is kept between runs.
#include "VerifyReport.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace qm {

class DriveCare;
class VolumeRoot;

namespace IntegrityVerifier {

// Files whose times differ by this much or more are taken as modified.
inline constexpr double timeTolerance = 1.0;
// What a partial fingerprint reads at most, and what the byte budget charges it.
inline constexpr int64_t partialCharge = 2'097'152;

struct Observed {
    VerifyObservation observation;
    int64_t bytes = 0; // charged against the byte budget
    bool operator==(const Observed&) const = default;
};

// What the disk shows of one baseline's file below the root.
Observed observe(const VerifyBaseline& baseline, const VolumeRoot& root);
Observed observe(const VerifyBaseline& baseline, const QString& rootPath);

VerifyOutcome verdict(const VerifyBaseline& baseline, const VerifyObservation& observation);

// Both times absent, or both present and less than timeTolerance apart.
bool sameTime(const std::optional<double>& stored, const std::optional<double>& seen);

// One run over the volume's baselines after options.afterItemID, by
// ascending id, until a limit is met or `shouldCancel` (asked before each
// file) says so; either sets `incomplete`. Raises only the error of loading
// the baselines; every file-level problem is a verdict.
VerifyReport verify(const DriveCare& care, const QString& device, const QString& volume, const QString& rootPath,
                    const VerifyOptions& options, const std::function<bool()>& shouldCancel = {});

} // namespace IntegrityVerifier

} // namespace qm

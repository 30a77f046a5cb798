#pragma once
// One timed piece of a speech transcript: the words spoken between `start`
// and `end`, in seconds from the beginning of the recording.
#include <QString>

namespace qm {

struct TranscriptSegment {
    double start = 0;
    double end = 0;
    QString text;

    bool operator==(const TranscriptSegment&) const = default;
};

} // namespace qm

#pragma once
// Which catalog state the application's in-memory index holds exactly: the
// state a build read, and after it the search stamp's moves that the
// changes it was told of made (SearchStampSteps.h). Once those moves lead
// from that state to the stamp a change was read at, every commit up to
// there was told and read again, and the index holds exactly that state.
// A commit told late or never leaves a gap: no state is exact until the
// moves close it, or until the next build.
#include "SearchStampSteps.h"

#include <QByteArray>
#include <QHash>

#include <vector>

namespace qm {

class AcceleratorStampChain {
public:
    // The index holds exactly the state of `stamp` (empty: of none known).
    void reset(const QByteArray& stamp)
    {
        from_ = stamp;
        next_.clear();
    }
    void add(const std::vector<SearchStampStep>& steps)
    {
        for (const SearchStampStep& s : steps)
            next_.insert(s.from, s.to);
        // Moves that never join up are dropped at some point: only a gap.
        if (next_.size() > 4096)
            next_.clear();
    }
    // Whether the moves told lead to `stamp`; it is then the exact state.
    bool reaches(const QByteArray& stamp)
    {
        if (from_.isEmpty() || stamp.isEmpty())
            return false;
        QByteArray at = from_;
        for (qsizetype k = 0; k <= next_.size(); ++k) {
            if (at == stamp) {
                reset(stamp);
                return true;
            }
            const auto it = next_.constFind(at);
            if (it == next_.constEnd())
                return false;
            at = it.value();
        }
        return false;
    }

private:
    QByteArray from_;
    QHash<QByteArray, QByteArray> next_;
};

} // namespace qm

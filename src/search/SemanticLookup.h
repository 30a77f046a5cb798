#pragma once
// What search asks of meaning search: the items closest in meaning to a
// text. Search only sees this interface; the application plugs in the real
// lookup once a backend exists, and tests plug in a fake. Without a lookup
// every request finds nothing, which search treats like a lookup that found
// nothing (meaning terms are then searched as words).
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>

namespace qm {

struct SemanticHit {
    int64_t id = 0;
    float score = 0;
    int32_t locator = 0;

    bool operator==(const SemanticHit&) const = default;
};

class SemanticLookup {
public:
    virtual ~SemanticLookup() = default;

    // At most `k` hits, best first, one per item, only items that exist and
    // are not removed, each scoring at least `minScore`. Absent `deviceIDs`
    // means every device. Never fails: an empty list stands for every
    // failure. Called on a search's own thread, never on a catalog queue.
    virtual QList<SemanticHit> semanticTopK(const QString& text, const std::optional<std::set<QString>>& deviceIDs,
                                            int k, float minScore) = 0;
};

} // namespace qm

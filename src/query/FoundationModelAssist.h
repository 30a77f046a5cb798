#pragma once
// Whether an on-device language model can help with searches, in the
// sentence the search settings show. This platform has none, so the answer
// is always no, and the sentence says what still serves plain-English
// requests and meaning searches.
#include <QString>

namespace qm::FoundationModelAssist {

struct AvailabilityStatus {
    bool available = false;
    QString summary;
    bool operator==(const AvailabilityStatus&) const = default;
};

AvailabilityStatus availabilityStatus();

} // namespace qm::FoundationModelAssist

#pragma once
// The six numeric facts of an item that searches compare and sort on: when a
// photo was taken, how long a recording lasts, pixel width and height, bit
// rate and page count. They are parsed back from the display texts of the
// attribute groups, so the batch flush, the enrichment writer and the
// backfill all obtain the same numbers from the same groups.
#include "AttributeGroups.h"

#include <QDateTime>

#include <cstdint>
#include <optional>

namespace qm {

struct NumericMetadata {
    std::optional<QDateTime> taken;
    std::optional<double> duration;    // seconds
    std::optional<int64_t> width;      // pixels
    std::optional<int64_t> height;     // pixels
    std::optional<int64_t> bitrate;    // kilobits per second
    std::optional<int64_t> pages;

    // Never fails: a missing or unreadable label leaves its field absent.
    static NumericMetadata derive(const AttributeGroups& groups);

    // "yyyy-MM-dd HH:mm:ss" in the current time zone: the form the image
    // reader writes "Date Taken" in. Absent when the text does not match.
    static std::optional<QDateTime> parseTaken(const QString& text);

    bool isEmpty() const { return *this == NumericMetadata{}; }

    bool operator==(const NumericMetadata&) const = default;
};

} // namespace qm

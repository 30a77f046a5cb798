#pragma once
// The filter bar: conditions a search applies besides its text. Every field
// is ANDed with the others and with the compiled query; the builder binds
// device identifiers and sizes as parameters. Never stored.
#include "ItemKind.h"

#include <QList>
#include <QString>

#include <optional>
#include <set>

namespace qm {

// "Online" means the item's device is in SearchContext::onlineIDs.
enum class Availability { all, onlineOnly, offlineOnly };

namespace Availabilities {
QList<Availability> allCases();
QString toRaw(Availability a);
std::optional<Availability> fromRaw(const QString& raw);
// The identity pickers list it by: its raw value.
inline QString id(Availability a) { return toRaw(a); }
} // namespace Availabilities

struct SearchFilters {
    // Empty: any kind.
    std::set<ItemKind> kinds;
    // Empty: any device.
    std::set<QString> deviceIDs;
    std::set<QString> excludedDeviceIDs;
    // Modified at or after (seconds since 1970); items without a
    // modification date never pass a date bound.
    std::optional<double> dateFrom;
    // Modified strictly before, used as given.
    std::optional<double> dateTo;
    // Bytes; either bound leaves folders out.
    std::optional<qint64> minSize;
    std::optional<qint64> maxSize;
    Availability availability = Availability::all;
    // Removed items are kept only when set, or when the query itself names
    // the removed flag.
    bool includeRemoved = false;

    bool operator==(const SearchFilters&) const = default;

    // Some field differs from its default.
    bool isActive() const;
};

size_t qHash(const SearchFilters& f, size_t seed = 0);

} // namespace qm

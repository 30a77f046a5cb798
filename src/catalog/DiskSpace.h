#pragma once
// The free-space guard of the volume that holds the catalog. Scans, backups
// and meaning indexing ask it before they write; it keeps a reserve
// ("minFreeSpaceMB", 200 MiB unless set to 1 or more) free. It does not
// block when the volume cannot be measured. It also tells a write that
// failed for lack of space apart from other failures.
#include "Defaults.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <optional>

namespace qm::DiskSpace {

inline constexpr int64_t defaultReserveMB = 200;
inline const QString reserveKey = QStringLiteral("minFreeSpaceMB");

// A shortfall: what is free and what would be needed (extra + reserve).
struct Low {
    int64_t free = 0;
    int64_t needed = 0;

    QString message() const;

    bool operator==(const Low&) const = default;
};

// Bytes available to unprivileged users on the volume of `path`, or of its
// nearest existing ancestor; absent when the volume cannot be queried.
std::optional<int64_t> freeBytes(const QString& path);

// The reserve in bytes as the defaults give it.
int64_t reserveBytes(const Defaults& defaults = Defaults::shared());

// A shortfall when fewer than `extra` bytes plus the reserve are free on the
// volume of `path`; absent when there is enough, or when it cannot be measured.
std::optional<Low> check(const QString& path, int64_t extra, const Defaults& defaults = Defaults::shared());

// The same decision for a measured (or unmeasurable) free byte count.
std::optional<Low> check(std::optional<int64_t> free, int64_t extra, const Defaults& defaults = Defaults::shared());

// True when the error's texts say the disk or database is full.
bool isDiskFull(const std::exception& error);

} // namespace qm::DiskSpace

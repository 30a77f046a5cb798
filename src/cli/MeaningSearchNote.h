#pragma once
// What "search --by-meaning" adds to its answer when meaning search could not
// take part: it is off, or nothing is indexed for it yet.
#include <QString>

#include <optional>

namespace qm::cli {

std::optional<QString> meaningSearchNote();

} // namespace qm::cli

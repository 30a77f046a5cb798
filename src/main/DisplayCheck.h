#pragma once
// Whether the window can be shown at all, asked before the graphical
// application object exists (Qt ends the process when it cannot reach the
// display it was told to use).
#include <QString>

#include <optional>

namespace qm {

// Nothing when a display is reachable; else what is missing, as a sentence.
std::optional<QString> missingDisplay();

} // namespace qm

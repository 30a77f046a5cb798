#pragma once
// Byte counts as the display setting wants them: binary units while the
// user asked for them, decimal ones otherwise. Stands in for the main
// window library's shared byte format until the two meet.
#include <QString>
#include <cstdint>

namespace qm {
class AppState;
namespace ByteFormatStandIn {
QString string(int64_t bytes, bool binary);
bool useBinary(const AppState& app);
} // namespace ByteFormatStandIn
} // namespace qm

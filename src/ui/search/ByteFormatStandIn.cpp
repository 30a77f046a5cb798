/*
 * Chooses between two byte formatters by a flag, which callers can read from the display setting.
 */
#include "ByteFormatStandIn.h"

#include "AppState.h"
#include "ByteCountFormat.h"

namespace qm::ByteFormatStandIn {

QString string(int64_t bytes, bool binary)
{
    return binary ? ByteCountFormat::binary(bytes) : ByteCountFormat::file(bytes);
}

bool useBinary(const AppState& app)
{
    return app.display().binaryUnits();
}

} // namespace qm::ByteFormatStandIn

// The optional embedding model's registration, refreshed at every start.
#include "AppState.h"

namespace qm {

void AppState::refreshOptionalMeaningBackend()
{
    // The optional model registers itself here once it can be installed.
}

} // namespace qm

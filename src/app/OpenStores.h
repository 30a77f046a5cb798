#pragma once
// Opens both stores of the default catalog folder (the registry first, as the
// application does), reporting a failure with the application's own fatal
// texts. Shared by the commands that need the catalog and its devices.
#include "CatalogStore.h"
#include "RegistryStore.h"

#include <QTextStream>

#include <memory>

namespace qm::app {

struct OpenStores {
    std::unique_ptr<RegistryStore> registry;
    std::unique_ptr<CatalogStore> store;
};

// Both stores, or nothing after the failure has been written to `err`.
std::optional<OpenStores> openDefaultStores(QTextStream& err);

} // namespace qm::app

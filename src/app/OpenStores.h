#pragma once
// Opens both stores of the default catalog folder (the registry first, as the
// application does). A failure comes back as the application's own fatal
// text, for the caller to show; nothing here prints.
#include "CatalogStore.h"
#include "RegistryStore.h"

#include <QString>

#include <memory>
#include <optional>

namespace qm {

struct OpenStores {
    std::unique_ptr<RegistryStore> registry;
    std::unique_ptr<CatalogStore> store;
};

// The catalog folder in use: the one the "catalogLocation" setting names,
// else the default folder.
QString defaultCatalogFolder();

// Both stores, or nothing with the reason in `failure`.
std::optional<OpenStores> openDefaultStores(QString& failure);

// The catalog store alone, for what needs no devices; null with the reason
// in `failure`.
std::unique_ptr<CatalogStore> openDefaultCatalog(QString& failure);

} // namespace qm

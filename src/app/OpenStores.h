#pragma once
// Opens both stores of the default catalog folder (the registry first, as the
// application does). A failure comes back as the application's own fatal
// text, for the caller to show; nothing here prints.
#include "CatalogStore.h"
#include "RegistryStore.h"

#include <QString>

#include <memory>

#include "CatalogFolderLock.h"
#include <optional>

namespace qm {

class CatalogFolderLock;

struct OpenStores {
    // Held while the stores are open for writing; null when they were opened
    // read-only because another process holds it. Declared first so that it
    // is released last.
    std::unique_ptr<CatalogFolderLock> lock;
    std::unique_ptr<RegistryStore> registry;
    std::unique_ptr<CatalogStore> store;
    bool readOnly() const { return lock == nullptr; }
    // Why a restore staged for this folder had to be abandoned, when it was.
    std::optional<QString> restoreFailure;
};

// The catalog folder in use: the one the "catalogLocation" setting names,
// else the default folder.
QString defaultCatalogFolder();

// The application's fatal text for a store of `catalogFolder` that would not
// open: "Could not open the catalog database: " (the registry store) or
// "Could not open the catalog store: " and the error; a damaged file is named
// with the newest backup and the line that restores it.
QString storeOpenFailure(const QString& catalogFolder, const std::exception& error, bool registry);

// Both stores, or nothing with the reason in `failure`. The caller must hold
// the catalog folder's lock, since opening for writing repairs the registry
// and first puts a staged restore in place, as the application's start does.
std::optional<OpenStores> openDefaultStores(QString& failure);

// For commands that only read: both stores opened for writing under the
// catalog folder's lock when it is free, else, while another process holds
// it, opened read-only (no repair, no upgrade, no write) beside it.
std::optional<OpenStores> openDefaultStoresToRead(QString& failure);

} // namespace qm

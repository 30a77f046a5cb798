#pragma once
// What the backup manager needs of the application around it, and no more:
// the live catalog, a save of the registry before it is copied, whether any
// device is registered, an alert, whether a test host runs us, and the
// catalog folder. The application state provides it; tests fake it.
#include <QString>

namespace qm {

class CatalogStore;

class BackupHost {
public:
    virtual ~BackupHost() = default;
    virtual CatalogStore& store() = 0;
    // Writes pending registry changes, so that the store on disk is current;
    // a failure is the host's to report.
    virtual void saveRegistry() = 0;
    virtual bool hasAnyDevice() = 0;
    virtual void showAlert(const QString& title, const QString& message) = 0;
    virtual bool isTesting() const = 0;
    virtual QString catalogFolder() const = 0;
};

} // namespace qm

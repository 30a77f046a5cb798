/*
 * Writes a verification's summary and time to the catalog on a worker, then to the device object
 * and its registry in a continuation on the application's context.
 */
#include "VerificationRecording.h"

#include "CatalogStore.h"
#include "Device.h"
#include "RegistryStore.h"
#include "VerifyReport.h"
#include "WhileAlive.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace qm::VerificationRecording {

QFuture<void> record(CatalogStore& store, Device& device, const VerifyReport& report)
{
    return record(store, device, report, RegistryRecord::now());
}

QFuture<void> record(CatalogStore& store, Device& device, const VerifyReport& report, const QDateTime& at)
{
    // Summary and id are taken here, before the worker starts, so it needs neither the report nor
    // the device. The store is captured by reference and must outlive the write.
    const QString summary = report.summaryLine();
    const QString id = device.idText();
    QPointer<Device> target(&device);
    return QtConcurrent::run([&store, id, at, summary] {
        try {
            // An exception leaving the worker would make the future skip the continuation, and the
            // device would never be updated.
            store.recordVerification(id, at, summary);
        } catch (const std::exception&) {
            // The registry below still keeps the result.
        }
    }).then(appContext(), whileAlive(&device, [target, at, summary] {
        if (!target)
            return;
        target->setLastVerified(at);
        target->setVerifySummary(summary);
        if (RegistryStore* registry = target->store())
            registry->save(); // a failure is signalled by the store itself
    }));
}

} // namespace qm::VerificationRecording

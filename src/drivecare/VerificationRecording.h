#pragma once
// Keeps what a verification found with its device, the one way both the
// device sheet and the Verify action do it: the summary line and the time
// go into the catalog's device-info row (on the writer queue), then into the
// registry device, which is saved. Either failing is ignored: the report is
// still shown, and the other place still gets the result.
#include <QDateTime>
#include <QFuture>

namespace qm {

class CatalogStore;
class Device;
struct VerifyReport;

namespace VerificationRecording {

// Called on the main thread; the catalog write runs on a worker so the
// main thread never waits behind a scan's batch. The future ends once the
// device is updated and saved (it is cancelled if the device goes first).
QFuture<void> record(CatalogStore& store, Device& device, const VerifyReport& report);
// The same at a given time.
QFuture<void> record(CatalogStore& store, Device& device, const VerifyReport& report, const QDateTime& at);

} // namespace VerificationRecording

} // namespace qm

/*
 * Keeps a scan and its device's scan list in step, and fills in the outcome when the run ends.
 */
#include "ScanRecord.h"

#include "Device.h"
#include "ScanSummary.h"

namespace qm {

ScanRecord::ScanRecord(int64_t scanNo, const QString& rootPath)
    : RegistryRecord(QUuid::createUuid()),
      scanNo_(scanNo),
      startedAt_(now()),
      rootPath_(rootPath),
      statusRaw_(QString::fromLatin1(running))
{
}

ScanRecord::ScanRecord(const QUuid& id) : RegistryRecord(id) {}

// Leaves the device's list so that it keeps no dangling pointer; device_ must be null or still
// alive here.
ScanRecord::~ScanRecord()
{
    if (device_)
        device_->scans_.removeOne(this);
}

void ScanRecord::setDevice(Device* device)
{
    if (device_ == device)
        return;
    // Unlinking first keeps the scan in one device's list at most; null just unlinks.
    if (device_)
        device_->scans_.removeOne(this);
    device_ = device;
    if (device_)
        device_->scans_.append(this);
    touch();
}

double ScanRecord::duration() const
{
    const QDateTime end = endedAt_.value_or(QDateTime::currentDateTimeUtc());
    // An end 1500 ms after the start gives 1.5.
    return double(startedAt_.msecsTo(end)) / 1000.0;
}

void ScanRecord::recordEnd(const ScanSummary& summary)
{
    setEndedAt(now());
    setFilesFound(summary.filesFound);
    setDirsFound(summary.dirsFound);
    setBytes(summary.bytes);
    setNewCount(summary.newCount);
    setChangedCount(summary.changedCount);
    setRemovedCount(summary.removedCount);
    setErrorCount(summary.errorCount);
    setStatusRaw(ScanStatuses::toRaw(summary.status));
    setReport(summary.report());
}

} // namespace qm

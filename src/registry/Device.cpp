/*
 * Keeps a device's fields and its links to volumes and scans, and derives from them a kind, a
 * location text, a sorted scan list and a flat row for the catalog mirror.
 */
#include "Device.h"

#include "DeviceInfoRow.h"
#include "ScanRecord.h"
#include "VolumeRecord.h"

#include <algorithm>

namespace qm {

Device::Device(const QString& label, DeviceKind kind)
    : RegistryRecord(QUuid::createUuid()), label_(label), kindRaw_(DeviceKinds::toRaw(kind)), firstSeen_(now())
{
}

Device::Device(const QUuid& id) : RegistryRecord(id) {}

Device::~Device()
{
    // These loops only cut the pointers back to this device, which would otherwise dangle. They
    // write device_ directly because setDevice maintains the very list being walked.
    for (VolumeRecord* v : volumes_)
        v->device_ = nullptr;
    for (ScanRecord* s : scans_)
        s->device_ = nullptr;
}

DeviceKind Device::kind() const
{
    return DeviceKinds::fromRaw(kindRaw_).value_or(DeviceKind::other);
}

QString Device::locationDescription() const
{
    // Location "Shelf 2" with case number "7" gives "Shelf 2, case 7"; with the number alone,
    // "case 7".
    QStringList parts;
    if (!location_.isEmpty())
        parts << location_;
    if (!caseNumber_.isEmpty())
        parts << QStringLiteral("case ") + caseNumber_;
    return parts.join(QStringLiteral(", "));
}

QList<ScanRecord*> Device::sortedScans() const
{
    QList<ScanRecord*> out = scans_;
    std::stable_sort(out.begin(), out.end(),
                     [](const ScanRecord* a, const ScanRecord* b) { return a->startedAt() > b->startedAt(); });
    return out;
}

// A field added to DeviceInfoRow must be copied here too, or the row carries its default.
DeviceInfoRow Device::infoRow() const
{
    DeviceInfoRow row;
    row.id = idText();
    row.label = label_;
    row.kind = kindRaw_;
    row.vendor = vendor_;
    row.model = model_;
    row.serial = serial_;
    row.filesystem = filesystem_;
    row.capacity = capacity_;
    row.used = usedSpace_;
    row.location = location_;
    row.caseNumber = caseNumber_;
    row.notes = notes_;
    row.tags = tags_;
    row.firstSeen = firstSeen_;
    row.lastSeen = lastSeen_;
    row.lastScanned = lastScanned_;
    row.lastVerified = lastVerified_;
    row.verifySummary = verifySummary_;
    row.itemCount = itemCount_;
    row.totalBytes = totalBytes_;
    row.isSample = isSample_;
    return row;
}

} // namespace qm

/*
 * Holds one table for device kinds and one for their sidebar groups, and answers the lookups in
 * both namespaces from them. Going from an enum value to its texts is an array access by the
 * enumerator's number, while going from stored text to a value is a search through the raw column.
 * The two info overloads are the only places that index the tables. Because of this, the row order
 * must follow the enum order in the header.
 */
#include "DeviceKind.h"

#include "RawValueTable.h"

namespace qm {

namespace {

// The raw text is the stored key and must stay as it is; the display and symbol names are only
// handed out for presentation and can change freely.
struct DeviceKindInfo {
    DeviceKind kind;
    const char* raw;
    const char* displayName;
    const char* symbolName;
    DeviceGroup group;
};

// One row per case, in declaration order.
constexpr DeviceKindInfo kDeviceKinds[] = {
    {DeviceKind::internalDrive, "internalDrive", "Internal Drive", "internaldrive", DeviceGroup::internalGroup},
    {DeviceKind::externalHDD, "externalHDD", "External HDD", "externaldrive", DeviceGroup::external},
    {DeviceKind::externalSSD, "externalSSD", "External SSD", "externaldrive.fill", DeviceGroup::external},
    {DeviceKind::usbStick, "usbStick", "USB Stick", "mediastick", DeviceGroup::external},
    {DeviceKind::sdCard, "sdCard", "SD Card", "sdcard", DeviceGroup::external},
    {DeviceKind::opticalCD, "opticalCD", "CD", "opticaldisc", DeviceGroup::optical},
    {DeviceKind::opticalDVD, "opticalDVD", "DVD", "opticaldisc", DeviceGroup::optical},
    {DeviceKind::opticalBD, "opticalBD", "Blu-ray", "opticaldisc", DeviceGroup::optical},
    {DeviceKind::networkSMB, "networkSMB", "Network Share (SMB)", "server.rack", DeviceGroup::network},
    {DeviceKind::networkAFP, "networkAFP", "Network Share (AFP)", "server.rack", DeviceGroup::network},
    {DeviceKind::networkNFS, "networkNFS", "Network Share (NFS)", "server.rack", DeviceGroup::network},
    {DeviceKind::diskImage, "diskImage", "Disk Image", "doc.zipper", DeviceGroup::diskImages},
    {DeviceKind::timeMachine, "timeMachine", "Time Machine Backup", "clock.arrow.circlepath",
     DeviceGroup::timeMachine},
    {DeviceKind::other, "other", "Other", "questionmark.folder", DeviceGroup::other},
};

// The enumerator's number is the row number: networkSMB is 8 and reads the ninth row. A kind
// inserted in the enum without a row at the same place would shift the answers for the kinds after
// it. The index is not range-checked, so the value must be a declared enumerator.
const DeviceKindInfo& info(DeviceKind kind)
{
    return kDeviceKinds[static_cast<int>(kind)];
}

struct DeviceGroupInfo {
    DeviceGroup group;
    const char* raw;
    const char* displayName;
};

// Row order matters twice here: it has to match the enum for info(), and it is the order in which
// the table is handed to allCases().
constexpr DeviceGroupInfo kDeviceGroups[] = {
    {DeviceGroup::internalGroup, "internalGroup", "Internal"},
    {DeviceGroup::external, "external", "External"},
    {DeviceGroup::optical, "optical", "Optical"},
    {DeviceGroup::network, "network", "Network"},
    {DeviceGroup::timeMachine, "timeMachine", "Time Machine"},
    {DeviceGroup::diskImages, "diskImages", "Disk Images"},
    {DeviceGroup::other, "other", "Other"},
};

const DeviceGroupInfo& info(DeviceGroup group)
{
    return kDeviceGroups[static_cast<int>(group)];
}

} // namespace

namespace DeviceGroups {

QList<DeviceGroup> allCases()
{
    return RawValueTable::allCases(kDeviceGroups, &DeviceGroupInfo::group);
}

QString toRaw(DeviceGroup group)
{
    return QString::fromLatin1(info(group).raw);
}

// The member pointers tell the shared helper which column to compare and which to return.
std::optional<DeviceGroup> fromRaw(const QString& raw)
{
    return RawValueTable::fromRaw(kDeviceGroups, &DeviceGroupInfo::group, &DeviceGroupInfo::raw, raw);
}

QString displayName(DeviceGroup group)
{
    return QString::fromLatin1(info(group).displayName);
}

} // namespace DeviceGroups

namespace DeviceKinds {

QList<DeviceKind> allCases()
{
    return RawValueTable::allCases(kDeviceKinds, &DeviceKindInfo::kind);
}

QString toRaw(DeviceKind kind)
{
    return QString::fromLatin1(info(kind).raw);
}

std::optional<DeviceKind> fromRaw(const QString& raw)
{
    return RawValueTable::fromRaw(kDeviceKinds, &DeviceKindInfo::kind, &DeviceKindInfo::raw, raw);
}

QString displayName(DeviceKind kind)
{
    return QString::fromLatin1(info(kind).displayName);
}

QString symbolName(DeviceKind kind)
{
    return QString::fromLatin1(info(kind).symbolName);
}

bool isOptical(DeviceKind kind)
{
    return kind == DeviceKind::opticalCD || kind == DeviceKind::opticalDVD || kind == DeviceKind::opticalBD;
}

DeviceGroup group(DeviceKind kind)
{
    return info(kind).group;
}

// Stored text may name no known kind, so the result is checked before the table is indexed:
// "usbStick" gives external, "USBStick" gives other.
DeviceGroup group(const QString& kindRaw)
{
    const auto kind = fromRaw(kindRaw);
    return kind ? group(*kind) : DeviceGroup::other;
}

} // namespace DeviceKinds

} // namespace qm

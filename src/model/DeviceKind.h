#pragma once
// The kind of one catalogued device and the sidebar group it falls into.
// Raw values are stored in the registry and never change; note that the
// first group's raw value is "internalGroup".
#include <QList>
#include <QString>

#include <optional>

namespace qm {

enum class DeviceGroup {
    internalGroup,
    external,
    optical,
    network,
    timeMachine,
    diskImages,
    other,
};

enum class DeviceKind {
    internalDrive,
    externalHDD,
    externalSSD,
    usbStick,
    sdCard,
    opticalCD,
    opticalDVD,
    opticalBD,
    networkSMB,
    networkAFP,
    networkNFS,
    diskImage,
    timeMachine,
    other,
};

namespace DeviceGroups {
// In sidebar order: internalGroup first, other last.
QList<DeviceGroup> allCases();
QString toRaw(DeviceGroup group);
std::optional<DeviceGroup> fromRaw(const QString& raw);
QString displayName(DeviceGroup group);
} // namespace DeviceGroups

namespace DeviceKinds {
QList<DeviceKind> allCases();
QString toRaw(DeviceKind kind);
// Exact, case-sensitive match of a raw value; anything else gives no value.
std::optional<DeviceKind> fromRaw(const QString& raw);
QString displayName(DeviceKind kind);
QString symbolName(DeviceKind kind);
// True for the three disc kinds.
bool isOptical(DeviceKind kind);
DeviceGroup group(DeviceKind kind);
// The group of a stored kind text; a text that is no raw value is `other`.
DeviceGroup group(const QString& kindRaw);
} // namespace DeviceKinds

} // namespace qm

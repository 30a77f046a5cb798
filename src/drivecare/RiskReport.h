#pragma once
// How exposed the catalogued files are to the loss of one device. A copy key
// is a file's fingerprint text, or its name and size when it has none; a key
// all of whose countable rows lie on one device is a single copy. The
// catalog figures count keys, the per-device figures count rows, so two
// copies on one device and nowhere else are one single-copy file but two
// unique files of that device.
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace qm {

struct DeviceRisk {
    QString deviceID;
    QString label; // the caller's label, or deviceID when it gave none
    int64_t uniqueFiles = 0;
    int64_t uniqueBytes = 0;
    int64_t redundantFiles = 0;
    int64_t redundantBytes = 0;
    bool operator==(const DeviceRisk&) const = default;
};

struct RiskReport {
    int64_t singleCopyFiles = 0;
    int64_t singleCopyBytes = 0;         // the largest size of each single-copy key
    QList<DeviceRisk> perDevice;         // largest uniqueBytes first
    QStringList staleUniqueDeviceIDs;    // in perDevice order
    bool operator==(const RiskReport&) const = default;
};

} // namespace qm

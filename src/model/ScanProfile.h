#pragma once
// Named presets of the capture switches. The raw values are stored in scan
// options and device rules and never change.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

enum class ScanProfile { quick, standard, deep, custom };

namespace ScanProfiles {
QList<ScanProfile> allCases();
QString toRaw(ScanProfile p);
std::optional<ScanProfile> fromRaw(const QString& raw);
// What the profile captures, as the profile picker lists it.
QStringList captures(ScanProfile p);
} // namespace ScanProfiles

} // namespace qm

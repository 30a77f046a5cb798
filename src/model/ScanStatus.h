#pragma once
// How a scan run ended. The raw values are what the registry's scan record
// keeps; "running" is a record state of its own and deliberately no case here.
#include <QList>
#include <QString>

#include <optional>

namespace qm {

enum class ScanStatus { completed, cancelled, failed };

namespace ScanStatuses {
QList<ScanStatus> allCases();
QString toRaw(ScanStatus status);
// Exact, case-sensitive match; "running", "" or "Completed" give no value.
std::optional<ScanStatus> fromRaw(const QString& raw);
} // namespace ScanStatuses

} // namespace qm

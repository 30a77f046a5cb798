/*
 * Maps scan results to stored text and back; fromRaw() searches allCases() through toRaw(), so
 * both directions share one set of spellings.
 */
#include "ScanStatus.h"

namespace qm::ScanStatuses {

QList<ScanStatus> allCases()
{
    return {ScanStatus::completed, ScanStatus::cancelled, ScanStatus::failed};
}

QString toRaw(ScanStatus status)
{
    switch (status) {
    case ScanStatus::completed: return QStringLiteral("completed");
    case ScanStatus::cancelled: return QStringLiteral("cancelled");
    case ScanStatus::failed: return QStringLiteral("failed");
    }
    // A value outside the enum is written as a failure, never as a completed scan.
    return QStringLiteral("failed");
}

std::optional<ScanStatus> fromRaw(const QString& raw)
{
    for (ScanStatus s : allCases())
        if (toRaw(s) == raw)
            return s;
    return std::nullopt;
}

} // namespace qm::ScanStatuses

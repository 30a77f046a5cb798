/*
 * Maps the fingerprint modes to their stored texts and back; fromRaw searches through toRaw, so
 * both directions share one switch.
 */
#include "HashMode.h"

namespace qm::HashModes {

QList<HashMode> allCases()
{
    return {HashMode::none, HashMode::partial, HashMode::full};
}

QString toRaw(HashMode mode)
{
    switch (mode) {
    case HashMode::none: return QStringLiteral("none");
    case HashMode::partial: return QStringLiteral("partial");
    case HashMode::full: return QStringLiteral("full");
    }
    // Reached only by a value that is no declared enumerator.
    return QStringLiteral("none");
}

std::optional<HashMode> fromRaw(const QString& raw)
{
    for (HashMode m : allCases())
        if (toRaw(m) == raw)
            return m;
    return std::nullopt;
}

} // namespace qm::HashModes

#pragma once
// Which content fingerprint a scan computes for a file. The raw values are
// stored in scan options and per-device rules and never change.
#include <QList>
#include <QString>

#include <optional>

namespace qm {

enum class HashMode {
    none,    // no content fingerprint
    partial, // size, first and last MiB: the "p256:" fingerprint
    full,    // the whole content: the "sha256:" fingerprint
};

namespace HashModes {
QList<HashMode> allCases();
QString toRaw(HashMode mode);
// Exact, case-sensitive match of a raw value; anything else gives no value.
std::optional<HashMode> fromRaw(const QString& raw);
} // namespace HashModes

} // namespace qm

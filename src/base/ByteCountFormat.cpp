/*
 * Formats a byte count by choosing the largest unit that fits, rounding to that unit's precision
 * and moving up a unit when rounding reaches the base. The decimal and binary forms share this
 * path and differ only in the base; an atomic switch picks between them for general use.
 */
#include "ByteCountFormat.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

namespace qm::ByteCountFormat {

namespace {

const char* const kUnits[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
constexpr int kUnitCount = 7;

int decimalsFor(int unit)
{
    if (unit <= 1)
        return 0;
    return unit == 2 ? 1 : 2;
}

std::atomic<bool> binarySwitch{false};

QString formatIn(int64_t bytes, long double base)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
    // Through unsigned so the most negative value keeps its magnitude.
    const uint64_t magnitude = bytes < 0 ? uint64_t(0) - uint64_t(bytes) : uint64_t(bytes);
    if (magnitude == 1)
        return sign + QStringLiteral("1 byte");
    if (magnitude < uint64_t(base))
        return sign + QString::number(magnitude) + QStringLiteral(" bytes");

    int unit = 1;
    long double scale = base;
    // For 1,500,000 in base 1000 the scale grows once to 1,000,000, so the unit is MB. The unit
    // limit stops the search at EB.
    while (unit + 1 < kUnitCount && magnitude >= scale * base) {
        scale *= base;
        ++unit;
    }
    for (;;) {
        const int decimals = decimalsFor(unit);
        const long double factor = std::pow(10.0L, decimals);
        const long double rounded = std::round(magnitude / scale * factor) / factor;
        // 999,999 bytes rounds to 1000 KB: that reads better as 1 MB.
        if (rounded >= base && unit + 1 < kUnitCount) {
            // Goes round again because the next unit has its own precision: 999,999 becomes
            // 0.999999 MB, which rounds to 1.0 and prints as "1 MB".
            scale *= base;
            ++unit;
            continue;
        }
        QString digits = QString::number(double(rounded), 'f', decimals);
        // Without this test the zeros of a whole number would go too, and "100" would become "1".
        if (decimals > 0) {
            while (digits.endsWith(u'0'))
                digits.chop(1);
            if (digits.endsWith(u'.'))
                digits.chop(1);
        }
        return sign + digits + u' ' + QLatin1String(kUnits[unit]);
    }
}

} // namespace

QString file(int64_t bytes)
{
    return formatIn(bytes, 1000.0L);
}

QString binary(int64_t bytes)
{
    return formatIn(bytes, 1024.0L);
}

void setUseBinary(bool on)
{
    // Relaxed order is enough because the flag guards no other data.
    binarySwitch.store(on, std::memory_order_relaxed);
}

bool useBinary()
{
    return binarySwitch.load(std::memory_order_relaxed);
}

QString format(int64_t bytes)
{
    return useBinary() ? binary(bytes) : file(bytes);
}

} // namespace qm::ByteCountFormat

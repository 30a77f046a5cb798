#pragma once
// The eleven kinds of information a scan can capture per item, as a bit set.
// The raw value is what the catalog stores in items.sigs, so the bit values
// never change.
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace qm {

struct ScanOptions;

class CaptureSignal {
public:
    static constexpr int64_t hash = 1;
    static constexpr int64_t metadata = 2;
    static constexpr int64_t thumbnail = 4;
    static constexpr int64_t textSnippet = 8;
    static constexpr int64_t fullText = 16;
    static constexpr int64_t imageLabels = 32;
    static constexpr int64_t textInImages = 64;
    static constexpr int64_t similarPhotos = 128;
    static constexpr int64_t placeNames = 256;
    static constexpr int64_t audioTranscripts = 512;
    static constexpr int64_t archiveListing = 1024;

    constexpr CaptureSignal() = default;
    constexpr explicit CaptureSignal(int64_t raw) : rawValue(raw) {}

    // The single-bit signals in ascending bit order.
    static QList<CaptureSignal> all();

    constexpr bool contains(CaptureSignal other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool intersects(CaptureSignal other) const { return (rawValue & other.rawValue) != 0; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr void insert(CaptureSignal other) { rawValue |= other.rawValue; }
    constexpr void remove(CaptureSignal other) { rawValue &= ~other.rawValue; }
    constexpr CaptureSignal operator|(CaptureSignal o) const { return CaptureSignal(rawValue | o.rawValue); }
    constexpr CaptureSignal operator&(CaptureSignal o) const { return CaptureSignal(rawValue & o.rawValue); }
    constexpr CaptureSignal operator~() const { return CaptureSignal(~rawValue); }
    constexpr bool operator==(const CaptureSignal&) const = default;

    // Display title and what the signal makes possible; "Signal" and "" for
    // anything that is not exactly one bit.
    QString title() const;
    QString enables() const;

    // SQL condition over `items` under the alias `i` selecting the items this
    // single-bit signal applies to; "0" for anything else. Extensions lose
    // their single quotes before they are quoted, so no entry can leave the
    // literal.
    QString eligibleSQL(const QStringList& contentExtensions, bool ocrAllImages) const;

    // The signals a scan with these options asks for. Transcripts are asked
    // for only by the deep and custom profiles, whatever the switch says.
    static CaptureSignal wanted(const ScanOptions& options);

    int64_t rawValue = 0;
};

} // namespace qm

#pragma once
// What capture derived from a file's content beyond its attribute groups:
// position, place name, image labels, recognised text, perceptual hashes,
// video frame hashes and a transcript. The catalog stores the fields in its
// signal, frame and transcript tables; only the place, labels and the start
// of the recognised text reach the item's full-text metadata, behind a fixed
// separator, so a writer can later find where the signal text begins.
#include "TranscriptSegment.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace qm {

struct ItemSignals {
    std::optional<double> lat;
    std::optional<double> lon;
    std::optional<QString> place;
    std::optional<QString> labels;
    std::optional<QString> ocr;
    std::optional<uint64_t> dhash;
    std::optional<uint64_t> phash;
    QList<uint64_t> frameHashes;
    QList<TranscriptSegment> transcript;

    // At most this many user-perceived characters of `ocr` reach the search text.
    static constexpr int ocrSearchCharacters = 1500;

    // Space, U+00A6 BROKEN BAR, space: the UTF-8 bytes 20 C2 A6 20.
    static const QString separator;

    // The non-empty ones of place, labels and the start of ocr, joined with
    // single spaces; empty when none has text.
    QString searchText() const;

    // The text to index for an item: `base` alone when the signals give no
    // search text, else base + separator + that text. Neither part is escaped.
    static QString combine(const QString& base, const ItemSignals& derived);

    // True when nothing was derived: every field absent, both lists empty.
    bool isEmpty() const { return *this == ItemSignals{}; }

    bool operator==(const ItemSignals&) const = default;
};

} // namespace qm

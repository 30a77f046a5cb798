#pragma once
// Everything one capture of a file produced for the catalog beyond its
// directory entry. Every field starts empty and holds only what this one
// capture read; `captured` names the signals it captured, not what the item
// had before, so an enrichment can be merged over the stored row. Content
// capture makes it; the catalog's writer consumes it, hence it lives here.
#include "AttributeGroups.h"
#include "CaptureSignal.h"
#include "ItemSignals.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qm {

// What happened to a file's document text, stored per item in
// items.content_state. Readers of the catalog count 1 and 3 as indexed text.
namespace ContentState {
inline constexpr int64_t notRead = 0;  // neither full text nor snippet was captured
inline constexpr int64_t fullText = 1; // the full text is in contentText
inline constexpr int64_t noText = 2;   // reading was tried and gave no text
inline constexpr int64_t snippet = 3;  // a snippet is in contentText
} // namespace ContentState

struct ExtractionResult {
    AttributeGroups groups;
    // Finder tag names in the order the file system gives them.
    QStringList tags;
    std::optional<QByteArray> thumbnail; // JPEG
    std::optional<QString> hash;         // "p256:" or "sha256:" and lower-case hex
    std::optional<QString> contentText;
    int64_t contentState = ContentState::notRead;
    // The signals this capture captured (the item record's `captured`; the
    // name `signals` is taken by Qt).
    CaptureSignal captured;
    ItemSignals derived;

    bool operator==(const ExtractionResult&) const = default;
};

} // namespace qm

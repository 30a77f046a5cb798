#pragma once
// Turns one document into one line of plain text for the full-text index and
// the snippet: PDF (poppler), Office Open XML and OpenDocument (their XML
// members through MiniZip), RTF (our own parser), HTML and XML (markup
// stripped), and anything else read as plain text.
//
// Every reader is bounded so that a huge or hostile file cannot stall a scan:
// at most 120 PDF pages, 80 slides and 8,000,000 bytes per Office member,
// 4,000,000 RTF bytes and 4 x budget bytes of plain text, with an early stop
// once the character budget is reached. Lengths are user-perceived
// characters. Nothing here reports errors or keeps shared mutable state:
// a failure is no text, and any number of calls may run at once.
#include "CaptureReaders.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace qm {

struct ScanOptions;

namespace ContentExtractor {

constexpr int maxPdfPages = 120;
constexpr int maxSlides = 80;
constexpr int64_t maxOfficeMemberBytes = 8'000'000;
constexpr int64_t maxRtfBytes = 4'000'000;
constexpr int binaryProbeBytes = 4096;

// The character budget of a call: `contentMaxChars`, but never below 1000.
int budget(int64_t contentMaxChars);

// The document's text as one line of at most the budget's characters, or
// nothing when the file gives no text. The extension picks the reader,
// whatever its letter case.
std::optional<QString> extract(const QString& path, const QString& ext, const ScanOptions& options);
std::optional<QString> extract(const QString& path, const QString& ext, int64_t contentMaxChars);

// The readers; their text is not yet collapsed, and may run past `cap`.
std::optional<QString> pdfText(const QString& path, int cap);
std::optional<QString> officeText(const QString& path, const QString& lowerExt, int cap);
std::optional<QString> rtfText(const QString& path, int cap);
std::optional<QString> plainText(const QString& path, int cap);

// Markup and entity handling of HTML, XML and Office members.
QString stripMarkup(const QString& text);
QString decodeEntities(const QString& text);
// Every run of white space or control characters becomes one space; no space
// is left at either end.
QString collapseWhitespace(const QString& text);

// Whether the text holds `cap` or more user-perceived characters once its
// white space is collapsed, which is the form the budget is cut in: readers
// gather pages and members until this is true.
bool reachedBudget(const QString& text, int cap);

// Orders names the way a file browser does: runs of digits by their value,
// letters without regard to case ("slide2" before "slide10").
int compareNatural(const QString& a, const QString& b);

// Decodes text that should be UTF-8. Bytes that are not valid UTF-8 make the
// whole text Latin-1, except an incomplete character at the very end of a
// read that stopped at its limit (`cutShort`): that tail is dropped, since
// the rest of the character lies beyond the limit.
QString decodeUtf8OrLatin1(const QByteArray& bytes, bool cutShort);

} // namespace ContentExtractor

// The document-text reader file capture calls.
class ContentTextReader final : public DocumentTextReader {
public:
    std::optional<QString> text(const QString& path, const QString& ext, const ScanOptions& options) const override;
};

} // namespace qm

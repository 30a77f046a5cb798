/*
 * Turns a file into one line of text in two stages: a reader chosen by extension gathers raw text,
 * then white space is collapsed and the result is cut to the character budget. Office members and
 * markup files pass through the same markup stripper, which depends on the order of its steps.
 * Readers that gather piece by piece ask after each piece whether the collapsed text already fills
 * the budget, and stop there. The strict UTF-8 check is shared too: Office members that fail it
 * are skipped, while plain text falls back to Latin-1. Failures travel as an absent value, and the
 * only state kept between calls is a constant table.
 */
#include "ContentExtractor.h"

#include "MiniZip.h"
#include "ReadOnlyFile.h"
#include "RtfParser.h"
#include "ScanOptions.h"
#include "TextUtil.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <climits>

namespace qm::ContentExtractor {

namespace {

// Members whose text is taken, per extension; presentations list their
// slides from the archive itself.
const QHash<QString, QStringList>& officeEntries()
{
    // An extension without an entry, such as "pptx", yields an empty list from value(), and
    // officeText then fills in the slides.
    static const QHash<QString, QStringList> table = {
        {QStringLiteral("docx"), {QStringLiteral("word/document.xml")}},
        {QStringLiteral("xlsx"), {QStringLiteral("xl/sharedStrings.xml")}},
        {QStringLiteral("odt"), {QStringLiteral("content.xml")}},
        {QStringLiteral("ods"), {QStringLiteral("content.xml")}},
        {QStringLiteral("odp"), {QStringLiteral("content.xml")}},
    };
    return table;
}

enum class Utf8Check { valid, truncatedTail, invalid };

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
// `validLength` is the length of the well-formed prefix when the only flaw
// is a character cut off by the end of the bytes.
Utf8Check checkUtf8(const QByteArray& bytes, qsizetype& validLength)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        // Narrowing the second byte is what rejects the forms that the lead byte alone cannot:
        // after E0 a byte below A0 would be overlong, after ED one above 9F a surrogate, after F0
        // one below 90 overlong, and after F4 one above 8F beyond U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            return Utf8Check::invalid;
        }
        for (int k = 1; k < length; ++k) {
            // The end is tested before the byte is read. For the bytes 41 E2 82 the character
            // starts at i = 1 and needs three bytes; at k = 2 the end is reached, so validLength
            // is 1 and the tail counts as truncated. A wrong byte before the end gives invalid
            // instead.
            if (i + k >= n) {
                validLength = i;
                return Utf8Check::truncatedTail;
            }
            const unsigned char c = p[i + k];
            const unsigned char min = k == 1 ? lo : 0x80;
            const unsigned char max = k == 1 ? hi : 0xBF;
            if (c < min || c > max)
                return Utf8Check::invalid;
        }
        i += length;
    }
    validLength = n;
    return Utf8Check::valid;
}

// A byte-order mark says how the text is encoded; it is not part of it.
QString fromUtf8WithoutMark(const char* bytes, qsizetype size)
{
    if (size >= 3 && qstrncmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
        bytes += 3;
        size -= 3;
    }
    return QString::fromUtf8(bytes, size);
}

// A character cut off at the end counts as a failure here, unlike in decodeUtf8OrLatin1, which can
// drop it.
std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    qsizetype valid = 0;
    if (checkUtf8(bytes, valid) != Utf8Check::valid)
        return std::nullopt;
    return fromUtf8WithoutMark(bytes.constData(), bytes.size());
}

bool isWhiteSpaceOrNewline(char32_t c)
{
    // Control characters below U+0020 count as space too, so stray ones inside a document separate
    // words instead of reaching the index.
    if (c < 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    // Unicode has no space separators above U+FFFF.
    if (c > 0xFFFF)
        return false;
    const auto cat = QChar::category(c);
    return cat == QChar::Separator_Space || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
}

bool isWhiteSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString replaceBetween(const QString& text, QStringView open, QStringView close, Qt::CaseSensitivity cs)
{
    // Same outcome as replacing every shortest match of "open.*?close" with a
    // space, but linear: once one opening has no closing after it, no later
    // opening can have one either.
    QString out;
    qsizetype pos = 0;
    while (true) {
        const qsizetype start = text.indexOf(open, pos, cs);
        if (start < 0)
            break;
        // Searching from behind the opening keeps the two from sharing characters: "<!-->" is not
        // a closed comment, because "-->" must start at offset 4 or later.
        const qsizetype end = text.indexOf(close, start + open.size(), cs);
        if (end < 0)
            break;
        out.append(QStringView(text).mid(pos, start - pos));
        out.append(u' ');
        pos = end + close.size();
    }
    // Nothing was replaced, so the shared string is returned without a copy of its characters.
    if (pos == 0)
        return text;
    out.append(QStringView(text).mid(pos));
    return out;
}

QString replaceTags(const QString& text)
{
    // Every "<", at least one character that is not ">", then ">".
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    qsizetype from = 0;
    while (true) {
        const qsizetype start = text.indexOf(u'<', from);
        if (start < 0 || start + 1 >= text.size())
            break;
        // An empty pair is not a tag and stays in the text. Only `from` moves on, while `pos`
        // still marks the start of the uncopied part: "a<>b<i>c" becomes "a<>b c".
        if (text[start + 1] == u'>') {
            from = start + 1;
            continue;
        }
        const qsizetype end = text.indexOf(u'>', start + 2);
        // With no ">" left, no later "<" can be closed either, so the rest is copied as it is.
        if (end < 0)
            break;
        out.append(QStringView(text).mid(pos, start - pos));
        out.append(u' ');
        pos = end + 1;
        from = pos;
    }
    out.append(QStringView(text).mid(pos));
    return out;
}

} // namespace

// Values up to 1000, also zero and negative ones, give 1000, and 1001 is the first value used as
// given.
int budget(int64_t contentMaxChars)
{
    // The upper clamp only keeps 4 x budget within range.
    return contentMaxChars >= 1001 ? int(std::min<int64_t>(contentMaxChars, INT_MAX / 8)) : 1000;
}

QString decodeUtf8OrLatin1(const QByteArray& bytes, bool cutShort)
{
    qsizetype valid = 0;
    switch (checkUtf8(bytes, valid)) {
    case Utf8Check::valid:
        return fromUtf8WithoutMark(bytes.constData(), bytes.size());
    case Utf8Check::truncatedTail:
        if (cutShort)
            return fromUtf8WithoutMark(bytes.constData(), valid);
        // When the whole file was read, nothing can follow the cut-off character, so the bytes are
        // not UTF-8. The four bytes "caf" and C3 give "caf" if the read was cut short, and
        // otherwise "caf" followed by U+00C3.
        break;
    case Utf8Check::invalid:
        break;
    }
    return QString::fromLatin1(bytes);
}

// Returns -1, 0 or 1. Zero does not mean identical: "a01" and "a1" compare equal, as do names
// differing in case, so the sorts below add a plain comparison to get a fixed order.
int compareNatural(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit() && a[i].unicode() < 0x80 && b[j].unicode() < 0x80) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].unicode() >= '0' && a[ei].unicode() <= '9')
                ++ei;
            while (ej < b.size() && b[ej].unicode() >= '0' && b[ej].unicode() <= '9')
                ++ej;
            qsizetype si = i, sj = j;
            // Leading zeros are passed over, but the last digit is kept, so "000" is compared as
            // "0".
            while (si + 1 < ei && a[si] == u'0')
                ++si;
            while (sj + 1 < ej && b[sj] == u'0')
                ++sj;
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare digit by digit. No run is converted to an integer, so its length cannot
            // overflow anything. For "slide2" and "slide10" the lengths are 1 and 2, which gives
            // -1.
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            const int c = QStringView(a).mid(si, ei - si).compare(QStringView(b).mid(sj, ej - sj));
            if (c != 0)
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded();
        const QChar cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

QString decodeEntities(const QString& text)
{
    // Entities spelled otherwise, such as "&#160;", stay in the text as written.
    static const std::pair<const char16_t*, const char16_t*> entities[] = {
        {u"&amp;", u"&"}, {u"&lt;", u"<"}, {u"&gt;", u">"}, {u"&quot;", u"\""},
        {u"&apos;", u"'"}, {u"&#39;", u"'"}, {u"&nbsp;", u" "},
    };
    QString out = text;
    for (const auto& [entity, replacement] : entities) {
        if (out.contains(u'&'))
            out.replace(QString::fromUtf16(entity), QString::fromUtf16(replacement));
    }
    return out;
}

// The order matters. Scripts and styles go first, with their contents, because replaceTags would
// remove their tags and leave the code as text. Comments go before tags because they may contain
// ">". Entities come last, so that "&lt;b&gt;" ends as the text "<b>" and is not taken for a tag.
// Tags become spaces, which keeps "<p>one</p><p>two</p>" from joining into one word.
QString stripMarkup(const QString& text)
{
    QString out = replaceBetween(text, u"<script", u"</script>", Qt::CaseInsensitive);
    out = replaceBetween(out, u"<style", u"</style>", Qt::CaseInsensitive);
    out = replaceBetween(out, u"<!--", u"-->", Qt::CaseSensitive);
    out = replaceTags(out);
    return decodeEntities(out);
}

// Collapsing never lengthens a text, so counting is skipped while the raw
// text has fewer code units than the budget, which is the common case on
// every page or member but the last.
bool reachedBudget(const QString& text, int cap)
{
    return text.size() >= cap && TextUtil::characterCount(collapseWhitespace(text)) >= cap;
}

QString collapseWhitespace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool previousWasSpace = true; // a leading run is dropped whole
    const auto* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        qsizetype width = 1;
        // A surrogate pair is classified and copied as one character. A lone surrogate is taken by
        // itself and kept.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            c = QChar::surrogateToUcs4(p[i], p[i + 1]);
            width = 2;
        }
        if (isWhiteSpaceOrNewline(c)) {
            if (!previousWasSpace)
                out.append(u' ');
            previousWasSpace = true;
        } else {
            out.append(QStringView(p + i, width));
            previousWasSpace = false;
        }
        i += width - 1;
    }
    // The loop drops leading space but can leave one space at the end: " a  b " is "a b " here and
    // "a b" after trimming.
    qsizetype begin = 0, end = out.size();
    while (begin < end && isWhiteSpace(out[begin]))
        ++begin;
    while (end > begin && isWhiteSpace(out[end - 1]))
        --end;
    return begin == 0 && end == out.size() ? out : out.mid(begin, end - begin);
}

// Text kept in the cells themselves (inline strings, "<is><t>...</t></is>"),
// as spreadsheet libraries write it instead of a shared-strings part.
// Numbers, formulas and the other cell markup are left out.
QString inlineCellText(const MiniZip& zip, int cap)
{
    // The prefix and suffix together select members such as "xl/worksheets/sheet1.xml" and pass
    // over the relationship files in the folder beside them.
    QStringList sheets;
    for (const QString& name : zip.names()) {
        if (name.startsWith(u"xl/worksheets/sheet") && name.endsWith(u".xml"))
            sheets.append(name);
    }
    std::sort(sheets.begin(), sheets.end(), [](const QString& a, const QString& b) {
        const int c = compareNatural(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    QString text;
    for (const QString& sheet : sheets) {
        const auto bytes = zip.read(sheet, maxOfficeMemberBytes);
        if (!bytes)
            continue;
        const auto xml = strictUtf8(*bytes);
        if (!xml)
            continue;
        qsizetype from = 0;
        for (;;) {
            const qsizetype open = xml->indexOf(u"<is>", from);
            if (open < 0)
                break;
            const qsizetype close = xml->indexOf(u"</is>", open);
            if (close < 0)
                break;
            // The offsets 4 and 5 are the lengths of "<is>" and "</is>". From
            // "<is><t>Tea</t></is>" the part "<t>Tea</t>" is stripped, and the added space keeps
            // neighbouring cells apart.
            text.append(stripMarkup(xml->mid(open + 4, close - open - 4)));
            text.append(u' ');
            from = close + 5;
            if (reachedBudget(text, cap))
                return text;
        }
    }
    return text;
}

std::optional<QString> officeText(const QString& path, const QString& lowerExt, int cap)
{
    const auto zip = MiniZip::open(path);
    if (!zip)
        return std::nullopt;
    QStringList members = officeEntries().value(lowerExt);
    if (lowerExt == u"pptx") {
        members.clear();
        for (const QString& name : zip->names()) {
            if (name.startsWith(u"ppt/slides/slide") && name.endsWith(u".xml"))
                members.append(name);
        }
        // Names equal under the natural order fall back to their code units,
        // so the outcome never depends on the directory table's hash order.
        std::sort(members.begin(), members.end(), [](const QString& a, const QString& b) {
            const int c = compareNatural(a, b);
            return c != 0 ? c < 0 : a < b;
        });
        if (members.size() > maxSlides)
            members.resize(maxSlides);
    }
    QString text;
    for (const QString& member : members) {
        const auto bytes = zip->read(member, maxOfficeMemberBytes);
        if (!bytes)
            continue;
        auto xml = strictUtf8(*bytes);
        if (!xml)
            continue;
        for (const char16_t* paragraphEnd : {u"</w:p>", u"</a:p>", u"</text:p>", u"</si>"})
            xml->replace(QString::fromUtf16(paragraphEnd), QStringLiteral(" "));
        text.append(stripMarkup(*xml));
        text.append(u' ');
        if (reachedBudget(text, cap))
            break;
    }
    // The inline strings get what is left of the budget: with a cap of 1000 and 300 code units
    // gathered, 700. The inner minimum keeps the difference from going below zero.
    if (lowerExt == u"xlsx" && !reachedBudget(text, cap))
        text.append(inlineCellText(*zip, cap - int(std::min<qsizetype>(text.size(), cap))));
    // Empty means that no member could be read as UTF-8 and no inline text was found. A member
    // without words still leaves spaces, which extract() later collapses to nothing.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> rtfText(const QString& path, int cap)
{
    ReadOnlyFile file(path);
    if (!file.isOpen())
        return std::nullopt;
    const auto bytes = file.readAt(0, maxRtfBytes);
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    const auto text = RtfParser::plainText(*bytes);
    if (!text)
        return std::nullopt;
    return TextUtil::prefixCharacters(*text, cap);
}

std::optional<QString> plainText(const QString& path, int cap)
{
    ReadOnlyFile file(path);
    if (!file.isOpen())
        return std::nullopt;
    // A UTF-8 character takes at most four bytes, so this many bytes hold at least `cap` code
    // points if the file is long enough. The widening to 64 bits comes before the multiplication.
    const int64_t limit = int64_t(cap) * 4;
    const auto bytes = file.readAt(0, limit);
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    // A zero byte near the start marks the file as binary. UTF-16 text with ASCII letters is
    // turned away by the same test, since half the bytes of such letters are zero.
    if (QByteArrayView(*bytes).first(std::min<qsizetype>(bytes->size(), binaryProbeBytes)).contains('\0'))
        return std::nullopt;
    // A read that filled the limit is treated as cut short, so a character split at the limit is
    // dropped and does not turn the whole text into Latin-1.
    return decodeUtf8OrLatin1(*bytes, bytes->size() == limit);
}

// The extension is compared in lower case, and one not named here is tried as plain text, where
// the zero-byte test sorts out binary files.
std::optional<QString> extract(const QString& path, const QString& ext, int64_t contentMaxChars)
{
    const QString lower = ext.toLower();
    const int cap = budget(contentMaxChars);
    std::optional<QString> raw;
    if (lower == u"pdf")
        raw = pdfText(path, cap);
    else if (lower == u"docx" || lower == u"xlsx" || lower == u"odt" || lower == u"ods" || lower == u"odp"
             || lower == u"pptx")
        raw = officeText(path, lower, cap);
    else if (lower == u"rtf")
        raw = rtfText(path, cap);
    else if (lower == u"html" || lower == u"htm" || lower == u"xml") {
        // The byte limit applies to the source with its markup, so a page heavy in markup can
        // yield less text than the budget.
        raw = plainText(path, cap);
        if (raw)
            raw = stripMarkup(*raw);
    } else
        raw = plainText(path, cap);
    if (!raw)
        return std::nullopt;
    // Collapsing comes before the cut, so that indentation and blank lines do not use up the
    // budget.
    QString text = TextUtil::prefixCharacters(collapseWhitespace(*raw), cap);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> extract(const QString& path, const QString& ext, const ScanOptions& options)
{
    return extract(path, ext, options.contentMaxChars);
}

} // namespace qm::ContentExtractor

namespace qm {

std::optional<QString> ContentTextReader::text(const QString& path, const QString& ext,
                                               const ScanOptions& options) const
{
    return ContentExtractor::extract(path, ext, options);
}

} // namespace qm

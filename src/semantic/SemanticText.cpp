/*
 * Builds the strings that get embedded for meaning search and does the character arithmetic they
 * need. boundaries() asks ICU where characters start, and counting, cutting and chunking all work
 * on its index list. compose() describes an item by way of words() and leftCharacters(), while
 * chunks() splits a long text and drops the pieces isMeaningful() rejects. Nothing is kept between
 * calls.
 */
#include "SemanticText.h"

#include "IcuString.h"

#include <QStringList>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <memory>
#include <vector>

namespace qm {

namespace {

// The UTF-16 index of every character (grapheme cluster) start, followed by
// the text's length.
std::vector<int> boundaries(const QString& text)
{
    // A text of n characters gives n + 1 entries, and character k spans b[k] to b[k + 1]. An empty
    // text gives just {0}, so the callers' size() - 1 holds there too.
    std::vector<int> b;
    b.reserve(size_t(text.size()) + 1);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
        // No break data: every code point is a character.
        for (int i = 0; i < text.size(); i += (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1)
            b.push_back(i);
        b.push_back(int(text.size()));
        return b;
    }
    const icu::UnicodeString u = toIcu(text);
    it->setText(u);
    for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next())
        b.push_back(p);
    if (b.empty() || b.back() != text.size())
        b.push_back(int(text.size()));
    return b;
}

UChar32 firstCodePoint(const QString& text, int from, int to)
{
    UChar32 c = 0;
    int i = from;
    U16_NEXT(reinterpret_cast<const UChar*>(text.utf16()), i, to, c);
    return c;
}

QString joinParts(const QStringList& parts)
{
    return parts.join(QStringLiteral(". "));
}

} // namespace

int SemanticText::characterCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    return int(boundaries(text).size()) - 1;
}

QString SemanticText::leftCharacters(const QString& text, int count)
{
    if (count <= 0)
        return {};
    // Never more characters than UTF-16 units: short texts need no breaking.
    if (text.size() <= count)
        return text;
    const std::vector<int> b = boundaries(text);
    if (int(b.size()) - 1 <= count)
        return text;
    // b[count] is where the first dropped character starts. For "e", a combining accent and "x", b
    // is {0, 2, 3}: one character keeps two units and the accent stays on its letter.
    return text.left(b[size_t(count)]);
}

// Walks the stem character by character: "myFile_v2.txt" gives "my File v2". A capital is split
// off only directly after a lower-case letter, so "HTMLPage" and "v2Beta" stay whole.
QString SemanticText::words(const QString& name)
{
    QString stem = name;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        stem = name.left(dot);
    if (stem.isEmpty())
        return {};

    QString out;
    out.reserve(stem.size() + 8);
    const std::vector<int> b = boundaries(stem);
    bool previousLower = false; // a space before the first character
    for (size_t k = 0; k + 1 < b.size(); ++k) {
        const int from = b[k], to = b[k + 1];
        if (to - from == 1) {
            const QChar ch = stem[from];
            if (ch == u'_' || ch == u'-' || ch == u'.' || ch == u'+') {
                out += u' ';
                previousLower = false;
                continue;
            }
        }
        const UChar32 c = firstCodePoint(stem, from, to);
        if (u_isUUppercase(c) && previousLower)
            out += u' ';
        out += QStringView(stem).mid(from, to - from);
        previousLower = u_isULowercase(c);
    }
    return out;
}

QString SemanticText::compose(const QString& name, const QString& path, const QString& kind, const QString& meta,
                              const std::optional<QString>& content)
{
    QStringList parts;
    parts << words(name);
    QStringList folders = path.split(u'/', Qt::SkipEmptyParts);
    // The last component is the item itself, already covered by its name. For "/a/b/c/d/f.txt"
    // four folders remain and the loop starts at 4 - 3 = 1, giving "b, c, d".
    if (!folders.isEmpty())
        folders.removeLast();
    if (!folders.isEmpty()) {
        QStringList named;
        for (qsizetype i = std::max<qsizetype>(0, folders.size() - 3); i < folders.size(); ++i)
            named << words(folders[i]);
        parts << named.join(QStringLiteral(", "));
    }
    parts << kind;
    const QString trimmedMeta = meta.trimmed();
    if (!trimmedMeta.isEmpty())
        parts << leftCharacters(trimmedMeta, 240);
    if (content && !content->isEmpty())
        parts << leftCharacters(*content, 300);
    // The parts can pass 700 together; the cut falls at the end, so content is shortened before
    // name or folders.
    return leftCharacters(joinParts(parts), 700);
}

bool SemanticText::isMeaningful(const QString& text)
{
    int letters = 0;
    const auto* s = reinterpret_cast<const UChar*>(text.utf16());
    const int n = int(text.size());
    for (int i = 0; i < n;) {
        UChar32 c = 0;
        U16_NEXT(s, i, n, c);
        // Digits and punctuation do not count: "2024-01" fails, while "abc1d" reaches 4 at its
        // last letter.
        if (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) {
            if (++letters >= 4)
                return true;
        }
    }
    return false;
}

QList<SemanticChunker::Passage> SemanticChunker::chunks(const QString& text, int size, int maxChunks)
{
    QList<Passage> kept;
    if (size < 1 || maxChunks < 1 || text.size() <= size)
        return kept;
    const std::vector<int> b = boundaries(text);
    const int n = int(b.size()) - 1;
    if (n <= size)
        return kept;

    auto isCharacter = [&](int k, auto predicate) {
        const int from = b[size_t(k)], to = b[size_t(k) + 1];
        return predicate(QStringView(text).mid(from, to - from));
    };
    auto isSentenceEnd = [](QStringView c) {
        return c == u"." || c == u"!" || c == u"?" || c == u"\n" || c == u"\r\n";
    };
    auto isSpace = [](QStringView c) { return c == u" "; };

    int start = 0;
    int offset = 0;
    while (start < n && kept.size() < maxChunks) {
        const int end = std::min(n, start + size);
        int cut = end;
        if (end < n) {
            // With size 900 the first full window is searched backwards from character 899 to 720.
            // A space is tried only when no sentence end was found there; with neither, the cut
            // stays at 900, possibly inside a word.
            const int windowStart = std::max(start, end - size / 5);
            int found = -1;
            for (int k = end - 1; k >= windowStart && found < 0; --k) {
                if (isCharacter(k, isSentenceEnd))
                    found = k + 1;
            }
            for (int k = end - 1; k >= windowStart && found < 0; --k) {
                if (isCharacter(k, isSpace))
                    found = k + 1;
            }
            if (found > start)
                cut = found;
        }
        const QString piece = text.mid(b[size_t(start)], b[size_t(cut)] - b[size_t(start)]).trimmed();
        // A rejected piece uses up none of maxChunks, yet offset still moves over it. The offset
        // counts untrimmed characters, so a piece that began with a space has that space's
        // position.
        if (SemanticText::isMeaningful(piece))
            kept.append(Passage{offset, piece});
        offset += cut - start;
        start = cut;
    }
    return kept;
}

} // namespace qm

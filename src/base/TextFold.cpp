/*
 * Folds text through ICU, with a short cut for pure ASCII, which has no marks to drop and needs
 * only plain lower-casing. fold() folds case first and passes the result to dropMarks(), which
 * stripDiacritics() uses alone; foldCase() only recomposes. Where normalising fails, the text of
 * the step before is returned instead.
 */
#include "TextFold.h"

#include "IcuString.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace qm::TextFold {
namespace {

// ICU owns this shared instance, so it must not be deleted; the static keeps the pointer from the
// first call.
const icu::Normalizer2* nfd()
{
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
    return n;
}

const icu::Normalizer2* nfc()
{
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    return n;
}

// "É" decomposes to "E" and U+0301; the mark is dropped and "E" stays. Spacing marks are kept, and
// the closing NFC joins what was split without losing a mark, such as Hangul syllables.
icu::UnicodeString dropMarks(const icu::UnicodeString& s)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString decomposed = nfd()->normalize(s, status);
    if (U_FAILURE(status))
        return s;
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK)
            kept.append(c);
        // Two units above U+FFFF, so a surrogate pair is read as one character.
        i += U16_LENGTH(c);
    }
    status = U_ZERO_ERROR;
    icu::UnicodeString composed = nfc()->normalize(kept, status);
    return U_FAILURE(status) ? kept : composed;
}

} // namespace

QString foldCase(const QString& text)
{
    if (isAscii(text))
        return text.toLower();
    icu::UnicodeString s = toIcu(text);
    s.foldCase(U_FOLD_CASE_DEFAULT);
    // Composed, so a name stored decomposed compares equal to the same name
    // typed composed; canonical only, like fold().
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString composed = nfc()->normalize(s, status);
    return fromIcu(U_FAILURE(status) ? s : composed);
}

QString stripDiacritics(const QString& text)
{
    if (isAscii(text))
        return text;
    return fromIcu(dropMarks(toIcu(text)));
}

QString fold(const QString& text)
{
    if (isAscii(text))
        return text.toLower();
    icu::UnicodeString s = toIcu(text);
    s.foldCase(U_FOLD_CASE_DEFAULT);
    return fromIcu(dropMarks(s));
}

bool isAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool isPrintableAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

} // namespace qm::TextFold

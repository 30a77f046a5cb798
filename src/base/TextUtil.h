#pragma once
// Counting and cutting text the way a reader sees it. A "character" in the
// system's texts is a user-perceived character (an extended grapheme
// cluster), so an accent or an emoji sequence is never cut in half.
#include <QString>

namespace qm::TextUtil {

// The first `count` user-perceived characters of `text`.
QString prefixCharacters(const QString& text, int count);

// The number of user-perceived characters in `text`.
int characterCount(const QString& text);

// Full lower-case mapping without a language's special rules, so the result
// is the same whatever the user's locale (no Turkish dotless i).
QString lowerCased(const QString& text);

// Appends one Unicode scalar value as UTF-16: a surrogate pair above U+FFFF.
void appendScalar(QString& s, char32_t c);

// UTF-8 read back as it was written. QString::fromUtf8 takes leading bytes
// EF BB BF for a byte order mark and drops them; here they stay the
// character U+FEFF, which a file name may begin with.
QString fromStoredUtf8(const char* bytes, qsizetype size);

} // namespace qm::TextUtil

namespace qm {

// Code-point order of two texts. QString's own operator< compares UTF-16
// units, which puts characters beyond U+FFFF before U+E000..U+FFFF.
bool codePointLess(const QString& a, const QString& b);

} // namespace qm

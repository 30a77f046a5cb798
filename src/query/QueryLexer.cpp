/*
 * Cuts the scalars into lexemes in one pass from left to right. The main loop emits symbol
 * operators itself and hands everything else to the word reader, which moves the shared index past
 * what it used. A parenthesised field value is lexed by a nested lexer over part of the same view,
 * with its base shifted so that positions stay absolute. The words AND, OR and NOT are first read
 * like other words and turned into operators at the end.
 */
#include "QueryLexer.h"

#include "TextTerm.h"
#include "TextUtil.h"

#include <unicode/uchar.h>

namespace qm::QueryParser {

namespace {

bool isSpace(char32_t c)
{
    // The White_Space property is the set of space separators, line and
    // paragraph separators, U+0009..U+000D and U+0085.
    return u_isUWhiteSpace(UChar32(c));
}

// Covers letters of every script, so a field name need not be Latin.
bool isLetter(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC);
}

bool isAsciiDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

Lexeme symbol(Lexeme::Kind kind, int start, int end)
{
    Lexeme l;
    l.kind = kind;
    l.start = start;
    l.end = end;
    return l;
}

} // namespace

// Joins surrogate pairs so that one index step is one character code: an emoji followed by "a" is
// three QString units but two scalars. Lexeme positions count these scalars and must not be used
// as QString indexes.
std::u32string toScalars(const QString& text)
{
    std::u32string out;
    out.reserve(size_t(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out.push_back(QChar::surrogateToUcs4(c, text.at(i + 1).unicode()));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            // The replacement keeps one scalar for the lone unit, so later offsets still line up.
            out.push_back(U'\uFFFD');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

QString fromScalars(std::u32string_view scalars)
{
    QString out;
    out.reserve(qsizetype(scalars.size()));
    for (char32_t c : scalars)
        TextUtil::appendScalar(out, c);
    return out;
}

Lexer::Lexer(std::u32string_view scalars, bool raw, int base) : Lexer(scalars, raw, base, 0) {}

Lexer::Lexer(std::u32string_view scalars, bool raw, int base, int nesting)
    : s_(scalars), raw_(raw), base_(base), nesting_(nesting)
{
}

QString Lexer::slice(size_t from, size_t to) const
{
    return fromScalars(s_.substr(from, to - from));
}

std::vector<Lexeme> Lexer::run() const
{
    std::vector<Lexeme> out;
    const size_t n = s_.size();
    size_t i = 0;
    while (i < n) {
        const char32_t c = s_[i];
        if (isSpace(c)) {
            ++i;
            continue;
        }
        // In raw mode these symbols fall through to the word reader and stay part of the pattern.
        if (!raw_) {
            const int p = base_ + int(i);
            // "&&" is an operator only where a lexeme starts. The word reader does not stop at
            // "&", so "a&&b" is one word, whereas "a|b" gives three lexemes.
            if (c == U'&' && i + 1 < n && s_[i + 1] == U'&') {
                out.push_back(symbol(Lexeme::Kind::and_, p, p + 2));
                i += 2;
                continue;
            }
            if (c == U'(') {
                out.push_back(symbol(Lexeme::Kind::lparen, p, p + 1));
                ++i;
                continue;
            }
            if (c == U')') {
                out.push_back(symbol(Lexeme::Kind::rparen, p, p + 1));
                ++i;
                continue;
            }
            if (c == U'|') {
                const size_t len = (i + 1 < n && s_[i + 1] == U'|') ? 2 : 1;
                out.push_back(symbol(Lexeme::Kind::or_, p, p + int(len)));
                i += len;
                continue;
            }
        }
        const size_t before = i;
        out.push_back(word(i));
        if (i == before) // cannot happen by the rules above; never loop on it
            ++i;
    }
    return out;
}

// Expects the index on the opening quote and leaves it after the closing one, or at the end of the
// text. Only an escaped quote or backslash loses its backslash; in other pairs, such as \n, both
// characters are kept.
QString Lexer::readQuoted(size_t& i) const
{
    const size_t n = s_.size();
    QString text;
    ++i; // the opening quote
    while (i < n) {
        const char32_t c = s_[i];
        if (c == U'\\' && i + 1 < n && (s_[i + 1] == U'\\' || s_[i + 1] == U'"')) {
            TextUtil::appendScalar(text, s_[i + 1]);
            i += 2;
            continue;
        }
        ++i;
        if (c == U'"')
            break;
        TextUtil::appendScalar(text, c);
    }
    return text;
}

// Reads an optional sign, then a phrase, a plain word or a field with its value. The index is
// moved past the lexeme, which is how the main loop advances.
Lexeme Lexer::word(size_t& i) const
{
    const size_t n = s_.size();
    const size_t a = i;
    Lexeme lex;
    lex.start = base_ + int(a);

    // Must come last on each path: it takes the end from the current index and moves the lexeme
    // out. The raw text starts at the sign, so it includes sign and quotes.
    auto finish = [&](Lexeme& l) -> Lexeme {
        l.end = base_ + int(i);
        l.rawText = slice(a, i);
        return std::move(l);
    };

    // A sign belongs to the word only when something follows it directly.
    if ((s_[a] == U'-' || s_[a] == U'!') && a + 1 < n && !isSpace(s_[a + 1])) {
        // For "-(" only the sign is consumed, and the main loop then reads the parenthesis as a
        // lexeme of its own.
        if (!raw_ && s_[a + 1] == U'(') {
            i = a + 1;
            return symbol(Lexeme::Kind::not_, base_ + int(a), base_ + int(a) + 1);
        }
        lex.negated = true;
        i = a + 1;
    } else if (s_[a] == U'+' && a + 1 < n && !isSpace(s_[a + 1]) && s_[a + 1] != U'(') {
        // A leading "+" is skipped and leaves no flag; it remains visible in the raw text alone.
        i = a + 1;
    }

    // A quote opens a phrase only here or right after a field's colon; inside a word it is an
    // ordinary character.
    if (i < n && s_[i] == U'"') {
        lex.value = readQuoted(i);
        lex.quoted = true;
        return finish(lex);
    }

    bool consumed = false;
    // Stays true while the word so far is only letters and ASCII digits, the condition for a colon
    // to end a field name.
    bool nameLike = true;
    while (i < n) {
        const char32_t c = s_[i];
        if (isSpace(c))
            break;
        if (!raw_ && (c == U'(' || c == U')' || c == U'|'))
            break;
        if (!raw_ && c == U'\\' && i + 1 < n && !isSpace(s_[i + 1])) {
            const char32_t e = s_[i + 1];
            // Escaped wildcards become special marker characters, so later code can tell a literal
            // star from a wildcard.
            TextUtil::appendScalar(lex.value, e == U'*' ? char32_t(TextTerm::escapedStar)
                                        : e == U'?' ? char32_t(TextTerm::escapedQuestion)
                                                    : e);
            consumed = true;
            // An escape rules out a field name, so size\:5 is the plain word "size:5".
            nameLike = false;
            i += 2;
            continue;
        }
        // Only the first colon separates: "a:b:c" is field "a" with value "b:c".
        if (c == U':' && consumed && nameLike && !lex.field && !lex.value.isEmpty()) {
            lex.field = lex.value.toLower();
            lex.value.clear();
            ++i;
            if (i < n && s_[i] == U'"') {
                lex.value = readQuoted(i);
                lex.quoted = true;
                return finish(lex);
            }
            // A pattern runs to the next white space, so its parentheses, bars and backslashes
            // survive.
            if (*lex.field == QLatin1String("regex") || *lex.field == QLatin1String("re")) {
                const size_t from = i;
                while (i < n && !isSpace(s_[i]))
                    ++i;
                lex.value = slice(from, i);
                return finish(lex);
            }
            if (i == n)
                return finish(lex);
            if (!raw_ && s_[i] == U'(') {
                // The group ends at the ")" that balances its "("; quotes
                // hide parentheses, backslashes are not special here.
                const size_t open = i;
                int depth = 0;
                bool inQuote = false;
                // An unclosed group keeps this value and so takes the rest of the text.
                size_t close = n;
                for (size_t j = open; j < n; ++j) {
                    const char32_t g = s_[j];
                    if (g == U'"') {
                        inQuote = !inQuote;
                    } else if (!inQuote) {
                        if (g == U'(') {
                            ++depth;
                        } else if (g == U')' && --depth == 0) {
                            close = j;
                            break;
                        }
                    }
                }
                if (nesting_ < maxGroupNesting) {
                    // The new base is the offset just after "(": in "kind:(pdf)" the parenthesis
                    // is at 5, so "pdf" starts at 6.
                    const Lexer inner(s_.substr(open + 1, close - open - 1), false, base_ + int(open) + 1,
                                      nesting_ + 1);
                    lex.group = inner.run();
                } else {
                    // An empty list, not an absent one, still marks the value as a group.
                    lex.group = std::vector<Lexeme>{};
                }
                i = close < n ? close + 1 : n;
                return finish(lex);
            }
            consumed = true;
            continue;
        }
        TextUtil::appendScalar(lex.value, c);
        consumed = true;
        if (!isLetter(c) && !isAsciiDigit(c))
            nameLike = false;
        ++i;
    }

    // Only upper-case words without a sign or field become operators. Phrases have already
    // returned, so a quoted "AND" is searched as text.
    if (!lex.field && !lex.negated) {
        if (lex.value == QLatin1String("AND"))
            lex.kind = Lexeme::Kind::and_;
        else if (lex.value == QLatin1String("OR"))
            lex.kind = Lexeme::Kind::or_;
        else if (lex.value == QLatin1String("NOT"))
            lex.kind = Lexeme::Kind::not_;
    }
    return finish(lex);
}

} // namespace qm::QueryParser

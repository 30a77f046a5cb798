#include "ExclusionMatcher.h"

#include <fnmatch.h>
#include <wctype.h>

namespace qm {

namespace {

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool isAscii(const QString& s)
{
    for (const QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Whether comparing the subject's characters one by one with an ASCII
// pattern gives fnmatch's answer: true unless a non-ASCII letter folds onto
// an ASCII one (the Kelvin sign folds to 'k'). A non-ASCII character that
// stays non-ASCII can never equal a pattern character, in either form.
bool comparesAsAscii(const QString& s)
{
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && !QChar::isSurrogate(u) && towlower(wint_t(u)) < 0x80)
            return false;
    }
    return true;
}

// fnmatch folds case with the locale's towlower; under most locales that is
// the plain ASCII rule for ASCII letters, but not under all (Turkish folds
// 'I' to a dotless i). The fast path is only taken where it is the same.
bool localeFoldsAsciiAsUsual()
{
    for (wint_t c = 0; c < 0x80; ++c)
        if (towlower(c) != wint_t(asciiLower(char(c))))
            return false;
    return true;
}

} // namespace

ExclusionMatcher::ExclusionMatcher(const QStringList& patterns, bool excludeNodeModules)
    : asciiFoldUsual_(localeFoldsAsciiAsUsual())
{
    QStringList all;
    if (excludeNodeModules)
        all << QStringLiteral("node_modules");
    all << patterns;
    for (const QString& text : all) {
        if (text.isEmpty())
            continue;
        Pattern p;
        p.utf8 = text.toUtf8();
        p.onPath = text.contains(QLatin1Char('/'));
        const bool ascii = isAscii(text);
        const auto metaCount = [](const QByteArray& b) {
            int n = 0;
            for (const char c : b)
                if (c == '*' || c == '?' || c == '[' || c == '\\')
                    ++n;
            return n;
        };
        const QByteArray& b = p.utf8;
        if (ascii) {
            const int metas = metaCount(b);
            if (metas == 0) {
                p.shape = Shape::literal;
                p.fixed = b;
            } else if (metas == 1 && b.size() > 1 && b.endsWith('*')) {
                p.shape = Shape::prefix;
                p.fixed = b.left(b.size() - 1);
            } else if (metas == 1 && b.size() > 1 && b.startsWith('*')) {
                p.shape = Shape::suffix;
                p.fixed = b.mid(1);
            }
            for (char& c : p.fixed)
                c = asciiLower(c);
        }
        patterns_.append(p);
    }
}

bool ExclusionMatcher::fastMatch(const Pattern& p, const QString& subject)
{
    const qsizetype n = p.fixed.size();
    const qsizetype len = subject.size();
    qsizetype from = 0;
    switch (p.shape) {
    case Shape::literal:
        if (len != n)
            return false;
        break;
    case Shape::prefix:
        if (len < n)
            return false;
        break;
    case Shape::suffix:
        if (len < n)
            return false;
        from = len - n;
        break;
    case Shape::general:
        return false;
    }
    const QChar* s = subject.constData() + from;
    const char* f = p.fixed.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i].unicode();
        if (u >= 0x80 || asciiLower(char(u)) != f[i])
            return false;
    }
    return true;
}

bool ExclusionMatcher::matches(const QString& name, const QString& relativePath) const
{
    if (patterns_.isEmpty())
        return false;
    // fnmatch works on the bytes of the current locale's encoding; names and
    // paths are UTF-8 here, and case folding of non-ASCII letters needs a
    // UTF-8 LC_CTYPE.
    int nameAscii = -1;
    int pathAscii = -1;
    QByteArray nameBytes;
    QByteArray pathBytes;
    for (const Pattern& p : patterns_) {
        const QString& subject = p.onPath ? relativePath : name;
        int& ascii = p.onPath ? pathAscii : nameAscii;
        if (p.shape != Shape::general && asciiFoldUsual_) {
            if (ascii < 0)
                ascii = comparesAsAscii(subject) ? 1 : 0;
            if (ascii == 1) {
                if (fastMatch(p, subject))
                    return true;
                continue;
            }
        }
        QByteArray& bytes = p.onPath ? pathBytes : nameBytes;
        if (bytes.isNull())
            bytes = subject.toUtf8();
        if (fnmatch(p.utf8.constData(), bytes.constData(), FNM_CASEFOLD) == 0)
            return true;
    }
    return false;
}

} // namespace qm

#pragma once
// The exclusion patterns of a scan, prepared once so that testing an entry
// costs no allocation. Answers are exactly those of fnmatch(3) with case
// folding, which the patterns have always meant: a pattern with a slash is
// matched against the path relative to the scan's root, any other against
// the entry's name.
//
// Most patterns are a plain ASCII name (".DS_Store"), a name with a trailing
// star (".Trash-*") or a star and an extension ("*.tmp"). For those the
// answer is a case-insensitive comparison of the fixed part, character by
// character; everything else (brackets, escapes, a non-ASCII pattern, a name
// with a letter that folds onto ASCII, a locale whose case rules for ASCII
// letters are not the usual ones) goes to fnmatch.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qm {

class ExclusionMatcher {
public:
    ExclusionMatcher() = default;
    ExclusionMatcher(const QStringList& patterns, bool excludeNodeModules);

    bool matches(const QString& name, const QString& relativePath) const;

private:
    enum class Shape { literal, prefix, suffix, general };
    struct Pattern {
        QByteArray utf8;   // what fnmatch is given
        QByteArray fixed;  // the literal part for the fast shapes, ASCII
        Shape shape = Shape::general;
        bool onPath = false;
    };
    static bool fastMatch(const Pattern& p, const QString& subject);

    QList<Pattern> patterns_;
    bool asciiFoldUsual_ = true;
};

} // namespace qm

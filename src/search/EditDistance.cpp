/*
 * Measures how many edits separate two words. CharacterKeys::keys() turns each text into a list of
 * numbers, and osa() compares two such lists row by row, giving up once a whole row exceeds the
 * cap. Both words of a comparison must come from the same CharacterKeys object, since the numbers
 * of longer characters depend on the order in which it met them.
 */
#include "EditDistance.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdlib>

namespace qm {

int EditDistance::osa(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int max)
{
    const int m = int(a.size());
    const int n = int(b.size());
    if (std::abs(m - n) > max)
        return max + 1;
    if (m == 0)
        return n;
    if (n == 0)
        return m;
    std::vector<int> beforePrevious(size_t(n) + 1, 0);
    std::vector<int> previous(size_t(n) + 1);
    std::vector<int> current(size_t(n) + 1, 0);
    for (int j = 0; j <= n; ++j)
        previous[size_t(j)] = j;
    for (int i = 1; i <= m; ++i) {
        current[0] = i;
        int rowMin = i;
        for (int j = 1; j <= n; ++j) {
            const int cost = a[size_t(i - 1)] == b[size_t(j - 1)] ? 0 : 1;
            int value = std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1,
                                  previous[size_t(j - 1)] + cost});
            // A swap reaches back two rows. For "ab" against "ba" the three plain edits all give 2
            // in the last cell, while the swap gives 0 + 1 = 1.
            if (i > 1 && j > 1 && a[size_t(i - 1)] == b[size_t(j - 2)] && a[size_t(i - 2)] == b[size_t(j - 1)])
                value = std::min(value, beforePrevious[size_t(j - 2)] + 1);
            current[size_t(j)] = value;
            rowMin = std::min(rowMin, value);
        }
        // A row's minimum is at most one above that of the row before, so here the earlier row
        // holds nothing below `max`, and even a swap from it ends above the cap.
        if (rowMin > max)
            return max + 1;
        // Rotates the three rows without allocating; `current` gets the oldest one, which the next
        // round overwrites.
        std::swap(beforePrevious, previous);
        std::swap(previous, current);
    }
    return previous[size_t(n)];
}

std::vector<uint32_t> CharacterKeys::keys(const QString& text)
{
    std::vector<uint32_t> out;
    out.reserve(size_t(text.size()));
    // Vocabulary terms are nearly always ASCII letters and digits, where
    // every unit is one character; only other text pays for the segmenter.
    bool ascii = true;
    for (QChar c : text) {
        // A carriage return takes the slow way because CR and LF together form one grapheme.
        if (c.unicode() >= 0x80 || c == QLatin1Char('\r')) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        for (QChar c : text)
            out.push_back(c.unicode());
        return out;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary()) {
        const QString cluster = text.mid(start, end - start).normalized(QString::NormalizationForm_C);
        start = end;
        const auto units = cluster.toUcs4();
        if (units.size() == 1) {
            out.push_back(units.front());
            continue;
        }
        auto it = clusters_.constFind(cluster);
        // Entries are never removed, so the table's size is always an unused number; the first is
        // 0x110000, just past the last code point.
        if (it == clusters_.constEnd())
            it = clusters_.insert(cluster, 0x110000u + uint32_t(clusters_.size()));
        out.push_back(it.value());
    }
    return out;
}

} // namespace qm

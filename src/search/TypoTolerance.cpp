// Typo tolerance: misspelt words get the vocabulary terms of the full-text
// index that lie within one or two edits. Nothing is cached; the vocabulary
// is read afresh for every search, so a term a scan just added counts at once.
#include "CatalogSearch.h"

#include "EditDistance.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace qm {

namespace {

constexpr int kShortestExpanded = 4;    // words of 3 characters or fewer stay as typed
constexpr int kLongWord = 8;            // from here on two edits are allowed
constexpr int kWindow = 2;
constexpr int kMostAlternatives = 30;

} // namespace

CatalogSearch::Expansions CatalogSearch::fuzzyExpansionsOn(SQLiteConnection& c, const QStringList& words)
{
    Expansions out;
    if (words.isEmpty())
        return out;

    CharacterKeys keys;
    struct Word {
        QString text;
        std::vector<uint32_t> chars;
        int cap = 1;
        std::vector<std::pair<QString, int64_t>> candidates;
    };
    std::vector<Word> list;
    int shortest = INT_MAX;
    int longest = 0;
    for (const QString& w : words) {
        Word word{w, keys.keys(w), 1, {}};
        const int len = int(word.chars.size());
        word.cap = len < kLongWord ? 1 : 2;
        shortest = std::min(shortest, len);
        longest = std::max(longest, len);
        list.push_back(std::move(word));
    }
    const int low = std::max(1, shortest - kWindow);
    const int high = longest + kWindow;

    auto st = c.prepare(QStringLiteral("SELECT term, doc FROM items_vocab WHERE length(term) BETWEEN ? AND ?"), false);
    st->bind({int64_t(low), int64_t(high)});
    detail::StatementGuard guard(*st);
    // Any end of the scan, an interrupt or an error included, simply ends it
    // with what was found so far.
    while (detail::isRow(st->step())) {
        const QString term = st->text(0);
        const int64_t count = st->int64(1);
        std::vector<uint32_t> chars;
        bool split = false;
        for (Word& w : list) {
            const int len = int(w.chars.size());
            if (len < kShortestExpanded)
                continue;
            if (!split) {
                chars = keys.keys(term);
                split = true;
            }
            if (std::abs(len - int(chars.size())) > w.cap)
                continue;
            const int d = EditDistance::osa(w.chars, chars, w.cap);
            if (d >= 1 && d <= w.cap)
                w.candidates.emplace_back(term, count);
        }
    }

    for (Word& w : list) {
        if (w.candidates.empty())
            continue;
        std::stable_sort(w.candidates.begin(), w.candidates.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        QStringList terms;
        for (size_t k = 0; k < w.candidates.size() && k < size_t(kMostAlternatives); ++k)
            terms.append(w.candidates[k].first);
        out.insert(w.text, terms);
    }
    return out;
}

} // namespace qm

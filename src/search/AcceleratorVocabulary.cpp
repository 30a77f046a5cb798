// The vocabulary handed to typo tolerance: terms by length, and those within reach of a word.
#include "AcceleratorIndex.h"
#include "AcceleratorIndexParts.h"

namespace qm {

// ---- Vocabulary ----

namespace {

size_t codePoints(std::string_view t)
{
    size_t n = 0;
    for (const char c : t)
        n += (uint8_t(c) & 0xC0) != 0x80;
    return n;
}

} // namespace

void AcceleratorIndex::vocabulary(size_t low, size_t high, const std::function<bool(std::string_view)>& wanted,
                                  const std::function<void(std::string_view, int64_t)>& found) const
{
    offerTerms(nullptr, low, high, wanted, found);
}

void AcceleratorIndex::offerTerms(const std::vector<uint32_t>* baseTerms, size_t low, size_t high,
                                  const std::function<bool(std::string_view)>& wanted,
                                  const std::function<void(std::string_view, int64_t)>& found) const
{
    const size_t nTerms = baseTerms ? baseTerms->size() : (termAt_.empty() ? 0 : termAt_.size() - 1);
    auto baseAt = [&](size_t k) { return baseTerms ? size_t((*baseTerms)[k]) : k; };
    size_t k = 0;
    auto o = overlay_.begin();
    // Base and overlay terms merged in byte order, each term once.
    while (k < nTerms || o != overlay_.end()) {
        const bool fromBase = k < nTerms && (o == overlay_.end() || termAt(baseAt(k)) <= std::string_view(o->first));
        const std::string_view term = fromBase ? termAt(baseAt(k)) : std::string_view(o->first);
        const bool alsoOverlay = fromBase && o != overlay_.end() && term == std::string_view(o->first);
        const size_t base = fromBase ? baseAt(k++) : SIZE_MAX;
        const auto over = (!fromBase || alsoOverlay) ? o++ : overlay_.end();
        const size_t length = codePoints(term);
        if (length < low || length > high || !wanted(term))
            continue;
        int64_t rows = 0;
        if (base != SIZE_MAX)
            postingsIn(base, 0, UINT32_MAX, [&](uint32_t, uint32_t) { ++rows; });
        if (over != overlay_.end())
            rows += int64_t(over->second.size());
        if (rows > 0)
            found(term, rows);
    }
}

void AcceleratorIndex::nearTerms(const std::vector<std::pair<std::string, int>>& words, size_t low, size_t high,
                                 const std::function<bool(std::string_view)>& wanted,
                                 const std::function<void(std::string_view, int64_t)>& found) const
{
    // The sorted base terms are walked as the tree of their prefixes, one
    // row of the edit distance's table per byte of a prefix for each word
    // (the word along the row), and a prefix whose rows all exceed their
    // word's reach is left with every term below it: a row's least value
    // never falls further down the table. Only ASCII terms are walked
    // (the words are ASCII, so a byte is a character of both); the few
    // others are all offered, as the overlay's terms are, to be compared
    // by character.
    struct Word {
        std::string_view text;
        int cap;
        std::vector<std::vector<int>> rows; // by prefix length
    };
    std::vector<Word> list;
    for (const auto& [text, cap] : words) {
        Word w{text, cap, std::vector<std::vector<int>>(high + 1, std::vector<int>(text.size() + 1, 0))};
        for (size_t j = 0; j <= text.size(); ++j)
            w.rows[0][j] = int(j);
        list.push_back(std::move(w));
    }
    const size_t nTerms = termAt_.empty() ? 0 : termAt_.size() - 1;
    std::vector<uint32_t> picked;
    std::string prefix;
    auto within = [&](size_t depth) {
        for (const Word& w : list)
            if (w.rows[depth][w.text.size()] <= w.cap)
                return true;
        return false;
    };
    std::function<void(size_t, size_t, size_t)> walk = [&](size_t lo, size_t hi, size_t depth) {
        // The term that is the prefix itself sorts first.
        if (lo < hi && termAt(lo).size() == depth) {
            if (depth > 0 && within(depth))
                picked.push_back(uint32_t(lo));
            ++lo;
        }
        if (depth >= high)
            return; // longer ASCII terms are out of the window
        while (lo < hi) {
            const uint8_t c = uint8_t(termAt(lo)[depth]);
            size_t a = lo, z = hi; // the first term past this byte
            while (a < z) {
                const size_t mid = a + (z - a) / 2;
                if (uint8_t(termAt(mid)[depth]) <= c)
                    a = mid + 1;
                else
                    z = mid;
            }
            const size_t next = a;
            if (c < 0x80) {
                bool alive = false;
                const size_t i = depth + 1;
                for (Word& w : list) {
                    const std::vector<int>& prev = w.rows[depth];
                    std::vector<int>& cur = w.rows[i];
                    cur[0] = int(i);
                    int least = cur[0];
                    for (size_t j = 1; j <= w.text.size(); ++j) {
                        const int cost = uint8_t(w.text[j - 1]) == c ? 0 : 1;
                        int v = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
                        if (i > 1 && j > 1 && uint8_t(w.text[j - 1]) == uint8_t(prefix[i - 2])
                            && uint8_t(w.text[j - 2]) == c)
                            v = std::min(v, w.rows[i - 2][j - 2] + 1);
                        cur[j] = v;
                        least = std::min(least, v);
                    }
                    alive = alive || least <= w.cap;
                }
                if (alive) {
                    prefix.push_back(char(c));
                    walk(lo, next, depth + 1);
                    prefix.pop_back();
                }
            }
            lo = next;
        }
    };
    walk(0, nTerms, 0);
    // In byte order with the other terms, as the whole vocabulary would be.
    picked.insert(picked.end(), wideTerms_.begin(), wideTerms_.end());
    std::sort(picked.begin(), picked.end());
    offerTerms(&picked, low, high, wanted, found);
}

} // namespace qm

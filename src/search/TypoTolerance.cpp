// Typo tolerance: misspelt words get the vocabulary terms of the full-text
// index that lie within one or two edits. Nothing is cached; the vocabulary
// is read afresh for every search, so a term a scan just added counts at once:
// from the accelerator's terms when it is ready (only the candidates' rows
// are counted, and ASCII words reach their candidates through the terms'
// shared prefixes), else from the full-text index's own vocabulary table.
#include "CatalogSearch.h"

#include "EditDistance.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace qm {

namespace {

constexpr int kShortestExpanded = 4;    // words of 3 characters or fewer stay as typed
constexpr int kLongWord = 8;            // from here on two edits are allowed
constexpr int kWindow = 2;
constexpr int kMostAlternatives = 30;

// The words to expand and the vocabulary terms found within reach of each,
// in the order the terms were offered.
class Candidates {
public:
    explicit Candidates(const QStringList& words)
    {
        for (const QString& w : words) {
            Word word{w, keys_.keys(w), 1, {}, {}, true};
            for (const QChar c : w)
                word.ascii = word.ascii && c.unicode() < 0x80;
            if (word.ascii)
                for (const QChar c : w)
                    word.bytes.push_back(c.unicode());
            const int len = int(word.chars.size());
            word.cap = len < kLongWord ? 1 : 2;
            shortest_ = std::min(shortest_, len);
            longest_ = std::max(longest_, len);
            list_.push_back(std::move(word));
        }
    }
    // Every word expanded, with its reach, when all are ASCII; else nothing.
    std::optional<std::vector<std::pair<std::string, int>>> asciiWords() const
    {
        std::vector<std::pair<std::string, int>> out;
        for (const Word& w : list_) {
            if (!w.ascii)
                return std::nullopt;
            if (int(w.chars.size()) >= kShortestExpanded)
                out.emplace_back(std::string(w.bytes.begin(), w.bytes.end()), w.cap);
        }
        return out;
    }
    int low() const { return std::max(1, shortest_ - kWindow); }
    int high() const { return longest_ + kWindow; }

    // Whether `term` (its UTF-8 bytes) is an alternative of any word; the
    // words it is one of are kept for found().
    bool wanted(std::string_view term)
    {
        matched_.clear();
        bool ascii = true;
        for (const char c : term)
            ascii = ascii && uint8_t(c) < 0x80;
        // ASCII against ASCII: every byte is a character of its own and
        // equal characters are equal bytes, so the bytes stand for the
        // characters without asking ICU.
        std::optional<std::vector<uint32_t>> bytes, chars;
        for (size_t k = 0; k < list_.size(); ++k) {
            Word& w = list_[k];
            const int len = int(w.chars.size());
            if (len < kShortestExpanded)
                continue;
            const bool byBytes = ascii && w.ascii;
            std::optional<std::vector<uint32_t>>& mine = byBytes ? bytes : chars;
            if (!mine)
                mine = byBytes ? std::vector<uint32_t>(term.begin(), term.end())
                               : keys_.keys(QString::fromUtf8(term.data(), qsizetype(term.size())));
            if (std::abs(len - int(mine->size())) > w.cap)
                continue;
            const int d = EditDistance::osa(byBytes ? w.bytes : w.chars, *mine, w.cap);
            if (d >= 1 && d <= w.cap)
                matched_.push_back(k);
        }
        return !matched_.empty();
    }

    void found(std::string_view term, int64_t count)
    {
        const QString text = QString::fromUtf8(term.data(), qsizetype(term.size()));
        for (size_t k : matched_)
            list_[k].candidates.emplace_back(text, count);
    }

    CatalogSearch::Expansions result()
    {
        CatalogSearch::Expansions out;
        for (Word& w : list_) {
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

private:
    struct Word {
        QString text;
        std::vector<uint32_t> chars;
        int cap = 1;
        std::vector<std::pair<QString, int64_t>> candidates;
        std::vector<uint32_t> bytes; // the characters, when all are ASCII
        bool ascii = true;
    };
    CharacterKeys keys_;
    std::vector<Word> list_;
    std::vector<size_t> matched_;
    int shortest_ = INT_MAX;
    int longest_ = 0;
};

} // namespace

CatalogSearch::Expansions CatalogSearch::fuzzyExpansionsOn(SQLiteConnection& c, const QStringList& words)
{
    if (words.isEmpty())
        return {};
    Candidates candidates(words);
    auto st = c.prepare(QStringLiteral("SELECT term, doc FROM items_vocab WHERE length(term) BETWEEN ? AND ?"), false);
    st->bind({int64_t(candidates.low()), int64_t(candidates.high())});
    detail::StatementGuard guard(*st);
    // Any end of the scan, an interrupt or an error included, simply ends it
    // with what was found so far.
    while (detail::isRow(st->step())) {
        const QByteArray term = st->blob(0);
        if (candidates.wanted(std::string_view(term.constData(), size_t(term.size()))))
            candidates.found(std::string_view(term.constData(), size_t(term.size())), st->int64(1));
    }
    return candidates.result();
}

std::optional<CatalogSearch::Expansions> CatalogSearch::fuzzyExpansionsIn(const SearchAccelerator& accelerator,
                                                                          const QStringList& words)
{
    if (words.isEmpty())
        return Expansions();
    Candidates candidates(words);
    // ASCII words find their terms by walking the terms' shared prefixes
    // instead of comparing every term of plausible length.
    const auto ascii = candidates.asciiWords();
    if (!accelerator.vocabulary(
            candidates.low(), candidates.high(), [&](std::string_view term) { return candidates.wanted(term); },
            [&](std::string_view term, int64_t rows) { candidates.found(term, rows); }, ascii ? &*ascii : nullptr))
        return std::nullopt;
    return candidates.result();
}

} // namespace qm

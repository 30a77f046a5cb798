#pragma once
// The in-memory copy of the catalog that the search accelerator answers
// from: for every item its id, removed flag, row length and folder depth,
// its name with ASCII letters lowered (the form SQLite's NOCASE and LIKE
// compare; for names holding anything outside printable ASCII also the
// folded form that cat_fold gives), and the full-text postings of every
// term as varint deltas with the term's column-weighted frequency.
//
// Ranking repeats SQLite's bm25 (fts5_aux.c of 3.40) step for step: idf
// from the number of full-text rows holding the phrase with its 1e-6 floor,
// the average row length from the index's own totals, k1 1.2 and b 0.75,
// the same operations in the same order, so the doubles come out equal and
// ties fall to the id as in the SQL.
//
// Names sit one after another in one buffer in id order, so a substring
// search is one byte scan over long runs of it, cut into document ranges
// for a few threads; a changed name goes to a side buffer. Each name also
// has the rank of its group of equal names in NOCASE order, so sorting by
// name compares integers; a changed name loses its rank and is compared by
// its bytes until the next build.
//
// Word queries with many postings are cut into document ranges too: long
// postings runs carry a skip point every 128 entries, so each thread
// decodes little more than its own range.
//
// Changes arrive as whole documents: a changed item's base postings are
// marked stale and its current terms go to a small overlay that queries
// merge in; the owner rebuilds when the overlay grows large. Items are kept
// in id order; ids only grow (the items table uses AUTOINCREMENT), so a new
// item is appended. Not thread-safe: the owner guards it (many readers or
// one writer).
//
// The items row's columns that filters read (folder flag, size, modified
// date, kind, extension, device) are held per item in arrays, the texts as
// codes into small tables, so a query's filters are a pass over arrays on
// the query's own threads instead of a statement per candidate.
//
// The build also works out, for every item, whether it has a copy on
// another device (the same fingerprint, or without one the same name and
// size, on another device and not removed, exactly as the query language's
// copy condition reads the items table), and keeps that as one flag per
// item. Any change after the build may give other items a copy or take it
// away, so from the first change on the flags are not trusted (queries
// asking for them are not answered) until the next build, or until whoever
// changed it has asked the catalog about every item the change may have
// turned (copyPartners(), setCopies()).
#include "AcceleratorTermTable.h"
#include "GrowingArray.h"
#include "IndexArray.h"
#include "ZeroedCounts.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm {

class FullTextTokenizer;

class AcceleratorIndex {
public:
    static constexpr int64_t countCap = 100001;
    // Weights of the full-text columns in the relevance order, in column
    // order: name, path, ext, kind, meta, tags.
    static constexpr int columnWeights[6] = {10, 2, 1, 1, 2, 3};
    // Queries touching fewer items (or postings bytes) than this run on
    // the calling thread alone; tests lower it to run the threaded paths
    // on small catalogs.
    static std::atomic<size_t> threadingFloor;

    // One item as the catalog holds it: its items row and its full-text row
    // (either may be missing), the full-text columns already cut into terms.
    struct Document {
        int64_t id = 0;
        bool hasItem = false;
        bool deleted = false;
        QString name;
        QString path;
        // The items row's columns that filters read.
        bool isDir = false;
        int64_t size = 0;
        std::optional<double> modified;
        std::string kind, ext, device;
        // What the copy condition compares beside the columns above: the
        // fingerprint, the name's exact bytes and the archive flag; `known`
        // only when the row's values have the types the condition assumes.
        struct CopyKey {
            bool known = false;
            bool inArchive = false;
            std::optional<std::string> hash;
            std::string name;
        } copy;
        bool hasText = false;
        // Distinct terms with their column-weighted frequency, sorted by term.
        std::vector<std::pair<std::string, uint32_t>> terms;
        uint32_t length = 0; // tokens in all columns
    };
    // Cuts the six full-text columns into the document's terms and length.
    static void tokenize(const FullTextTokenizer& tokenizer, const QByteArray (&columns)[6], Document& doc);

    // Documents in ascending id order, then finish().
    class Builder {
    public:
        Builder();
        ~Builder();
        void add(const Document& doc);
        std::unique_ptr<AcceleratorIndex> finish();

    private:
        // One item under one key of the copy condition: a fingerprint, or a
        // size and an exact name. A provider is a row that counts as the
        // copy of another; a candidate one that may have a copy. The size is
        // the item's own; the bytes are its name as the names' buffer holds
        // it when that is the name byte for byte, else in copyKeys_ after
        // their varint length (a fingerprint packed, see the .cpp).
        struct CopyEntry {
            uint64_t hash;   // of the whole key, the low bits kByName, kInNames and the roles
            uint32_t doc;
            uint32_t stored; // the key's number in keyAt_, unless kInNames
        };
        static constexpr uint8_t kProvider = 1, kCandidate = 2, kInNames = 4, kByName = 8;
        void addCopyEntries(const Document& doc, uint32_t ord);
        void addCopyEntry(uint64_t hash, uint8_t bits, std::string_view bytes, uint32_t doc);
        std::string_view copyKeyOf(const CopyEntry& e) const;
        bool sameCopyKey(const CopyEntry& a, const CopyEntry& b) const;
        bool copyKeyBefore(const CopyEntry& a, const CopyEntry& b) const;
        void markCopies();
        // The base postings from the documents' terms, term by term in byte
        // order.
        void writeTerms();
        template <class F>
        void forEachPosting(F&& f) const;
        std::unique_ptr<AcceleratorIndex> index_;
        AcceleratorTermTable terms_;
        // Every posting as it came, in document order: for each document
        // with terms, varints of its distance from the one before, of its
        // number of terms, and of each term's number and weight. Counted
        // through once for each run's length, then written run by run in
        // place, where runs growing each in its own buffer took several
        // times the postings' bytes.
        GrowingArray<char> postings_;
        uint32_t lastText_ = 0;
        GrowingArray<CopyEntry> copyEntries_;
        GrowingArray<uint64_t> keyAt_; // offsets into copyKeys_
        GrowingArray<char> copyKeys_;
        bool copiesKnown_ = true;
    };

    // ---- Changes ----
    // Replaces (or appends, for an id above every other) the document.
    // False when the id is new but not above every other: the index can
    // no longer keep id order and must be rebuilt.
    bool put(const Document& doc);
    void setDeleted(int64_t id, bool deleted);
    int64_t maxID() const { return ids_.empty() ? 0 : int64_t(ids_.back()); }
    size_t overlayDocuments() const { return overlayDocs_.size(); }
    size_t documents() const { return ids_.size(); }
    // The ids that cut the items into `parts` runs of about the same size:
    // parts + 1 bounds, run k holding the ids from bound k up to (not
    // including) bound k + 1; the first is below every id and the last
    // above (fewer runs for fewer items).
    std::vector<int64_t> idBounds(size_t parts) const;
    size_t terms() const { return termAt_.size(); }
    size_t memoryBytes() const;
    // Whether the copy flags are the catalog's (nothing changed since the
    // build, or the owner has set them again since).
    bool copiesKnown() const { return copiesKnown_; }

    // ---- Copy flags after changes (AcceleratorCopies.cpp) ----
    // The items that may share a copy key (a fingerprint, or a size and a
    // name) with one of `ids` as the index holds them now, or with one of
    // `docs` as given, with those themselves: never fewer than do, a few
    // more (keys are compared by their hashes), by ascending id. Nothing
    // when more than `most` besides those themselves.
    std::optional<std::vector<int64_t>> copyPartners(const std::vector<int64_t>& ids,
                                                     const std::vector<Document>& docs, size_t most) const;
    // Sets the flags of `ids`: those in `copied` (ascending) have a copy,
    // the others none. With `known`, the flags are the catalog's again.
    void setCopies(const std::vector<int64_t>& ids, const std::vector<int64_t>& copied, bool known);
    // The hashes of the two keys the copy condition compares a document by
    // (its fingerprint; its size with its exact name), 0 where the
    // condition never compares it by that key.
    static std::array<uint32_t, 2> copyKeysOf(const Document& d);
    // Whether the index holds `id` with that removed flag.
    bool removedIs(int64_t id, bool deleted) const;

    // ---- Queries ----
    enum class Order { relevanceWithTerm, relevance, nameAscending, nameDescending };

    struct Phrase {
        std::string token; // as the index holds it
        bool prefix = false;
    };
    struct Hits {
        std::vector<int64_t> ids; // the first `most` in order
        int64_t count = 0;        // every hit, up to countCap
        // The filter asked for the copy flags while they were not trusted:
        // nothing was looked at.
        bool unanswered = false;
    };
    // Conditions over the columns held per item, all of which an item must
    // meet; each compares as SQLite compares the column (a missing date
    // meets no range, texts compare byte for byte).
    struct ItemFilter {
        enum class Number { size, modified };
        enum class Op { less, lessEqual, greater, greaterEqual };
        struct Range {
            Number column;
            Op op;
            double value;
        };
        enum class Text { kind, ext, device };
        struct Set {
            Text column;
            bool negated = false; // NOT IN
            std::vector<std::string> values;
        };
        bool never = false;     // a condition no item meets
        bool filesOnly = false; // folders fail
        bool liveOnly = false;  // removed items fail
        // Items without / with a copy on another device fail.
        bool withCopy = false, withoutCopy = false;
        std::vector<Range> ranges;
        std::vector<Set> sets;
        // Words that also name devices, after another match: each met by
        // a full-text row holding a phrase of every group (as anyWords),
        // or by an item on one of the devices.
        struct WordsOrDevices {
            std::vector<std::vector<Phrase>> groups;
            std::vector<std::string> devices;
        };
        std::vector<WordsOrDevices> wordsOrDevices;
    };

    // The items whose full-text row holds every phrase. `rankTerm` is the
    // ranking word for the name bonus (relevanceWithTerm only).
    // Only items passing `filter` (when given) are hits.
    Hits words(const std::vector<Phrase>& phrases, bool skipRemoved, Order order, const QString& rankTerm,
               size_t most, const ItemFilter* filter = nullptr) const;
    // The items whose full-text row holds at least one phrase of every
    // group: an AND of ORs, as typo tolerance writes a word and its
    // alternatives. bm25 adds the phrases up in the order given (groups in
    // order, each group's phrases in order), as the expression lists them.
    using Groups = std::vector<std::vector<Phrase>>;
    Hits anyWords(const Groups& groups, bool skipRemoved, Order order, const QString& rankTerm, size_t most,
                  const ItemFilter* filter = nullptr) const;
    // The items of full-text rows matched elsewhere (the full-text index
    // itself, for phrases of several words, whose word positions the index
    // does not hold), ranked by bm25 from each row's weighted phrase
    // frequencies, the rows holding each phrase, and the row lengths and
    // totals the index holds. The rest is as anyWords: items only, the
    // removed flag, `filter`, the name bonus, the order and the capped
    // count. Nothing when a row is not one the index holds (it then holds
    // another state of the catalog than the one the rows came from).
    struct FullTextRows {
        std::vector<int64_t> ids;        // ascending
        size_t phrases = 0;              // frequencies per row (none for the name orders)
        std::vector<uint32_t> freqs;     // row after row, in the expression's phrase order
        std::vector<int64_t> phraseRows; // per phrase: the full-text rows holding it
    };
    // The full-text rows holding `p` (a word, or with `prefix` any word
    // starting so), as bm25's idf counts them.
    int64_t rowsHolding(const Phrase& p) const;
    std::optional<Hits> ranked(const FullTextRows& rows, bool skipRemoved, Order order, const QString& rankTerm,
                               size_t most, const ItemFilter* filter = nullptr) const;
    // The items whose name (or, with `folded`, the folded name) holds every
    // needle, compared with ASCII letters lowered; by name (ascending unless
    // `descending`), then id.
    // `test`, when given, is asked about every name that holds the needles
    // besides: with the range's slot (below SearchWorkers::most; one
    // thread at a time per slot), the item's ordinal, the name in the form
    // asked for (ASCII letters lowered), and whether it is printable ASCII
    // throughout. It answers the hit's tier (below kTiers; lower tiers come
    // first, each by name), or below 0 for no hit.
    // With `printableNeedles`, the needles rule out only names of printable
    // ASCII: every other name is handed to `test` whatever it holds.
    static constexpr int kTiers = 3;
    using NameTest = std::function<int(size_t slot, uint32_t doc, std::string_view name, bool printable)>;
    Hits names(const std::vector<std::string>& needles, bool folded, bool skipRemoved, bool descending,
               size_t most, const ItemFilter* filter = nullptr, const NameTest* test = nullptr,
               bool printableNeedles = false) const;

    // The items holding every group (as anyWords) or on one of `devices`,
    // as a word that also names a device compiles; by name, and with
    // `rankTerm` first the names equal to it, then those starting with it
    // (ASCII letters either case), then the rest; then id.
    Hits wordsOrDevices(const Groups& groups, const std::vector<std::string>& devices, bool skipRemoved,
                        const QString* rankTerm, bool descending, size_t most,
                        const ItemFilter* filter = nullptr) const;

    // The full-text vocabulary as the index holds it, in byte order: every
    // term of `low` to `high` code points that `wanted` asks for is handed
    // to `found` with the number of full-text rows holding it (terms no
    // row holds any more are left out). Only wanted terms are counted.
    void vocabulary(size_t low, size_t high, const std::function<bool(std::string_view term)>& wanted,
                    const std::function<void(std::string_view term, int64_t rows)>& found) const;

    // As vocabulary(), but for words of ASCII characters alone, each with
    // its reach in edits: the base terms are walked by their shared
    // prefixes, so only those within reach of a word, and the few terms
    // outside ASCII, are offered to `wanted`; the order stays byte order.
    void nearTerms(const std::vector<std::pair<std::string, int>>& words, size_t low, size_t high,
                   const std::function<bool(std::string_view term)>& wanted,
                   const std::function<void(std::string_view term, int64_t rows)>& found) const;

    // ASCII letters lowered, nothing else touched: what NOCASE and LIKE compare.
    static std::string lowerASCII(const QString& text);

private:
    friend class AcceleratorIndexFile;
    friend class AcceleratorIndexSegment;
    AcceleratorIndex() = default;

    enum Flag : uint8_t {
        hasItem = 1,
        hasText = 2,
        removed = 4,
        stale = 8,
        folded = 16,
        renamed = 32,
        folder = 64,
        copied = 128 // has a copy on another device (while copiesKnown_)
    };
    static constexpr uint32_t noRank = UINT32_MAX;

    struct Span {
        size_t first = 0, last = 0; // base terms [first, last)
        std::vector<std::pair<uint32_t, uint32_t>> overlay;
        uint64_t bytes = 0;
    };
    std::optional<uint32_t> ordinalOf(int64_t id) const;
    // Per item: 1 when its full-text row holds a phrase of every group or
    // it is on one of `devices`, else 0 (at most 255 groups).
    std::vector<uint8_t> holdersOrOnDevices(const Groups& groups, const std::vector<std::string>& devices) const;
    void setDocument(uint32_t doc, const Document& d, bool newSlot);
    // The overlay postings of `docs`, and their lists of terms.
    void removeOverlay(std::vector<uint32_t> docs);
    // overlayDocs_ from overlay_, for an overlay loaded without it.
    void listOverlayDocs();
    std::string_view termAt(size_t t) const;
    Span spanOf(const Phrase& p) const;
    void accumulate(const Span& span, uint32_t lo, uint32_t hi, ZeroedCounts& freq,
                    std::vector<uint32_t>& touched) const;
    template <class F>
    void postingsIn(size_t t, uint32_t lo, uint32_t hi, F&& f) const;
    void computeRanks();
    // vocabulary() over the given base terms (all when null) and the overlay's.
    void offerTerms(const std::vector<uint32_t>* baseTerms, size_t low, size_t high,
                    const std::function<bool(std::string_view)>& wanted,
                    const std::function<void(std::string_view, int64_t)>& found) const;
    bool nameBefore(uint32_t x, uint32_t y, bool descending) const;
    // The ranking word of the name bonus, ASCII letters lowered, and the
    // head signature that rules most names out without reading them.
    struct RankTerm {
        explicit RankTerm(const QString& word);
        std::string term;
        bool headTells = false;
        uint8_t head = 0;
    };
    // The relevance order's value of `doc` from its bm25, as the statement
    // computes it: less the name bonus of `term` when given, plus the
    // depth's share. Nothing when even the largest bonus would leave it
    // after `worst` (when given), so its name need not be read.
    std::optional<double> relevanceOf(uint32_t doc, double bm25, const RankTerm* term, const double* worst) const;
    struct Entry {
        std::string_view plain, fold; // fold is plain when the name needs no folding
        const char* end = nullptr;
    };
    static Entry readEntry(const char* p);
    size_t entryAt(uint32_t doc) const;
    std::string_view nameOf(uint32_t doc, bool folded) const;
    uint32_t lengthOf(uint32_t doc) const;
    uint32_t depthOf(uint32_t doc) const;
    // `filter` against the current tables: a test per item.
    class BoundFilter;
    // A hit with its relevance, and the order a query asks of such hits.
    struct ScoredHit {
        double score;
        uint32_t doc;
    };
    class HitOrder;
    // A filter asking for the copy flags while they are not trusted.
    bool unanswerable(const ItemFilter* filter) const;
    static Hits unanswered();
    uint32_t codeFor(int table, const std::string& text);
    void pushColumns();

    // Per item, by ordinal (position in id order).
    IndexArray<uint32_t> ids_;
    IndexArray<uint16_t> length_;
    IndexArray<uint8_t> depth_;
    IndexArray<uint8_t> flags_;
    // One entry per item in id order: varint (length << 1 | has a folded
    // form), the ASCII-lowered name, then the folded form's varint length
    // and bytes when it has one. A renamed item's entry here is stale; its
    // current one is in movedNames_ at movedName_. nameAnchor_ holds the
    // offset of every kAnchorEvery-th item's entry.
    static constexpr uint32_t kAnchorEvery = 4;
    IndexArray<char> names_;
    IndexArray<uint32_t> nameAnchor_;
    std::string movedNames_;
    std::unordered_map<uint32_t, uint32_t> movedName_;
    IndexArray<uint32_t> rank_; // group of equal names in NOCASE order, or noRank
    // A byte of each name's first three bytes, so the ranking's name bonus
    // reads the name of only the few items that may start with the term.
    IndexArray<uint8_t> nameHead_;
    // The filter columns: size, modified date (NaN when there is none) and
    // codes into codeText_ of kind, extension and device.
    IndexArray<int64_t> size_;
    IndexArray<double> modified_;
    IndexArray<uint32_t> code_[3];
    std::vector<std::string> codeText_[3];
    std::unordered_map<std::string, uint32_t> codes_[3];
    // Per item, a hash of each key the copy condition compares it by (its
    // fingerprint; its size and exact name), 0 for none: what a changes
    // file's writer looks up to find the items whose copy flag a change may
    // turn, and what the application looks up after a write (copyPartners()).
    // Set at the build and kept in the file.
    IndexArray<uint32_t> copyKey_[2];
    // Per item, the number of distinct terms of its full-text row (0xFFFF
    // for that many or more): with the row's length and each term's weight
    // it tells the same writer whether a changed row's text is the one the
    // base postings hold.
    IndexArray<uint16_t> termCount_;
    // Lengths and depths too large for their columns above.
    std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> wide_;
    // Sizes and modified dates that a changes file put in over the arrays
    // of an index file (AcceleratorIndexSegment::apply), kept here rather
    // than written into them: a rescan changes the dates of items all over
    // the catalog, and every page of the file written to would be copied.
    // A bit per item says which items have theirs here.
    struct Numbers {
        int64_t size;
        double modified;
    };
    std::unordered_map<uint32_t, Numbers> changedNumbers_;
    std::vector<uint64_t> numbersChanged_; // by ordinal; empty when none
    bool numbersChanged(uint32_t doc) const
    {
        return doc / 64 < numbersChanged_.size() && ((numbersChanged_[doc / 64] >> (doc % 64)) & 1);
    }
    int64_t sizeOf(uint32_t doc) const { return numbersChanged(doc) ? changedNumbers_.at(doc).size : size_[doc]; }
    double modifiedOf(uint32_t doc) const
    {
        return numbersChanged(doc) ? changedNumbers_.at(doc).modified : modified_[doc];
    }
    // Sets the numbers of `doc`, an item the arrays hold, beside them.
    void changeNumbers(uint32_t doc, int64_t size, double modified);
    void forgetChangedNumbers(uint32_t doc);

    // Base postings: terms in byte order, each a run of (doc delta, weighted
    // frequency) varints in postings_.
    IndexArray<char> termBytes_;
    IndexArray<uint32_t> termAt_; // offsets into termBytes_, one extra at the end
    IndexArray<uint64_t> postAt_; // offsets into postings_, one extra at the end
    // The base terms holding a byte outside ASCII, in term order.
    IndexArray<uint32_t> wideTerms_;
    IndexArray<char> postings_;
    // Skip points of the longer runs: (offset from the run's start, the
    // document before the entry there).
    std::unordered_map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> skips_;

    // Documents changed since the build: their terms, outside the base.
    std::map<std::string, std::vector<std::pair<uint32_t, uint32_t>>, std::less<>> overlay_;
    std::unordered_map<uint32_t, std::vector<std::string>> overlayDocs_;

    // The mapped file the arrays above view, when the index was loaded
    // from one.
    std::shared_ptr<const void> mapping_;

    // Full-text rows and their tokens in all columns, as bm25 reads them.
    int64_t totalRows_ = 0;
    int64_t totalTokens_ = 0;
    bool copiesKnown_ = false;
};

} // namespace qm

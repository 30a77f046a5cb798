/*
 * Packs what changed between a base index and a later state of it into one string of bytes, and
 * puts such a string back onto an index equal to that base. between() writes a header naming the
 * base by its item and code counts, then new code texts, patches to old items, appended items and
 * the overlay; apply() reads them in exactly that order, so the two must change together. Items
 * keep their ordinals, and new ones follow the base's last. keepUnchangedTexts(), run on the
 * changed index first, leaves less overlay to write.
 */
#include "AcceleratorIndexSegment.h"
#include "AcceleratorIndexParts.h"

#include "AcceleratorIndexFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qm {

namespace {

// Plain bytes in this machine's order (the payload says which), each text
// its length and bytes: a search reads it whole.
constexpr uint32_t kByteOrder = 0x01020304;

class Writer {
public:
    // The width written is that of T, so callers cast counts to a fixed type such as uint32_t; the
    // reader must ask for the same type at the same place.
    template <class T>
    void number(T v)
    {
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void text(std::string_view s)
    {
        number(uint32_t(s.size()));
        out.append(s.data(), qsizetype(s.size()));
    }
    QByteArray out;
};

// Reads back what Writer wrote, checking each read against the bytes left. A failed read sets bad_
// for good but does not stop later reads, so values mean something only once ok() has been asked.
class Reader {
public:
    explicit Reader(std::string_view in) : p_(in.data()), end_(in.data() + in.size()) {}
    template <class T>
    T number()
    {
        T v{};
        if (size_t(end_ - p_) < sizeof v) {
            bad_ = true;
            return v;
        }
        // Copied rather than read through a cast pointer: values lie packed one after another, so
        // a number may start at an unaligned address.
        std::memcpy(&v, p_, sizeof v);
        p_ += sizeof v;
        return v;
    }
    // The result points into the input bytes, which must outlive it. A length larger than what is
    // left gives an empty view and marks the reader bad.
    std::string_view text()
    {
        const uint32_t n = number<uint32_t>();
        if (bad_ || size_t(end_ - p_) < n) {
            bad_ = true;
            return {};
        }
        const std::string_view out(p_, n);
        p_ += n;
        return out;
    }
    // A count of things each at least `least` bytes long, checked against what is left.
    uint32_t count(size_t least)
    {
        // Keeps a damaged count from driving a huge allocation or loop: with 20 bytes left and
        // `least` 8, a count of 2 passes and 3 is refused. Failure returns 0, so loops over the
        // count do not run, and the caller still has to ask ok().
        const uint32_t n = number<uint32_t>();
        if (bad_ || n > size_t(end_ - p_) / least)
            bad_ = true;
        return bad_ ? 0 : n;
    }
    bool ok() const { return !bad_; }
    bool atEnd() const { return p_ == end_; }

private:
    const char* p_;
    const char* end_;
    bool bad_ = false;
};

// One item's per-item values, as a difference holds them.
struct Columns {
    uint8_t flags = 0;
    int64_t size = 0;
    double modified = 0;
    // Indexes into the code tables, in the order kind, ext, device that the Changed bits follow.
    uint32_t code[3] = {};
    uint32_t length = 0, depth = 0;
    uint8_t head = 0;
};

// The date is compared by its bytes because a missing one is NaN, which is unequal to itself: with
// == each item without a date would look changed. The rank is not part of Columns and is compared
// apart.
bool same(const Columns& a, const Columns& b)
{
    return a.flags == b.flags && a.size == b.size && std::memcmp(&a.modified, &b.modified, sizeof a.modified) == 0
        && std::equal(std::begin(a.code), std::end(a.code), std::begin(b.code)) && a.length == b.length
        && a.depth == b.depth && a.head == b.head;
}

// All columns without a mask, for an appended item, which has no base values to differ from: 1 + 8
// + 8 + 12 + 4 + 4 + 1 = 38 bytes, which read() takes back in the same order.
void write(Writer& w, const Columns& c)
{
    w.number(c.flags);
    w.number(c.size);
    w.number(c.modified);
    for (uint32_t code : c.code)
        w.number(code);
    w.number(c.length);
    w.number(c.depth);
    w.number(c.head);
}

Columns read(Reader& r)
{
    Columns c;
    c.flags = r.number<uint8_t>();
    c.size = r.number<int64_t>();
    c.modified = r.number<double>();
    for (uint32_t& code : c.code)
        code = r.number<uint32_t>();
    c.length = r.number<uint32_t>();
    c.depth = r.number<uint32_t>();
    c.head = r.number<uint8_t>();
    return c;
}

// The columns of a patch that differ from the base's, a bit each (the
// size with the date, the length with the depth): a patch holds only those,
// so a search puts them in without reading the others where they lie.
enum Changed : uint8_t {
    changedFlags = 1,
    changedNumbers = 2, // size and modified date
    changedKind = 4,
    changedExt = 8,
    changedDevice = 16,
    changedShape = 32, // length and depth
    changedHead = 64,
    changedRank = 128,
};

// `was` is the base's item, `now` the changed one. The rank comes as a flag since Columns does not
// hold it.
uint8_t changedBetween(const Columns& was, const Columns& now, bool rankChanged)
{
    uint8_t m = 0;
    if (now.flags != was.flags)
        m |= changedFlags;
    if (now.size != was.size || std::memcmp(&now.modified, &was.modified, sizeof now.modified) != 0)
        m |= changedNumbers;
    // The kind, ext and device bits lie side by side, so shifting changedKind by the table's
    // number gives its bit: 4, 8 and 16. Reordering the enum or the code tables would break this
    // in all the loops that use it.
    for (int k = 0; k < 3; ++k)
        if (now.code[k] != was.code[k])
            m |= uint8_t(changedKind << k);
    if (now.length != was.length || now.depth != was.depth)
        m |= changedShape;
    if (now.head != was.head)
        m |= changedHead;
    if (rankChanged)
        m |= changedRank;
    return m;
}

// A patch's changed columns: `mask`, then the values it names in the
// order of its bits.
void writeChanged(Writer& w, const Columns& c, uint8_t mask, uint32_t rank)
{
    // The mask goes first, as the reader needs it to know what follows. With only ext and rank
    // changed it is 8 + 128 = 136, and 1 + 4 + 4 = 9 bytes are written.
    w.number(mask);
    if (mask & changedFlags)
        w.number(c.flags);
    if (mask & changedNumbers) {
        w.number(c.size);
        w.number(c.modified);
    }
    for (int k = 0; k < 3; ++k)
        if (mask & (changedKind << k))
            w.number(c.code[k]);
    if (mask & changedShape) {
        w.number(c.length);
        w.number(c.depth);
    }
    if (mask & changedHead)
        w.number(c.head);
    if (mask & changedRank)
        w.number(rank);
}

// Columns the mask does not name stay as the caller passed them, so a caller must look at the
// returned mask before it uses a value from `c` or `rank`.
uint8_t readChanged(Reader& r, Columns& c, uint32_t& rank)
{
    const uint8_t mask = r.number<uint8_t>();
    if (mask & changedFlags)
        c.flags = r.number<uint8_t>();
    if (mask & changedNumbers) {
        c.size = r.number<int64_t>();
        c.modified = r.number<double>();
    }
    for (int k = 0; k < 3; ++k)
        if (mask & (changedKind << k))
            c.code[k] = r.number<uint32_t>();
    if (mask & changedShape) {
        c.length = r.number<uint32_t>();
        c.depth = r.number<uint32_t>();
    }
    if (mask & changedHead)
        c.head = r.number<uint8_t>();
    if (mask & changedRank)
        rank = r.number<uint32_t>();
    return mask;
}

// Sets a[i] to v. A viewed array is written where it lies when its pages
// may be written (they become this process's own); else it is copied first.
// Which viewed arrays of an index may be written where they lie: asked of
// each array once, at its first write.
class InPlace {
public:
    explicit InPlace(const AcceleratorIndex& x) : x_(x) {}
    template <class T>
    bool operator()(const IndexArray<T>& a)
    {
        // Keyed by where the array's data starts. An array that had to be copied is no longer
        // viewed, so setAt() does not ask about it again.
        for (const auto& [p, ok] : asked_)
            if (p == a.data())
                return ok;
        const bool ok = AcceleratorIndexFile::makeWritable(x_, a.data(), a.size() * sizeof(T));
        asked_.emplace_back(a.data(), ok);
        return ok;
    }

private:
    const AcceleratorIndex& x_;
    std::vector<std::pair<const void*, bool>> asked_;
};

template <class T>
void setAt(IndexArray<T>& a, size_t i, const T& v, InPlace& inPlace)
{
    // Equal values return before anything is written, so a page of the file that would not change
    // is not made a private copy. The const access matters too: the plain operator[] may copy a
    // viewed array. Comparing bytes lets one NaN equal another of the same bits.
    if (std::memcmp(&std::as_const(a)[i], &v, sizeof v) == 0)
        return;
    if (a.isViewed() && inPlace(a))
        const_cast<T*>(a.data())[i] = v;
    else
        a[i] = v;
}

// `a` with `more` values `fill` after its own: in the room the index file
// left after a viewed array when it has enough (the pages written become
// this process's own), else in memory of its own, copied once. Where its
// values may be written.
template <class T>
T* grow(const AcceleratorIndex& x, IndexArray<T>& a, size_t more, T fill = T())
{
    const T* was = a.data();
    const size_t n = a.size();
    // The whole array is made writable, old part included, before the view is lengthened. If
    // either the room or the permission is lacking, nothing has changed yet and the copy below is
    // taken instead.
    if (a.isViewed() && AcceleratorIndexFile::roomAfter(x, was) >= more * sizeof(T)
        && AcceleratorIndexFile::makeWritable(x, was, (n + more) * sizeof(T))) {
        a.viewMore(more);
        T* p = const_cast<T*>(was);
        // The room after the array holds zeros already, so only another fill value has to be
        // written.
        if (fill != T())
            std::fill(p + n, p + n + more, fill);
        return p;
    }
    // A viewed array's old values lie in the file's memory, which assign() leaves alone, so they
    // can be copied from there afterwards without a second buffer.
    const bool viewed = a.isViewed();
    std::vector<T> keep;
    if (!viewed)
        keep.assign(was, was + n); // assign() below replaces the memory it lies in
    a.assign(n + more, fill);
    if (n)
        std::memcpy(&a[0], viewed ? was : keep.data(), n * sizeof(T));
    return &a[0];
}

} // namespace

// Finds changed documents whose text is the same as in the base, for instance after a rename
// alone. Their stale mark is cleared in `x`, so that the base postings count for them again, and
// their overlay entries are dropped; doing only one of the two would count the text twice or not
// at all.
void AcceleratorIndexSegment::keepUnchangedTexts(const AcceleratorIndex& base, const AcceleratorChanges& changes,
                                                 AcceleratorIndex& x)
{
    const size_t terms = base.termAt_.empty() ? 0 : base.termAt_.size() - 1;
    // The base postings of `term` hold `doc` with `weight`.
    auto holds = [&](std::string_view term, uint32_t doc, uint32_t weight) {
        // Binary search for the first term not before `term`, which relies on the base's terms
        // being sorted.
        size_t lo = 0, hi = terms;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (base.termAt(mid) < term)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == terms || base.termAt(lo) != term)
            return false;
        bool found = false;
        // A range of one item, so f runs only for `doc`, and the skip points spare reading a long
        // run from its start. A posting the base itself marks stale is not found.
        base.postingsIn(lo, doc, doc + 1, [&](uint32_t, uint32_t w) { found = w == weight; });
        return found;
    };
    std::vector<uint32_t> unchanged;
    for (const AcceleratorIndex::Document& d : changes.docs) {
        const std::optional<uint32_t> ord = base.ordinalOf(d.id);
        // Cheap tests first: the item is in the base, has text on both sides, and agrees in term
        // count and token length. Documents of 65535 terms or more are passed over and keep their
        // overlay.
        if (!ord || !d.hasText || !(base.flags_[*ord] & AcceleratorIndex::hasText) || d.terms.size() >= 0xFFFF
            || base.termCount_[*ord] != d.terms.size() || base.lengthOf(*ord) != d.length)
            continue;
        // With the term counts equal, finding each of the document's terms in the base with the
        // same weight shows that the base holds no other term for it.
        if (!std::all_of(d.terms.begin(), d.terms.end(),
                         [&](const auto& t) { return holds(t.first, *ord, t.second); }))
            continue;
        unchanged.push_back(*ord);
        x.flags_[*ord] &= uint8_t(~AcceleratorIndex::stale);
    }
    if (unchanged.empty())
        return;
    // An overlay that came from apply() has no per-item list of its terms, so the list is made
    // before entries are removed by item.
    if (x.overlayDocs_.empty() && !x.overlay_.empty())
        x.listOverlayDocs();
    x.removeOverlay(std::move(unchanged));
}

// `x` must have grown out of `base`: the first ordinals are the same items, and the code tables
// begin with the base's texts. Neither is checked here.
QByteArray AcceleratorIndexSegment::between(const AcceleratorIndex& base, const AcceleratorIndex& x)
{
    const size_t docs = base.ids_.size();
    Writer w;
    w.number(kByteOrder);
    w.number(uint32_t(docs));
    for (const auto& texts : base.codeText_)
        w.number(uint32_t(texts.size()));
    w.number(x.totalRows_);
    w.number(x.totalTokens_);
    w.number(uint8_t(x.copiesKnown_ ? 1 : 0));
    for (int k = 0; k < 3; ++k) {
        // Only the texts past the base's are written. Their order is kept, since a text's place in
        // the table is the code that items hold.
        w.number(uint32_t(x.codeText_[k].size() - base.codeText_[k].size()));
        for (size_t c = base.codeText_[k].size(); c < x.codeText_[k].size(); ++c)
            w.text(x.codeText_[k][c]);
    }
    auto columnsOf = [&](const AcceleratorIndex& i, uint32_t ord) {
        Columns c;
        c.flags = i.flags_[ord];
        c.size = i.sizeOf(ord);
        c.modified = i.modifiedOf(ord);
        for (int k = 0; k < 3; ++k)
            c.code[k] = i.code_[k][ord];
        c.length = i.lengthOf(ord);
        c.depth = i.depthOf(ord);
        c.head = i.nameHead_[ord];
        return c;
    };
    // The bytes of one stored name entry, from its start to the end that readEntry() finds, copied
    // as they are without decoding.
    auto entryBytes = [](const char* p) { return std::string_view(p, size_t(AcceleratorIndex::readEntry(p).end - p)); };

    // Items of the base whose values changed, with a name only when it did.
    Writer patches;
    // The patches go to a writer of their own because their number stands before them and is known
    // only after the loop.
    uint32_t patched = 0;
    for (uint32_t ord = 0; ord < docs; ++ord) {
        Columns now = columnsOf(x, ord);
        const Columns was = columnsOf(base, ord);
        uint32_t rank = x.rank_[ord];
        std::string_view name;
        if (now.flags & AcceleratorIndex::renamed) {
            name = entryBytes(x.movedNames_.data() + x.movedName_.at(ord));
            // A name changed and then changed back equals the base's entry. The renamed flag and
            // the rank are put back to the base's as well, so an item with no other change gets no
            // patch.
            if (name == entryBytes(base.names_.data() + base.entryAt(ord))) {
                name = {};
                now.flags &= uint8_t(~AcceleratorIndex::renamed);
                rank = base.rank_[ord];
            }
        }
        if (same(now, was) && rank == base.rank_[ord])
            continue;
        ++patched;
        patches.number(ord);
        // A patch with only a new size takes 4 + 1 + 16 + 4 = 25 bytes: ordinal, mask, size with
        // date, and the empty name's length.
        writeChanged(patches, now, changedBetween(was, now, rank != base.rank_[ord]), rank);
        patches.text(name);
    }
    w.number(patched);
    w.out += patches.out;

    // Items appended.
    w.number(uint32_t(x.ids_.size() - docs));
    // No rank is written for these; apply() gives them noRank.
    for (uint32_t ord = uint32_t(docs); ord < x.ids_.size(); ++ord) {
        w.number(x.ids_[ord]);
        write(w, columnsOf(x, ord));
        w.text(entryBytes(x.names_.data() + x.entryAt(ord)));
    }

    // The overlay, in term order.
    w.number(uint32_t(x.overlay_.size()));
    for (const auto& [term, list] : x.overlay_) {
        w.text(term);
        w.number(uint32_t(list.size()));
        for (const auto& [doc, weight] : list) {
            w.number(doc);
            w.number(weight);
        }
    }
    return w.out;
}

// `x` must be as the base was loaded, without overlay or renames. False means the bytes do not fit
// this index or are damaged; `x` may by then be partly changed, so it must not be searched after a
// false.
bool AcceleratorIndexSegment::apply(std::string_view difference, AcceleratorIndex& x)
{
    Reader r(difference);
    // The reads happen left to right, and a failed test ends the chain, so the numbers are taken
    // in the order they were written.
    if (r.number<uint32_t>() != kByteOrder || r.number<uint32_t>() != x.ids_.size() || !x.overlay_.empty()
        || !x.movedName_.empty())
        return false;
    for (const auto& texts : x.codeText_)
        if (r.number<uint32_t>() != texts.size())
            return false;
    const int64_t totalRows = r.number<int64_t>();
    const int64_t totalTokens = r.number<int64_t>();
    const uint8_t copiesKnown = r.number<uint8_t>();
    // Before any item, because patches and appended items may hold the new codes, and these are
    // checked against the grown tables.
    for (int k = 0; k < 3; ++k) {
        const uint32_t n = r.count(4);
        for (uint32_t c = 0; c < n && r.ok(); ++c)
            x.codeFor(k, std::string(r.text()));
    }
    if (!r.ok())
        return false;
    auto fits = [&](const Columns& c) {
        for (int k = 0; k < 3; ++k)
            if (c.code[k] >= x.codeText_[k].size())
                return false;
        return true;
    };
    const uint32_t docs = uint32_t(x.ids_.size());
    InPlace inPlace(x);
    auto putShape = [&](uint32_t ord, const Columns& c) {
        setAt(x.length_, ord, uint16_t(std::min<uint32_t>(c.length, 0xFFFF)), inPlace);
        setAt(x.depth_, ord, uint8_t(std::min<uint32_t>(c.depth, 0xFF)), inPlace);
        // The arrays hold 16 and 8 bits, so larger values are capped there and kept in full in
        // wide_: length 70000 with depth 3 stores 65535 and 3, and wide_ gets {70000, 3}. When
        // both fit, an older wide_ entry is erased, as it would no longer be true.
        if (c.length > 0xFFFF || c.depth > 0xFF)
            x.wide_[ord] = {c.length, c.depth};
        else if (!x.wide_.empty())
            x.wide_.erase(ord);
    };
    // An appended item's columns, into the arrays grown for it.
    auto put = [&](uint32_t ord, const Columns& c) {
        setAt(x.flags_, ord, c.flags, inPlace);
        setAt(x.size_, ord, c.size, inPlace);
        setAt(x.modified_, ord, c.modified, inPlace);
        for (int k = 0; k < 3; ++k)
            setAt(x.code_[k], ord, c.code[k], inPlace);
        putShape(ord, c);
        setAt(x.nameHead_, ord, c.head, inPlace);
    };

    const uint32_t patched = r.count(4);
    for (uint32_t k = 0; k < patched; ++k) {
        const uint32_t ord = r.number<uint32_t>();
        Columns c;
        uint32_t rank = 0;
        const uint8_t mask = readChanged(r, c, rank);
        const std::string_view name = r.text();
        if (!r.ok() || ord >= docs)
            return false;
        // The flags the item will have: the patch's if it carries them, else those in place. An
        // item is marked renamed exactly when a name comes with it; a mismatch is refused before
        // this patch writes anything.
        const uint8_t flags = (mask & changedFlags) ? c.flags : std::as_const(x.flags_)[ord];
        if (bool(flags & AcceleratorIndex::renamed) != !name.empty())
            return false;
        if (mask & changedFlags)
            setAt(x.flags_, ord, c.flags, inPlace);
        // Beside the arrays: they stay the file's pages.
        if (mask & changedNumbers)
            x.changeNumbers(ord, c.size, c.modified);
        for (int t = 0; t < 3; ++t)
            if (mask & (changedKind << t)) {
                if (c.code[t] >= x.codeText_[t].size())
                    return false;
                setAt(x.code_[t], ord, c.code[t], inPlace);
            }
        if (mask & changedShape)
            putShape(ord, c);
        if (mask & changedHead)
            setAt(x.nameHead_, ord, c.head, inPlace);
        if (mask & changedRank)
            setAt(x.rank_, ord, rank, inPlace);
        if (!name.empty()) {
            // The name's offset is taken before its bytes are added, so it points at the entry's
            // start.
            x.movedName_[ord] = uint32_t(x.movedNames_.size());
            x.movedNames_ += name;
        }
    }

    // Items appended: read first, so that each array grows once (a viewed
    // one is copied into memory of its own with room for them).
    struct Appended {
        uint32_t id;
        Columns c;
        std::string_view name;
    };
    std::vector<Appended> added(r.count(4));
    size_t nameBytes = 0;
    for (Appended& a : added) {
        a.id = r.number<uint32_t>();
        a.c = read(r);
        a.name = r.text();
        // Ids must rise strictly, going on from the base's last: after 40, the ids 41 and 45 pass,
        // but a second 45 does not. The first item of an empty index has nothing before it, so
        // even id 0 is accepted there.
        const uint32_t last = &a == added.data() ? (x.ids_.empty() ? 0 : x.ids_.back()) : (&a - 1)->id;
        if (!r.ok() || ((!x.ids_.empty() || &a != added.data()) && a.id <= last) || !fits(a.c) || a.name.empty()
            || (a.c.flags & AcceleratorIndex::renamed))
            return false;
        nameBytes += a.name.size();
    }
    if (!added.empty()) {
        const size_t k = added.size();
        // Every per-item array grows by the same number, so that an ordinal stays valid in all of
        // them. Those not filled below keep the fill value: noRank for ranks, zero for copy keys
        // and term counts.
        uint32_t* ids = grow(x, x.ids_, k);
        grow(x, x.length_, k);
        grow(x, x.depth_, k);
        grow(x, x.flags_, k);
        grow(x, x.rank_, k, AcceleratorIndex::noRank);
        grow(x, x.nameHead_, k);
        grow(x, x.size_, k);
        grow(x, x.modified_, k);
        for (IndexArray<uint32_t>& codes : x.code_)
            grow(x, codes, k);
        for (IndexArray<uint32_t>& keys : x.copyKey_)
            grow(x, keys, k);
        grow(x, x.termCount_, k);
        const size_t at = x.names_.size();
        char* first = grow(x, x.names_, nameBytes);
        // Counts the new ordinals that are multiples of kAnchorEvery; the loop below writes one
        // anchor for each, with the same test, so the grown array is filled exactly.
        size_t anchors = 0;
        for (uint32_t ord = docs; ord < docs + k; ++ord)
            anchors += ord % AcceleratorIndex::kAnchorEvery == 0;
        const size_t anchorFrom = x.nameAnchor_.size();
        uint32_t* anchor = grow(x, x.nameAnchor_, anchors) + anchorFrom;
        char* names = first + at;
        uint32_t ord = docs;
        for (const Appended& a : added) {
            ids[ord] = a.id;
            put(ord, a.c);
            // An anchor is the offset of that item's entry from the start of all names, so it is
            // taken before the entry's bytes are passed.
            if (ord % AcceleratorIndex::kAnchorEvery == 0)
                *anchor++ = uint32_t(names - first);
            std::memcpy(names, a.name.data(), a.name.size());
            names += a.name.size();
            ++ord;
        }
    }

    const uint32_t terms = r.count(8);
    for (uint32_t k = 0; k < terms && r.ok(); ++k) {
        const std::string_view term = r.text();
        const uint32_t n = r.count(8);
        std::vector<std::pair<uint32_t, uint32_t>> list(n);
        for (auto& [doc, weight] : list) {
            doc = r.number<uint32_t>();
            weight = r.number<uint32_t>();
            // Checked against the grown count, as overlay postings may name items appended just
            // above.
            if (doc >= x.ids_.size())
                return false;
        }
        // Each item's overlay terms are listed only when it is changed again
        // (AcceleratorIndex::put): a search never does.
        x.overlay_.emplace_hint(x.overlay_.end(), std::string(term), std::move(list));
    }
    // Bytes left over mean the two sides disagree on the layout, so they are refused as much as
    // missing ones. The totals are set only after this.
    if (!r.ok() || !r.atEnd() || copiesKnown > 1)
        return false;
    x.totalRows_ = totalRows;
    x.totalTokens_ = totalTokens;
    x.copiesKnown_ = copiesKnown == 1;
    return true;
}

} // namespace qm

// Name queries: substrings and tests over the names, and words that also name devices.
#include "AcceleratorIndex.h"
#include "AcceleratorIndexParts.h"

#include "TextFold.h"

namespace qm {

// ---- Name queries ----

AcceleratorIndex::Hits AcceleratorIndex::names(const std::vector<std::string>& allNeedles, bool foldedForm,
                                               bool skipRemoved, bool descending, size_t most,
                                               const ItemFilter* filter, const NameTest* test,
                                               bool printableNeedles) const
{
    if (unanswerable(filter))
        return unanswered();
    const BoundFilter bound(*this, filter);
    const size_t n = ids_.size();
    Hits out;
    if (n == 0)
        return out;
    // An empty needle is in every name.
    std::vector<std::string_view> needles;
    for (const std::string& s : allNeedles)
        if (!s.empty())
            needles.push_back(s);
    // The longest needle is the likeliest to be rare: it drives the scan.
    std::sort(needles.begin(), needles.end(), [](auto a, auto b) { return a.size() > b.size(); });

    auto before = [&](uint32_t x, uint32_t y) { return nameBefore(x, y, descending); };
    auto live = [&](uint32_t doc) {
        const uint8_t f = flags_[doc];
        return (f & hasItem) && !(skipRemoved && (f & removed)) && bound.passes(doc);
    };
    auto holdsRest = [&](std::string_view hay) {
        for (size_t k = 1; k < needles.size(); ++k)
            if (hay.find(needles[k]) == std::string_view::npos)
                return false;
        return true;
    };
    // Names outside printable ASCII that the scan below leaves to the test alone.
    auto testedWhole = [&](const Entry& e) { return printableNeedles && e.fold.data() != e.plain.data(); };
    // The caller's test of a name found so far, when it has one: the
    // name's tier, or below 0 for no hit.
    auto tierOf = [&](size_t slot, uint32_t doc, const Entry& e) {
        return test ? (*test)(slot, doc, foldedForm ? e.fold : e.plain, e.fold.data() == e.plain.data()) : 0;
    };
    struct alignas(64) Slot { // a cache line each: every hit bumps a count
        // Ranked names as one integer each, their place in the asked order:
        // the group's rank (reversed when descending) above the ordinal, as
        // nameBefore orders them. A heap, the worst kept on top; one per tier.
        std::vector<uint64_t> ranked[kTiers];
        // Names changed since the build have no rank: compared by bytes.
        std::vector<uint32_t> unranked[kTiers]; // a heap, the worst kept on top
        int64_t count = 0;
    };
    auto consider = [&](Slot& me, uint32_t doc, int tier = 0) {
        if (tier < 0)
            return;
        ++me.count;
        if (most == 0)
            return;
        const uint32_t r = rank_[doc];
        if (r == noRank) {
            keepBest(me.unranked[tier], doc, most, before);
            return;
        }
        const uint64_t key = (uint64_t(descending ? noRank - 1 - r : r) << 32) | doc;
        keepBest(me.ranked[tier], key, most, std::less<uint64_t>());
    };
    const size_t threads = threadsFor(n);
    std::vector<Slot> parts(threads);
    inRanges(n, threads, [&](size_t slot, size_t lo, size_t hi) {
        Slot& me = parts[slot];
        if (lo >= hi)
            return;
        if (needles.empty() && !test) {
            for (size_t d = lo; d < hi; ++d)
                if (live(uint32_t(d)))
                    consider(me, uint32_t(d));
            return;
        }
        if (needles.empty()) {
            // Every name is read, in buffer order.
            const char* p = names_.data() + entryAt(uint32_t(lo));
            for (size_t d = lo; d < hi; ++d) {
                const Entry e = readEntry(p);
                p = e.end;
                if (!live(uint32_t(d)))
                    continue;
                const Entry current =
                    (flags_[d] & renamed) ? readEntry(movedNames_.data() + movedName_.find(uint32_t(d))->second) : e;
                consider(me, uint32_t(d), tierOf(slot, uint32_t(d), current));
            }
            return;
        }
        // One pass over the range's stretch of the buffer; each hit is
        // traced to the entry holding it, which must be a current name, in
        // the asked form, and hold the whole needle.
        const std::string_view key = needles.front();
        const char* buf = names_.data();
        size_t entry = entryAt(uint32_t(lo));
        const size_t end = hi < n ? entryAt(uint32_t(hi)) : names_.size();
        // Anchors of the range's documents: [.., anchorsEnd).
        const size_t anchorsEnd = (hi + kAnchorEvery - 1) / kAnchorEvery;
        uint32_t doc = uint32_t(lo);
        Entry e = readEntry(buf + entry);
        size_t pos = entry;
        while (pos < end) {
            const char* hit = findBytes(buf + pos, end - pos, key);
            if (!hit)
                break;
            const size_t at = size_t(hit - buf);
            if (size_t(e.end - buf) <= at) {
                // The last anchor at or before the hit, found by doubling
                // steps from the current one, then halving: near hits cost
                // a step or two, far ones a few more.
                size_t a = doc / kAnchorEvery;
                size_t step = 1;
                size_t below = a, above = anchorsEnd; // nameAnchor_[below] <= at < nameAnchor_[above]
                while (a + step < anchorsEnd) {
                    if (nameAnchor_[a + step] > at) {
                        above = a + step;
                        break;
                    }
                    below = a + step;
                    step *= 2;
                }
                while (above - below > 1) {
                    const size_t mid = below + (above - below) / 2;
                    if (nameAnchor_[mid] <= at)
                        below = mid;
                    else
                        above = mid;
                }
                if (below * kAnchorEvery > doc) {
                    doc = uint32_t(below * kAnchorEvery);
                    e = readEntry(buf + nameAnchor_[below]);
                }
                while (size_t(e.end - buf) <= at) {
                    ++doc;
                    e = readEntry(e.end);
                }
            }
            const uint8_t f = flags_[doc];
            const std::string_view form = foldedForm ? e.fold : e.plain;
            if ((f & renamed) || testedWhole(e) || !live(doc)) {
                pos = size_t(e.end - buf);
            } else if (hit >= form.data() && hit + key.size() <= form.data() + form.size()) {
                if (holdsRest(form))
                    consider(me, doc, tierOf(slot, doc, e));
                pos = size_t(e.end - buf);
            } else {
                pos = at + 1;
            }
        }
        if (!printableNeedles)
            return;
        // The names outside printable ASCII, each tested whatever it holds.
        for (size_t d = lo; d < hi; ++d) {
            if ((flags_[d] & (folded | renamed)) != folded || !live(uint32_t(d)))
                continue;
            const Entry whole = readEntry(names_.data() + entryAt(uint32_t(d)));
            if (testedWhole(whole))
                consider(me, uint32_t(d), tierOf(slot, uint32_t(d), whole));
        }
    });
    // Renamed items were left out of the scan above, unless it walked
    // every item.
    for (const auto& [doc, offset] : movedName_) {
        if (needles.empty() || !live(doc))
            continue;
        const Entry e = readEntry(movedNames_.data() + offset);
        const std::string_view hay = foldedForm ? e.fold : e.plain;
        if (testedWhole(e) || (hay.find(needles.front()) != std::string_view::npos && holdsRest(hay)))
            consider(parts[0], doc, tierOf(0, doc, e));
    }

    for (const Slot& s : parts)
        out.count += s.count;
    out.count = std::min(out.count, countCap);
    // Tier by tier. The ranked ones sort as integers; only names without a
    // rank need their bytes compared, against the ranked ones that made
    // the cut.
    for (int tier = 0; tier < kTiers && out.ids.size() < most; ++tier) {
        const size_t room = most - out.ids.size();
        std::vector<uint64_t> keys;
        std::vector<uint32_t> all;
        for (const Slot& s : parts) {
            keys.insert(keys.end(), s.ranked[tier].begin(), s.ranked[tier].end());
            all.insert(all.end(), s.unranked[tier].begin(), s.unranked[tier].end());
        }
        if (keys.size() > room) {
            std::nth_element(keys.begin(), keys.begin() + ptrdiff_t(room), keys.end());
            keys.resize(room);
        }
        std::sort(keys.begin(), keys.end());
        const bool anyUnranked = !all.empty();
        for (uint64_t k : keys)
            all.push_back(uint32_t(k));
        if (anyUnranked)
            std::sort(all.begin(), all.end(), before);
        if (all.size() > room)
            all.resize(room);
        for (uint32_t doc : all)
            out.ids.push_back(int64_t(ids_[doc]));
    }
    return out;
}

std::vector<uint8_t> AcceleratorIndex::holdersOrOnDevices(const Groups& groups,
                                                           const std::vector<std::string>& devices) const
{
    const size_t n = ids_.size();
    // Every group's documents in turn: a document's mark reaches the
    // number of groups only when it holds one of each group's phrases.
    std::vector<uint8_t> mark(n, 0);
    uint64_t bytes = 0;
    std::vector<std::vector<Span>> spans;
    for (const std::vector<Phrase>& g : groups) {
        spans.emplace_back();
        for (const Phrase& p : g) {
            spans.back().push_back(spanOf(p));
            bytes += spans.back().back().bytes;
        }
    }
    std::vector<uint8_t> onDevice(codeText_[2].size(), 0);
    for (const std::string& d : devices)
        if (const auto it = codes_[2].find(d); it != codes_[2].end())
            onDevice[it->second] = 1;
    const uint8_t all = uint8_t(groups.size());
    if (n == 0)
        return mark;
    const size_t threads = std::min(threadsFor(size_t(bytes / 3)), n);
    inRanges(n, threads, [&](size_t, size_t lo, size_t hi) {
        for (size_t g = 0; g < spans.size(); ++g) {
            auto add = [&](uint32_t doc, uint32_t) {
                if (mark[doc] == g)
                    mark[doc] = uint8_t(g + 1);
            };
            for (const Span& s : spans[g]) {
                for (size_t t = s.first; t < s.last; ++t)
                    postingsIn(t, uint32_t(lo), uint32_t(hi), add);
                for (const auto& [doc, w] : s.overlay)
                    if (doc >= lo && doc < hi)
                        add(doc, w);
            }
        }
        for (size_t doc = lo; doc < hi; ++doc)
            mark[doc] = mark[doc] == all || onDevice[code_[2][doc]];
    });
    return mark;
}

AcceleratorIndex::Hits AcceleratorIndex::wordsOrDevices(const Groups& groups, const std::vector<std::string>& devices,
                                                        bool skipRemoved, const QString* rankTerm, bool descending,
                                                        size_t most, const ItemFilter* filter) const
{
    if (unanswerable(filter))
        return unanswered();
    if (ids_.empty() || groups.empty())
        return {};
    const std::vector<uint8_t> pass = holdersOrOnDevices(groups, devices);
    // With a ranking word: names equal to it first, then names starting
    // with it (ASCII letters either case), then the rest.
    const std::string term = rankTerm ? lowerASCII(*rankTerm) : std::string();
    const NameTest test = [&](size_t, uint32_t doc, std::string_view name, bool) {
        if (!pass[doc])
            return -1;
        if (!rankTerm)
            return 0;
        return name == term ? 0 : name.substr(0, term.size()) == term ? 1 : 2;
    };
    return names({}, false, skipRemoved, descending, most, filter, &test);
}

} // namespace qm

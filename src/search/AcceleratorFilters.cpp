// The conditions the accelerator tests in memory: comparisons of size and
// modified date, kind, extension and device sets, the online set, the
// folder and removed flags, and the copy condition while the index's copy
// flags are trusted.
#include "AcceleratorPlan.h"

#include <cmath>
#include <cstdlib>

namespace qm {

namespace {

using F = AcceleratorIndex::ItemFilter;

// 2^53: every integer up to it is exactly a double, so a column compared
// as a double compares as SQLite compares the integer.
constexpr double kExactDoubles = 9007199254740992.0;

std::optional<double> exactNumber(const SQLValue& v)
{
    if (v.type() == SQLValue::Type::Int) {
        if (double(std::llabs(v.toInt())) > kExactDoubles)
            return std::nullopt;
        return double(v.toInt());
    }
    if (v.type() == SQLValue::Type::Double && !std::isnan(v.toDouble()))
        return v.toDouble();
    return std::nullopt;
}

std::vector<std::string> bytesOf(const QStringList& values)
{
    std::vector<std::string> out;
    for (const QString& v : values)
        out.push_back(v.toStdString());
    return out;
}

struct Holder {
    F& out;
    bool copies;
    const AcceleratorPlan::Tokenize* tokenize;

    bool operator()(const Cond::Compare& c) const
    {
        static const std::pair<Cond::Compare::Op, F::Op> ops[] = {
            {Cond::Compare::Op::less, F::Op::less},
            {Cond::Compare::Op::lessEqual, F::Op::lessEqual},
            {Cond::Compare::Op::greater, F::Op::greater},
            {Cond::Compare::Op::greaterEqual, F::Op::greaterEqual},
        };
        if (c.column != ItemColumn::size && c.column != ItemColumn::modified)
            return false;
        const std::optional<double> value = exactNumber(c.value);
        for (const auto& [op, held] : ops)
            if (op == c.op && value) {
                out.ranges.push_back({c.column == ItemColumn::size ? F::Number::size : F::Number::modified, held, *value});
                return true;
            }
        return false;
    }
    bool operator()(const Cond::InList& c) const
    {
        if (c.column == ItemColumn::kind && !c.negated)
            out.sets.push_back({F::Text::kind, false, bytesOf(c.values)});
        else if (c.column == ItemColumn::device)
            out.sets.push_back({F::Text::device, c.negated, bytesOf(c.values)});
        else
            return false;
        return true;
    }
    bool operator()(const Cond::AnyEqual& c) const
    {
        if (c.column != ItemColumn::ext)
            return false;
        out.sets.push_back({F::Text::ext, false, bytesOf(c.values)});
        return true;
    }
    bool operator()(const Cond::Online& c) const
    {
        if (c.devices.isEmpty()) {
            // No device online: nothing is, everything is not.
            out.never = out.never || c.online;
            return true;
        }
        out.sets.push_back({F::Text::device, !c.online, bytesOf(c.devices)});
        return true;
    }
    bool operator()(const Cond::Copies& c) const
    {
        if (!copies)
            return false;
        (c.has ? out.withCopy : out.withoutCopy) = true;
        return true;
    }
    bool operator()(const Cond::Folder& c) const
    {
        out.filesOnly = out.filesOnly || !c.folder;
        return !c.folder;
    }
    bool operator()(const Cond::Removed& c) const
    {
        out.liveOnly = out.liveOnly || !c.removed;
        return !c.removed;
    }
    bool operator()(const Cond::Never&) const
    {
        out.never = true;
        return true;
    }
    bool operator()(const Cond::Always&) const { return true; }
    bool operator()(const Cond::WordsOrDevices& c) const
    {
        if (!tokenize)
            return false;
        const std::optional<AcceleratorIndex::Groups> groups = deviceWordGroups(c.words, *tokenize);
        if (!groups)
            return false;
        out.wordsOrDevices.push_back({*groups, bytesOf(c.devices)});
        return true;
    }
    // Patterns, regular expressions, folder scopes, other full-text
    // conditions and anything else read what the index does not hold.
    template <class Other>
    bool operator()(const Other&) const
    {
        return false;
    }
};

} // namespace

std::optional<AcceleratorIndex::ItemFilter> heldFilter(const QList<SearchCondition>& conditions, bool copies,
                                                       const AcceleratorPlan::Tokenize* tokenize)
{
    F out;
    for (const SearchCondition& c : conditions)
        if (!std::visit(Holder{out, copies, tokenize}, c))
            return std::nullopt;
    return out;
}

} // namespace qm

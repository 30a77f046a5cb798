#include "SearchAccelerator.h"

#include "AcceleratorChanges.h"
#include "AcceleratorIndexFile.h"

#include "CatalogStore.h"
#include "Compiler.h"
#include "Defaults.h"
#include "FreedMemory.h"
#include "FullTextTokenizer.h"
#include "PhraseFrequencies.h"
#include "SearchIndexDelta.h"
#include "SQLiteConnection.h"
#include "SQLiteUri.h"
#include "SearchWorkers.h"
#include "WriteTransaction.h"

#include <sqlite3.h>
#include <unicode/uregex.h>

#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace qm {

const QString SearchAccelerator::settingKey = QStringLiteral("SearchAcceleratorEnabled");
std::atomic<size_t> SearchAccelerator::filterCandidatesMost{20'000};
std::atomic<int> SearchAccelerator::refreshDelayMs{15'000};

namespace {

Q_LOGGING_CATEGORY(lcAccelerator, "qm.search.accelerator", QtInfoMsg)

// The statement texts the query builder writes for the shapes answered here.
const QString kFtsFrom = QStringLiteral("items_fts CROSS JOIN items i ON i.id = items_fts.rowid");
const QString kItemsFrom = QStringLiteral("items i");
const QString kMatch = QStringLiteral("items_fts MATCH ?");
const QString kLive = QStringLiteral("i.deleted=0");
const QString kAll = QStringLiteral("1=1");
const QString kBm25 = QStringLiteral("bm25(items_fts, 10.0, 2.0, 1.0, 1.0, 2.0, 3.0)");
const QString kDepth = QStringLiteral("(length(i.path) - length(replace(i.path,'/','')))");
const QString kRankWithTerm = kBm25
    + QStringLiteral(" - (CASE WHEN i.name = ? COLLATE NOCASE THEN 8.0 WHEN i.name LIKE ? ESCAPE '\\' "
                     "THEN 2.5 ELSE 0.0 END) + 0.04 * ")
    + kDepth + QStringLiteral(", i.id");
const QString kRank = kBm25 + QStringLiteral(" + 0.04 * ") + kDepth + QStringLiteral(", i.id");
const QString kNameAsc = QStringLiteral("i.name COLLATE NOCASE ASC, i.id");
const QString kNameDesc = QStringLiteral("i.name COLLATE NOCASE DESC, i.id");
const QString kNameRegex = QStringLiteral("(i.name REGEXP ?)");
const QString kWordsOrDevicesHead = QStringLiteral(
    "((i.id IN (SELECT rowid FROM items_fts WHERE items_fts MATCH ?)) OR i.device_id IN (");
const QString kTieredByName = QStringLiteral(
    "(CASE WHEN i.name = ? COLLATE NOCASE THEN 0 WHEN i.name LIKE ? ESCAPE '\\' THEN 1 ELSE 2 END), "
    "i.name COLLATE NOCASE ASC, i.id");
const QString kFoldedNameLike = QStringLiteral(
    "((CASE WHEN i.name GLOB '*[^ -~]*' THEN cat_fold(i.name) ELSE i.name END) LIKE ? ESCAPE '\\')");

// rows() reads in at most this many slices of at least kRowsPerSlice ids.
constexpr size_t kReaders = 4;
constexpr qsizetype kRowsPerSlice = 150;
// A phrase's full-text match is read in this many runs of ids at once.
constexpr size_t kPhraseRuns = SearchWorkers::most;

// Filtered fallbacks take candidates in growing rounds from this many,
// since the first few usually give the rows wanted.
constexpr size_t kFirstFilterChunk = 1000;

// An overlay beyond this share of the items (or this many) asks for a rebuild.
constexpr size_t kOverlayFloor = 50'000;

QString jsonIDs(const QList<int64_t>& ids)
{
    QString out = QStringLiteral("[");
    for (qsizetype k = 0; k < ids.size(); ++k) {
        if (k)
            out += QLatin1Char(',');
        out += QString::number(ids[k]);
    }
    return out + QLatin1Char(']');
}

// `where` cut into the head the index answers (empty for none), the
// removed-items condition when it ends the rest, and the rest for SQL.
// False when the head is not there, or the rest reads anything but the
// items row.
struct Conditions {
    bool skipRemoved = false;
    QString rest;
};

std::optional<Conditions> splitWhere(const QString& where, const QString& head)
{
    QString tail;
    if (head.isEmpty()) {
        if (where == kAll)
            return Conditions{};
        tail = where;
    } else if (where == head) {
        return Conditions{};
    } else if (where.startsWith(head + QStringLiteral(" AND "))) {
        tail = where.mid(head.size() + 5);
    } else {
        return std::nullopt;
    }
    Conditions out;
    const QString live = QStringLiteral(" AND ") + kLive;
    if (tail == kLive) {
        out.skipRemoved = true;
        return out;
    }
    if (tail.endsWith(live)) {
        out.skipRemoved = true;
        tail.chop(live.size());
    }
    if (tail.contains(QStringLiteral("items_fts")) || tail.contains(QStringLiteral("bm25(")))
        return std::nullopt;
    out.rest = tail;
    return out;
}

std::optional<AcceleratorIndex::ItemFilter> itemFilterOf(const QString& where, const QList<SQLValue>& params,
                                                         bool copies);

// The rest of `cond` answered from the index's columns when it can be (the
// rest is then empty: no statement filters the candidates). `copies`:
// whether the index's copy flags may answer the copy condition.
std::optional<AcceleratorIndex::ItemFilter> inMemory(Conditions& cond, const QList<SQLValue>& params, bool copies)
{
    if (cond.rest.isEmpty())
        return std::nullopt;
    std::optional<AcceleratorIndex::ItemFilter> out = itemFilterOf(cond.rest, params, copies);
    if (out)
        cond.rest.clear();
    return out;
}

std::optional<AcceleratorIndex::Order> nameOrder(const QString& order, const QList<SQLValue>& params)
{
    if (!params.isEmpty())
        return std::nullopt;
    if (order == kNameAsc)
        return AcceleratorIndex::Order::nameAscending;
    if (order == kNameDesc)
        return AcceleratorIndex::Order::nameDescending;
    return std::nullopt;
}

std::optional<QString> textOf(const SQLValue& v)
{
    if (v.type() != SQLValue::Type::Text)
        return std::nullopt;
    return v.toText();
}

// A full-text expression of "w" and "w"* phrases, each one token of the
// index, as an AND of ORs: a phrase alone, phrases joined by " AND ", and
// groups of phrases joined by " OR " in parentheses, nested as the compiler
// nests them (typo tolerance writes a word and its alternatives as such a
// group). Nothing for anything else: a column filter, NOT, a phrase of
// several tokens (unless `several` is given: it then tells whether there is
// one, and such a phrase stands in the groups with no token), or a level
// mixing AND and OR.
std::optional<AcceleratorIndex::Groups> groupsOf(const QString& expr, const FullTextTokenizer& tokenizer,
                                                 bool* several = nullptr)
{
    using Groups = AcceleratorIndex::Groups;
    qsizetype at = 0;
    auto phrase = [&]() -> std::optional<AcceleratorIndex::Phrase> {
        if (at >= expr.size() || expr.at(at) != QLatin1Char('"'))
            return std::nullopt;
        const qsizetype close = expr.indexOf(QLatin1Char('"'), at + 1);
        if (close < 0)
            return std::nullopt;
        const QString body = expr.mid(at + 1, close - at - 1);
        at = close + 1;
        AcceleratorIndex::Phrase p;
        if (at < expr.size() && expr.at(at) == QLatin1Char('*')) {
            p.prefix = true;
            ++at;
        }
        // A doubled quote would be a quote inside the phrase.
        if (body.isEmpty() || (at < expr.size() && expr.at(at) == QLatin1Char('"'))
            || (body.contains(QLatin1Char(' ')) && !several) || body.contains(QLatin1Char('('))
            || body.contains(QLatin1Char(')')))
            return std::nullopt;
        int tokens = 0;
        tokenizer.tokenize(body.toUtf8(), [&](std::string_view t) {
            if (++tokens == 1)
                p.token = std::string(t);
        });
        if (tokens > 1 && several) {
            *several = true;
            p.token.clear();
            return p;
        }
        if (tokens != 1)
            return std::nullopt;
        return p;
    };
    auto skip = [&](QLatin1String word) {
        if (expr.mid(at, word.size()) != word)
            return false;
        at += word.size();
        return true;
    };
    // One level: items joined by one operator; an OR level is one group.
    std::function<std::optional<Groups>()> level = [&]() -> std::optional<Groups> {
        Groups out;
        int op = 0; // 1: AND, 2: OR
        for (;;) {
            std::optional<Groups> item;
            if (skip(QLatin1String("("))) {
                item = level();
                if (!item || !skip(QLatin1String(")")))
                    return std::nullopt;
            } else if (const std::optional<AcceleratorIndex::Phrase> p = phrase()) {
                item = Groups{{*p}};
            } else {
                return std::nullopt;
            }
            if (op == 2) {
                // Under an OR only single groups (ORs of phrases) may stand.
                if (item->size() != 1)
                    return std::nullopt;
                out.front().insert(out.front().end(), item->front().begin(), item->front().end());
            } else {
                out.insert(out.end(), item->begin(), item->end());
            }
            const int next = skip(QLatin1String(" AND ")) ? 1 : skip(QLatin1String(" OR ")) ? 2 : 0;
            if (next == 0)
                return out;
            if (op != 0 && next != op)
                return std::nullopt;
            if (next == 2 && out.size() != 1)
                return std::nullopt;
            op = next;
        }
    };
    std::optional<Groups> out = level();
    if (!out || at != expr.size())
        return std::nullopt;
    return out;
}

// The literal of a LIKE pattern "%literal%" (escapes undone), or nothing
// when the pattern holds any other wildcard.
std::optional<QString> containedLiteral(const QString& pattern)
{
    if (pattern.size() < 3 || !pattern.startsWith(QLatin1Char('%')) || !pattern.endsWith(QLatin1Char('%')))
        return std::nullopt;
    const QString inner = pattern.mid(1, pattern.size() - 2);
    QString out;
    for (qsizetype k = 0; k < inner.size(); ++k) {
        const QChar c = inner.at(k);
        if (c == QLatin1Char('\\')) {
            if (k + 1 >= inner.size())
                return std::nullopt;
            out += inner.at(++k);
        } else if (c == QLatin1Char('%') || c == QLatin1Char('_')) {
            return std::nullopt;
        } else {
            out += c;
        }
    }
    return out;
}

// A regular expression over names as regexp() tries it (ICU, the same
// limits), one matcher per slot of the index's ranges, over the names the
// index holds: with ASCII letters lowered, which a case-insensitive pattern
// cannot tell apart, since lowering an ASCII letter keeps its case fold.
class NameRegex {
public:
    // Nothing for a pattern that might tell them apart (matching case, any
    // inline flag, a property or POSIX class), or that does not compile.
    static std::shared_ptr<NameRegex> make(const QString& bound)
    {
        const QString caseless = QStringLiteral("(?i)");
        if (!bound.startsWith(caseless))
            return nullptr;
        const QString pattern = bound.mid(caseless.size());
        for (qsizetype k = 0; k + 1 < pattern.size(); ++k) {
            const QChar c = pattern.at(k), d = pattern.at(k + 1);
            if (c == QLatin1Char('(') && d == QLatin1Char('?')) {
                const QChar e = k + 2 < pattern.size() ? pattern.at(k + 2) : QChar();
                if (!QStringLiteral(":=!<>#").contains(e) || e.isNull())
                    return nullptr;
            }
            if (c == QLatin1Char('\\') && (d == QLatin1Char('p') || d == QLatin1Char('P')))
                return nullptr;
            if (c == QLatin1Char('[') && d == QLatin1Char(':'))
                return nullptr;
            if (c == QLatin1Char('\\'))
                ++k; // an escaped character is itself
        }
        auto out = std::shared_ptr<NameRegex>(new NameRegex);
        UErrorCode status = U_ZERO_ERROR;
        UParseError perr;
        out->base_ = uregex_open(reinterpret_cast<const UChar*>(bound.utf16()), int32_t(bound.size()), 0, &perr,
                                 &status);
        if (U_FAILURE(status) || !out->base_)
            return nullptr;
        // A name that holds no literal the pattern starts with cannot match;
        // only printable ASCII names are tested so (elsewhere case folding
        // could join other characters to the literal's).
        qsizetype k = 0;
        out->anchored_ = pattern.startsWith(QLatin1Char('^'));
        if (out->anchored_)
            k = 1;
        for (; k < pattern.size(); ++k) {
            const QChar c = pattern.at(k);
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('_') && c != QLatin1Char('-')
                && c != QLatin1Char(' '))
                break;
            out->literal_.push_back(char(c.toLower().unicode()));
        }
        // A quantifier after the run is its last character's.
        if (k < pattern.size() && QStringLiteral("*+?{").contains(pattern.at(k)) && !out->literal_.empty())
            out->literal_.pop_back();
        if (pattern.contains(QLatin1Char('|')))
            out->literal_.clear();
        return out;
    }

    ~NameRegex()
    {
        for (Slot& s : slots_)
            if (s.re)
                uregex_close(s.re);
        if (base_)
            uregex_close(base_);
    }

    bool matches(size_t slot, std::string_view plain, bool printable)
    {
        if (printable && !literal_.empty()) {
            if (anchored_ ? plain.substr(0, literal_.size()) != literal_ : plain.find(literal_) == plain.npos)
                return false;
        }
        // regexp() reads at most this many UTF-16 units of a text; longer
        // names are left to it.
        if (plain.size() > 4096) {
            gaveUp_ = true;
            return false;
        }
        Slot& me = slots_[slot];
        UErrorCode status = U_ZERO_ERROR;
        if (!me.re) {
            me.re = uregex_clone(base_, &status);
            if (U_FAILURE(status) || !me.re) {
                gaveUp_ = true;
                return false;
            }
            uregex_setTimeLimit(me.re, 200, &status);
            uregex_setStackLimit(me.re, 1 << 20, &status);
        }
        me.text.clear();
        if (printable) {
            for (const char c : plain)
                me.text.push_back(UChar(uint8_t(c)));
        } else {
            const QString text = QString::fromUtf8(plain.data(), qsizetype(plain.size()));
            me.text.assign(text.utf16(), text.utf16() + text.size());
        }
        status = U_ZERO_ERROR;
        uregex_setText(me.re, me.text.data(), int32_t(me.text.size()), &status);
        if (U_FAILURE(status)) {
            gaveUp_ = true;
            return false;
        }
        const UBool found = uregex_find(me.re, 0, &status);
        // regexp() counts its time-outs and gives up on a pattern after a
        // few, an order that only the statement itself follows.
        if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW || U_FAILURE(status)) {
            gaveUp_ = true;
            return false;
        }
        return found;
    }

    bool gaveUp() const { return gaveUp_.load(); }

private:
    NameRegex() = default;
    struct Slot {
        URegularExpression* re = nullptr;
        std::vector<UChar> text;
    };
    URegularExpression* base_ = nullptr;
    bool anchored_ = false;
    std::string literal_;
    Slot slots_[SearchWorkers::most];
    std::atomic<bool> gaveUp_{false};
};

// A LIKE pattern as SQLite matches it with ESCAPE '\\' against the names
// the index holds: "%" any run of characters, "_" one character (a UTF-8
// sequence), ASCII letters either case (the names' are lowered, so the
// pattern's are too), every other character as itself.
class LikePattern {
public:
    explicit LikePattern(const QString& pattern)
    {
        const std::string bytes = pattern.toStdString();
        for (size_t k = 0; k < bytes.size(); ++k) {
            char c = bytes[k];
            if (c == '\\') {
                // A pattern ending in the escape matches nothing.
                if (k + 1 >= bytes.size()) {
                    never_ = true;
                    break;
                }
                c = bytes[++k];
                items_.push_back({Item::literal, lower(c)});
            } else if (c == '%') {
                items_.push_back({Item::any, 0});
            } else if (c == '_') {
                items_.push_back({Item::one, 0});
            } else {
                items_.push_back({Item::literal, lower(c)});
            }
        }
        // The runs of literal bytes, which every matching name holds.
        std::string run;
        for (const Item& i : items_) {
            if (i.kind == Item::literal) {
                run.push_back(i.byte);
                continue;
            }
            if (!run.empty())
                runs_.push_back(run);
            run.clear();
        }
        if (!run.empty())
            runs_.push_back(run);
    }

    const std::vector<std::string>& literalRuns() const { return runs_; }

    bool matches(std::string_view s) const
    {
        if (never_)
            return false;
        // Two cursors, going back to just after the last "%" on a mismatch:
        // with no other wildcard than "_" that finds every match.
        size_t p = 0, t = 0;
        size_t starP = SIZE_MAX, starT = 0;
        while (t < s.size()) {
            if (p < items_.size() && items_[p].kind == Item::any) {
                starP = ++p;
                starT = t;
                continue;
            }
            if (p < items_.size() && items_[p].kind == Item::one) {
                ++p;
                t = nextChar(s, t);
                continue;
            }
            if (p < items_.size() && items_[p].byte == s[t]) {
                ++p;
                ++t;
                continue;
            }
            if (starP == SIZE_MAX)
                return false;
            // The "%" takes one character more.
            p = starP;
            starT = nextChar(s, starT);
            t = starT;
        }
        while (p < items_.size() && items_[p].kind == Item::any)
            ++p;
        return p == items_.size();
    }

private:
    struct Item {
        enum Kind { literal, any, one } kind;
        char byte;
    };
    static char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
    static size_t nextChar(std::string_view s, size_t t)
    {
        ++t;
        while (t < s.size() && (uint8_t(s[t]) & 0xC0) == 0x80)
            ++t;
        return t;
    }
    std::vector<Item> items_;
    std::vector<std::string> runs_;
    bool never_ = false;
};

// The items columns a document is read from, in documentOf's order.
const QString kItemColumns =
    QStringLiteral("id,name,path,deleted,is_dir,size,modified,kind,ext,device_id,hash,in_archive");

AcceleratorIndex::Document documentOf(SQLiteConnection::Statement& items)
{
    AcceleratorIndex::Document d;
    // The copy condition compares these as the types the table declares;
    // a row holding anything else leaves the question to SQL. (Asked
    // before any value is read, which may convert it.)
    sqlite3_stmt* st = items.stmt();
    auto typed = [&](int col, int type) { return sqlite3_column_type(st, col) == type; };
    d.copy.known = typed(1, SQLITE_TEXT) && typed(3, SQLITE_INTEGER) && typed(4, SQLITE_INTEGER)
        && typed(5, SQLITE_INTEGER) && typed(9, SQLITE_TEXT) && (typed(10, SQLITE_TEXT) || typed(10, SQLITE_NULL))
        && typed(11, SQLITE_INTEGER);
    d.id = items.int64(0);
    d.hasItem = true;
    d.name = items.text(1);
    d.path = items.text(2);
    d.deleted = items.int64(3) != 0;
    d.isDir = items.int64(4) != 0;
    d.size = items.int64(5);
    if (!items.isNull(6))
        d.modified = items.real(6);
    d.kind = items.blob(7).toStdString();
    d.ext = items.blob(8).toStdString();
    d.device = items.blob(9).toStdString();
    d.copy.name = items.blob(1).toStdString();
    if (!items.isNull(10))
        d.copy.hash = items.blob(10).toStdString();
    d.copy.inArchive = items.int64(11) != 0;
    return d;
}

// The copy condition as the query compiler writes it (duplicate:yes, and
// singlecopy:no), and its negation as it ends the files-only condition
// of singlecopy:yes and duplicate:no.
const QString& noCopyCondition()
{
    static const QString negated = QStringLiteral("NOT ") + Compiler::copyCondition();
    return negated;
}

// `where` cut at each " AND " outside parentheses and quotes.
QStringList topLevelConditions(const QString& where)
{
    QStringList out;
    const QString glue = QStringLiteral(" AND ");
    int depth = 0;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype k = 0; k < where.size(); ++k) {
        const QChar c = where.at(k);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (depth == 0 && c == QLatin1Char(' ') && QStringView(where).mid(k).startsWith(glue)) {
            out << where.mid(start, k - start);
            start = k + glue.size();
            k = start - 1;
        }
    }
    out << where.mid(start);
    return out;
}

// 2^53: every integer up to it is exactly a double, so a column compared
// as a double compares as SQLite compares the integer.
constexpr double kExactDoubles = 9007199254740992.0;

// `where` (conditions joined by " AND ", with `params` its values) as
// conditions over the columns the index holds; nothing when any condition
// is of another form, reads anything else, or compares as the columns
// held cannot. The copy condition is one of them while the index's copy
// flags are trusted (`copies`).
std::optional<AcceleratorIndex::ItemFilter> itemFilterOf(const QString& where, const QList<SQLValue>& params,
                                                         bool copies)
{
    using F = AcceleratorIndex::ItemFilter;
    F out;
    if (where.isEmpty())
        return out;
    qsizetype next = 0; // the next value of `params`
    auto number = [&](F::Number column, F::Op op) {
        if (next >= params.size())
            return false;
        const SQLValue& v = params[next++];
        double value = 0;
        if (v.type() == SQLValue::Type::Int) {
            if (double(std::llabs(v.toInt())) > kExactDoubles)
                return false;
            value = double(v.toInt());
        } else if (v.type() == SQLValue::Type::Double) {
            value = v.toDouble();
            if (std::isnan(value))
                return false;
        } else {
            return false;
        }
        out.ranges.push_back({column, op, value});
        return true;
    };
    auto texts = [&](F::Text column, bool negated, qsizetype count) {
        F::Set set{column, negated, {}};
        for (qsizetype k = 0; k < count; ++k) {
            if (next >= params.size() || params[next].type() != SQLValue::Type::Text)
                return false;
            set.values.push_back(params[next++].toText().toStdString());
        }
        out.sets.push_back(std::move(set));
        return true;
    };
    // "column IN (?,?,...)" with the number of values, or -1.
    auto inList = [](const QString& c, const QString& head) -> qsizetype {
        if (!c.startsWith(head) || !c.endsWith(QLatin1Char(')')))
            return -1;
        const QString marks = c.mid(head.size(), c.size() - head.size() - 1);
        if (marks.isEmpty() || marks != placeholders((marks.size() + 1) / 2))
            return -1;
        return (marks.size() + 1) / 2;
    };
    static const struct {
        const char* text;
        F::Number column;
        F::Op op;
    } ranges[] = {
        {"i.size >= ?", F::Number::size, F::Op::greaterEqual},     {"i.size > ?", F::Number::size, F::Op::greater},
        {"i.size <= ?", F::Number::size, F::Op::lessEqual},        {"i.size < ?", F::Number::size, F::Op::less},
        {"i.modified >= ?", F::Number::modified, F::Op::greaterEqual},
        {"i.modified > ?", F::Number::modified, F::Op::greater},
        {"i.modified <= ?", F::Number::modified, F::Op::lessEqual},
        {"i.modified < ?", F::Number::modified, F::Op::less},
    };
    for (const QString& c : topLevelConditions(where)) {
        if (copies && c == Compiler::copyCondition()) {
            out.withCopy = true;
            continue;
        }
        if (copies && c == noCopyCondition()) {
            out.withoutCopy = true;
            continue;
        }
        if (c == QLatin1String("i.is_dir=0")) {
            out.filesOnly = true;
            continue;
        }
        if (c == kLive) {
            out.liveOnly = true;
            continue;
        }
        if (c == QLatin1String("0")) {
            out.never = true;
            continue;
        }
        bool done = false;
        for (const auto& r : ranges)
            if (c == QLatin1String(r.text)) {
                if (!number(r.column, r.op))
                    return std::nullopt;
                done = true;
                break;
            }
        if (done)
            continue;
        if (const qsizetype n = inList(c, QStringLiteral("i.kind IN (")); n > 0) {
            if (!texts(F::Text::kind, false, n))
                return std::nullopt;
        } else if (const qsizetype d = inList(c, QStringLiteral("i.device_id IN (")); d > 0) {
            if (!texts(F::Text::device, false, d))
                return std::nullopt;
        } else if (const qsizetype x = inList(c, QStringLiteral("i.device_id NOT IN (")); x > 0) {
            if (!texts(F::Text::device, true, x))
                return std::nullopt;
        } else if (c.startsWith(QLatin1Char('(')) && c.endsWith(QLatin1Char(')'))) {
            // The extension filter: "(i.ext = ? OR i.ext = ? ...)".
            const QStringList alternatives = c.mid(1, c.size() - 2).split(QStringLiteral(" OR "));
            for (const QString& a : alternatives)
                if (a != QLatin1String("i.ext = ?"))
                    return std::nullopt;
            if (!texts(F::Text::ext, false, alternatives.size()))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (next != params.size())
        return std::nullopt;
    return out;
}

void addText(SQLiteConnection::Statement& fts, const FullTextTokenizer& tokenizer, AcceleratorIndex::Document& d)
{
    QByteArray columns[6];
    for (int c = 0; c < 6; ++c)
        columns[c] = fts.blob(c + 1);
    d.hasText = true;
    AcceleratorIndex::tokenize(tokenizer, columns, d);
}

// What one change asks the index to take: whole documents, and removed
// flags of rows whose text did not change.
using Delta = AcceleratorChanges;

Delta readDelta(SQLiteConnection& c, const FullTextTokenizer& tokenizer, const CatalogChange& change, int64_t maxID)
{
    Delta out;
    std::map<int64_t, AcceleratorIndex::Document> docs;
    auto item = [&](SQLiteConnection::Statement& r) {
        AcceleratorIndex::Document d = documentOf(r);
        AcceleratorIndex::Document& slot = docs[d.id];
        slot.id = d.id;
        slot.hasItem = true;
        slot.name = d.name;
        slot.path = d.path;
        slot.deleted = d.deleted;
        slot.isDir = d.isDir;
        slot.size = d.size;
        slot.modified = d.modified;
        slot.kind = std::move(d.kind);
        slot.ext = std::move(d.ext);
        slot.device = std::move(d.device);
    };
    auto text = [&](SQLiteConnection::Statement& r) {
        AcceleratorIndex::Document& slot = docs[r.int64(0)];
        slot.id = r.int64(0);
        addText(r, tokenizer, slot);
    };
    inReadTransaction(c, [&] {
        if (!change.items.isEmpty()) {
            const QString ids = jsonIDs(change.items);
            for (int64_t id : change.items)
                docs[id].id = id; // a row found in neither table is gone
            c.query(QStringLiteral("SELECT ") + kItemColumns
                        + QStringLiteral(" FROM items WHERE id IN (SELECT value FROM json_each(?))"),
                    {ids}, item);
            c.query(QStringLiteral("SELECT rowid,name,path,ext,kind,meta,tags FROM items_fts "
                                   "WHERE rowid IN (SELECT value FROM json_each(?))"),
                    {ids}, text);
        }
        if (change.inserted) {
            c.query(QStringLiteral("SELECT ") + kItemColumns + QStringLiteral(" FROM items WHERE id>?"), {maxID}, item);
            c.query(QStringLiteral("SELECT rowid,name,path,ext,kind,meta,tags FROM items_fts WHERE rowid>?"), {maxID},
                    text);
        }
        for (const CatalogChange::Subtree& s : change.subtrees) {
            auto flag = [&](SQLiteConnection::Statement& r) { out.flags.emplace_back(r.int64(0), r.int64(1) != 0); };
            const QString head = QStringLiteral("SELECT id,deleted FROM items WHERE device_id=? AND volume_id=?");
            if (s.below && s.path.isEmpty()) {
                c.query(head, {s.device, s.volume}, flag);
                continue;
            }
            if (s.self)
                c.query(head + QStringLiteral(" AND path=?"), {s.device, s.volume, s.path}, flag);
            if (s.below)
                c.query(head + QStringLiteral(" AND path>? AND path<?"),
                        {s.device, s.volume, s.path + QLatin1Char('/'), s.path + QLatin1Char('0')}, flag);
        }
    });
    for (auto& [id, d] : docs)
        out.docs.push_back(std::move(d));
    return out;
}

// A read-only connection of our own. A catalog opened read-only without the
// log's shared memory (a folder this user may only read, or a full disk)
// is read as it lies, as the store's own readers read it.
std::unique_ptr<SQLiteConnection> openReader(const CatalogStore& store)
{
    if (store.isReadOnly() && readsAsItLies(store.url()))
        return std::make_unique<SQLiteConnection>(immutableUri(store.url()), true);
    return std::make_unique<SQLiteConnection>(store.url(), true);
}

// False when the index can no longer keep id order.
bool putDelta(const Delta& delta, AcceleratorIndex& index)
{
    bool ok = true;
    for (const AcceleratorIndex::Document& d : delta.docs)
        ok = index.put(d) && ok;
    for (const auto& [id, deleted] : delta.flags)
        index.setDeleted(id, deleted);
    return ok;
}

} // namespace

SearchAccelerator::SearchAccelerator(CatalogStore& store, Defaults* defaults) : store_(store), defaults_(defaults)
{
    conn_ = openReader(store);
    tokenizer_ = std::make_unique<FullTextTokenizer>(*conn_);
    queryTokenizer_ = std::make_unique<FullTextTokenizer>(*conn_);
    writesFile_ = !store.isReadOnly();
    store_.setChangeListener([this](const CatalogChange& change) { onChange(change); });
}

SearchAccelerator::SearchAccelerator(CatalogStore& store, Defaults* defaults, FromFile)
    : store_(store), defaults_(defaults)
{
    conn_ = openReader(store);
    queryTokenizer_ = std::make_unique<FullTextTokenizer>(*conn_);
}

std::shared_ptr<SearchAccelerator> SearchAccelerator::fromFile(CatalogStore& store, Defaults* defaults)
{
    const QString path = AcceleratorIndexFile::pathBeside(store.url());
    try {
        std::shared_ptr<SearchAccelerator> out(new SearchAccelerator(store, defaults, FromFile{}));
        // A file of an older catalog state is not even read; a current one
        // is loaded when a search first asks (most commands never do).
        out->fileStamp_ = servedSearchStamp(store.url());
        if (out->fileStamp_.isEmpty() || !out->stampIsCurrent())
            return nullptr;
        out->filePath_ = path;
        return out;
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool SearchAccelerator::stampIsCurrent() const
{
    std::lock_guard lock(changeLock_);
    try {
        return CatalogStore::searchStampOn(*conn_) == fileStamp_;
    } catch (const std::exception&) {
        return false;
    }
}

void SearchAccelerator::refreshLater()
{
    // Under changeLock_.
    if (!writesFile_ || stopping_)
        return;
    refreshAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(refreshDelayMs.load());
    if (refreshWaiting_) {
        refreshWake_.notify_all();
        return;
    }
    // A refresher that is no longer waiting has nothing left to do under the lock.
    if (refresher_.joinable())
        refresher_.join();
    refreshWaiting_ = true;
    refresher_ = std::thread([this] {
        std::unique_lock lock(changeLock_);
        while (!stopping_ && std::chrono::steady_clock::now() < refreshAt_)
            refreshWake_.wait_until(lock, refreshAt_);
        refreshWaiting_ = false;
        if (!stopping_)
            startBuildingLocked();
    });
}

std::vector<std::unique_ptr<SQLiteConnection>> SearchAccelerator::takeReaders(size_t n) const
{
    std::vector<std::unique_ptr<SQLiteConnection>> mine;
    {
        std::lock_guard lock(readersLock_);
        while (mine.size() < n && !readers_.empty()) {
            mine.push_back(std::move(readers_.back()));
            readers_.pop_back();
        }
    }
    // Opened outside the lock; the first searches pay for it once.
    try {
        while (mine.size() < n) {
            auto c = openReader(store_);
            c->exec(QStringLiteral("PRAGMA cache_size=-16384"));
            c->exec(QStringLiteral("PRAGMA mmap_size=268435456"));
            PhraseFrequencies::install(*c);
            mine.push_back(std::move(c));
        }
    } catch (const std::exception&) {
    }
    return mine;
}

void SearchAccelerator::giveBack(std::vector<std::unique_ptr<SQLiteConnection>>& readers) const
{
    std::lock_guard lock(readersLock_);
    for (auto& c : readers)
        readers_.push_back(std::move(c));
    readers.clear();
}

std::optional<AcceleratorIndex::Hits>
SearchAccelerator::fullTextHits(const QString& expr, const AcceleratorIndex::Groups& groups, bool skipRemoved,
                                AcceleratorIndex::Order order, const QString& rankTerm, size_t most,
                                const std::optional<AcceleratorIndex::ItemFilter>& columns,
                                const std::function<void()>& checkpoint) const
{
    // The expression's phrases in its order (bm25's), each with its text
    // as a phrase alone: groupsOf read them so, one quoted run each.
    std::vector<AcceleratorIndex::Phrase> phrases;
    for (const std::vector<AcceleratorIndex::Phrase>& g : groups)
        phrases.insert(phrases.end(), g.begin(), g.end());
    QStringList alone;
    for (qsizetype at = expr.indexOf(QLatin1Char('"')); at >= 0; at = expr.indexOf(QLatin1Char('"'), at)) {
        const qsizetype close = expr.indexOf(QLatin1Char('"'), at + 1);
        if (close < 0)
            return std::nullopt;
        const qsizetype end = close + 1 < expr.size() && expr.at(close + 1) == QLatin1Char('*') ? close + 2 : close + 1;
        alone.append(expr.mid(at, end - at));
        at = end;
    }
    if (phrases.empty() || size_t(alone.size()) != phrases.size())
        return std::nullopt;
    const size_t nPhrases = phrases.size();
    // bm25 reads of each row what the full-text function gives, and the
    // rows holding each phrase: for a single phrase exactly the rows
    // matched; else a word's from the index, a phrase's counted in the
    // same runs of ids. The name orders need none of it.
    const bool byName =
        order == AcceleratorIndex::Order::nameAscending || order == AcceleratorIndex::Order::nameDescending;
    QByteArray stamp;
    std::vector<int64_t> bounds;
    std::vector<int64_t> phraseRows(nPhrases, 0);
    {
        std::shared_lock read(indexLock_);
        stamp = exactStamp_;
        if (stamp.isEmpty() || !index_)
            return std::nullopt;
        const bool many = index_->documents() >= AcceleratorIndex::threadingFloor.load();
        bounds = index_->idBounds(many ? kPhraseRuns : 1);
        if (!byName && nPhrases > 1)
            for (size_t i = 0; i < nPhrases; ++i)
                if (!phrases[i].token.empty())
                    phraseRows[i] = index_->rowsHolding(phrases[i]);
    }
    std::vector<std::unique_ptr<SQLiteConnection>> mine = takeReaders(bounds.size() - 1);
    if (mine.empty())
        return std::nullopt;
    // Fewer connections than runs: one run of all.
    if (mine.size() < bounds.size() - 1)
        bounds = {bounds.front(), bounds.back()};
    struct Slice {
        AcceleratorIndex::FullTextRows rows;
        std::vector<int64_t> phraseRows;
        bool current = false, wellFormed = true;
        std::exception_ptr failed;
    };
    std::vector<Slice> slices(bounds.size() - 1);
    auto readSlice = [&](size_t k) {
        Slice& me = slices[k];
        SQLiteConnection& c = *mine[k];
        QString range;
        QList<SQLValue> limits;
        if (k > 0) {
            range += QStringLiteral(" AND rowid >= ?");
            limits.append(SQLValue(bounds[k]));
        }
        if (k + 2 < bounds.size()) {
            range += QStringLiteral(" AND rowid < ?");
            limits.append(SQLValue(bounds[k + 1]));
        }
        const QString sql = QStringLiteral("SELECT rowid")
            + (byName ? QString() : QStringLiteral(", ") + QString::fromLatin1(PhraseFrequencies::name)
                                        + QStringLiteral("(items_fts)"))
            + QStringLiteral(" FROM items_fts WHERE items_fts MATCH ?") + range + QStringLiteral(" ORDER BY rowid");
        me.phraseRows.assign(nPhrases, 0);
        try {
            inReadTransaction(c, [&] {
                // Read first, in the same snapshot as the rows: every run
                // reads the state of the stamp, so all read the same.
                me.current = CatalogStore::searchStampOn(c) == stamp;
                if (!me.current)
                    return;
                if (!byName && nPhrases > 1) {
                    for (size_t i = 0; i < nPhrases; ++i) {
                        if (!phrases[i].token.empty())
                            continue;
                        c.query(QStringLiteral("SELECT count(*) FROM items_fts WHERE items_fts MATCH ?") + range,
                                QList<SQLValue>{alone[qsizetype(i)]} + limits,
                                [&](SQLiteConnection::Statement& r) { me.phraseRows[i] = r.int64(0); }, false);
                    }
                }
                c.query(sql, QList<SQLValue>{expr} + limits, [&](SQLiteConnection::Statement& r) {
                    if (checkpoint && me.rows.ids.size() % 256 == 0)
                        checkpoint();
                    me.rows.ids.push_back(r.int64(0));
                    if (byName)
                        return;
                    me.rows.freqs.resize(me.rows.freqs.size() + nPhrases);
                    const QByteArray value = r.blob(1);
                    me.wellFormed = me.wellFormed
                        && PhraseFrequencies::read(value.constData(), int(value.size()), nPhrases,
                                                   me.rows.freqs.data() + me.rows.freqs.size() - nPhrases);
                }, false);
            });
        } catch (...) {
            me.failed = std::current_exception();
        }
    };
    SearchWorkers::shared().run(slices.size(), readSlice);
    giveBack(mine);
    AcceleratorIndex::FullTextRows rows;
    rows.phrases = byName ? 0 : nPhrases;
    for (Slice& s : slices) {
        // A search given up stops here; any other failure of these
        // connections (busy, out of memory) leaves the answer to SQL.
        if (s.failed) {
            if (checkpoint)
                checkpoint();
            return std::nullopt;
        }
        if (!s.current || !s.wellFormed)
            return std::nullopt;
        rows.ids.insert(rows.ids.end(), s.rows.ids.begin(), s.rows.ids.end());
        rows.freqs.insert(rows.freqs.end(), s.rows.freqs.begin(), s.rows.freqs.end());
        for (size_t i = 0; i < nPhrases; ++i)
            phraseRows[i] += s.phraseRows[i];
    }
    if (!byName)
        rows.phraseRows = nPhrases > 1 ? phraseRows : std::vector<int64_t>{int64_t(rows.ids.size())};
    std::shared_lock read(indexLock_);
    // A change, or a build of a newer state, since the stamp was taken.
    if (exactStamp_ != stamp)
        return std::nullopt;
    return index_->ranked(rows, skipRemoved, order, rankTerm, most, columns ? &*columns : nullptr);
}

std::optional<QList<CatalogRow>> SearchAccelerator::rows(const QList<int64_t>& ids,
                                                          const std::function<void()>& checkpoint) const
{
    const size_t slices = std::min<size_t>(kReaders, size_t(std::max<qsizetype>(1, ids.size() / kRowsPerSlice)));
    std::vector<std::unique_ptr<SQLiteConnection>> mine = takeReaders(slices);
    if (mine.empty())
        return std::nullopt;
    const size_t n = mine.size();
    // Each slice reads a run of neighbouring ids, in id order, so one
    // lookup finds the b-tree pages the one before it walked still warm.
    std::vector<std::pair<int64_t, qsizetype>> byID(size_t(ids.size()));
    for (qsizetype j = 0; j < ids.size(); ++j)
        byID[size_t(j)] = {ids[j], j};
    std::sort(byID.begin(), byID.end());
    const size_t step = (byID.size() + n - 1) / n;
    std::vector<std::optional<CatalogRow>> placed(byID.size());
    std::vector<std::exception_ptr> failed(n);
    // One row by its id is a single b-tree descent; a statement prepared
    // once per connection and stepped per id costs less than handing the
    // ids over as a list and putting the rows back in order, and the
    // checkpoint can stop a page that a newer search made pointless.
    const QString sql =
        QStringLiteral("SELECT ") + CatalogRow::selectColumns + QStringLiteral(" FROM items i WHERE i.id=?");
    auto readSlice = [&](size_t k) {
        SQLiteConnection& c = *mine[k];
        bool open = false;
        try {
            const size_t first = std::min(byID.size(), k * step);
            const size_t last = std::min(byID.size(), first + step);
            const SQLiteConnection::StatementPtr st = c.prepare(sql);
            detail::StatementGuard guard(*st);
            // One snapshot for the slice, and one read lock instead of one per row.
            // run() keeps the statement prepared: parsing even a BEGIN
            // costs more than a few row lookups.
            c.run(QStringLiteral("BEGIN"));
            open = true;
            CatalogRowReader reader;
            for (size_t j = first; j < last; ++j) {
                if (checkpoint && (j - first) % 64 == 0)
                    checkpoint();
                sqlite3_bind_int64(st->stmt(), 1, byID[j].first);
                const int rc = st->step();
                if (detail::isRow(rc))
                    placed[size_t(byID[j].second)] = reader.read(*st);
                else if (!detail::isDone(rc))
                    detail::raiseStepError(c, rc);
                sqlite3_reset(st->stmt());
            }
            open = false;
            c.run(QStringLiteral("COMMIT"));
        } catch (...) {
            failed[k] = std::current_exception();
            if (open) {
                try {
                    c.exec(QStringLiteral("ROLLBACK"));
                } catch (...) {
                }
            }
        }
    };
    SearchWorkers::shared().run(n, readSlice);
    giveBack(mine);
    for (const std::exception_ptr& e : failed)
        if (e)
            std::rethrow_exception(e);
    QList<CatalogRow> out;
    out.reserve(ids.size());
    for (std::optional<CatalogRow>& r : placed)
        if (r)
            out.append(std::move(*r));
    return out;
}

SearchAccelerator::~SearchAccelerator()
{
    if (fileStamp_.isEmpty())
        store_.setChangeListener(nullptr);
    {
        std::lock_guard lock(changeLock_);
        stopping_ = true;
        refreshWake_.notify_all();
    }
    if (refresher_.joinable())
        refresher_.join();
    if (builder_.joinable())
        builder_.join();
}

bool SearchAccelerator::enabled() const
{
    const Defaults& d = defaults_ ? *defaults_ : Defaults::shared();
    return d.boolean(settingKey, true);
}

bool SearchAccelerator::isReady() const
{
    if (fileStamp_.isEmpty())
        return ready_.load() && enabled();
    if (!enabled() || !stampIsCurrent())
        return false;
    std::call_once(fileLoad_, [this] {
        std::unique_ptr<AcceleratorIndex> loaded = loadSearchIndexAt(store_.url(), fileStamp_);
        if (!loaded)
            return;
        std::unique_lock write(indexLock_);
        index_ = std::move(loaded);
        exactStamp_ = fileStamp_;
        ready_ = true;
    });
    return ready_.load();
}

void SearchAccelerator::startBuilding()
{
    std::lock_guard lock(changeLock_);
    startBuildingLocked();
}

void SearchAccelerator::startBuildingLocked()
{
    if (building_ || stopping_)
        return;
    if (builder_.joinable())
        builder_.join(); // the last build has already let go of the lock for good
    building_ = true;
    status_.building = true;
    pending_.clear();
    builder_ = std::thread([this] { build(); });
}

bool SearchAccelerator::waitForBuild(int milliseconds) const
{
    std::unique_lock lock(changeLock_);
    return buildDone_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !building_; });
}

SearchAccelerator::Status SearchAccelerator::status() const
{
    std::lock_guard lock(changeLock_);
    Status s = status_;
    std::shared_lock read(indexLock_);
    if (index_) {
        s.items = int64_t(index_->documents());
        s.terms = int64_t(index_->terms());
        s.memoryBytes = int64_t(index_->memoryBytes());
    }
    return s;
}

namespace {

// The index of the catalog at `catalogPath` as one snapshot holds it, and
// the search stamp of that snapshot. Stops early (with what was read so
// far, which nobody uses) once `stopping` is set; raises what it meets.
std::unique_ptr<AcceleratorIndex> readSnapshot(const QString& catalogPath, const std::atomic<bool>& stopping,
                                               QByteArray& stamp)
{
    SQLiteConnection c(catalogPath, true);
    const FullTextTokenizer tokenizer(c);
    AcceleratorIndex::Builder builder;
    inReadTransaction(c, [&] {
        // Read first, so the snapshot the rows come from is the one it names.
        stamp = CatalogStore::searchStampOn(c);
        // Both tables in id order, merged: an item without a full-text
        // row, or a full-text row without an item, is kept as it is.
        auto items =
            c.prepare(QStringLiteral("SELECT ") + kItemColumns + QStringLiteral(" FROM items ORDER BY id"), false);
        auto fts = c.prepare(
            QStringLiteral("SELECT rowid,name,path,ext,kind,meta,tags FROM items_fts ORDER BY rowid"), false);
        bool moreItems = detail::isRow(items->step());
        bool moreText = detail::isRow(fts->step());
        int64_t lastID = -1;
        while ((moreItems || moreText) && !stopping) {
            const int64_t itemID = moreItems ? items->int64(0) : INT64_MAX;
            const int64_t textID = moreText ? fts->int64(0) : INT64_MAX;
            const int64_t id = std::min(itemID, textID);
            if (id > int64_t(UINT32_MAX) || id <= lastID)
                throw std::runtime_error("item ids beyond what the accelerator holds");
            lastID = id;
            AcceleratorIndex::Document d;
            d.id = id;
            if (itemID == id) {
                d = documentOf(*items);
                moreItems = detail::isRow(items->step());
            }
            if (textID == id) {
                addText(*fts, tokenizer, d);
                moreText = detail::isRow(fts->step());
            }
            builder.add(d);
        }
        items->reset();
        fts->reset();
    });
    return builder.finish();
}

} // namespace

QByteArray SearchAccelerator::writeFile(const QString& catalogPath)
{
    const std::atomic<bool> never{false};
    QByteArray stamp;
    const std::unique_ptr<AcceleratorIndex> index = readSnapshot(catalogPath, never, stamp);
    if (!stamp.isEmpty())
        AcceleratorIndexFile::save(*index, stamp, AcceleratorIndexFile::pathBeside(catalogPath));
    return stamp;
}

void SearchAccelerator::build()
{
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<AcceleratorIndex> fresh;
    QString error;
    QByteArray stamp;
    try {
        fresh = readSnapshot(store_.url(), stopping_, stamp);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // The file gets the index as the snapshot gave it, before the changes
    // made meanwhile go in; a file that cannot be written leaves the old one,
    // which its stamp keeps from serving.
    if (fresh && writesFile_ && !stamp.isEmpty() && !stopping_) {
        try {
            AcceleratorIndexFile::save(*fresh, stamp, AcceleratorIndexFile::pathBeside(store_.url()));
        } catch (const std::exception& e) {
            qCDebug(lcAccelerator) << "the search index file was not written:" << e.what();
        }
    }

    std::lock_guard lock(changeLock_);
    // The file holds the snapshot: changes made since are renewed later.
    if (!pending_.isEmpty())
        refreshLater();
    if (fresh && !stopping_) {
        // Changes committed while the build read its snapshot.
        try {
            for (const CatalogChange& change : pending_) {
                if (!putDelta(readDelta(*conn_, *tokenizer_, change, fresh->maxID()), *fresh))
                    throw std::runtime_error("item ids out of order");
            }
            {
                std::unique_lock write(indexLock_);
                index_ = std::move(fresh);
                // A commit after the snapshot that has not told its change
                // yet gave the catalog another stamp, so this one is safe.
                exactStamp_ = pending_.isEmpty() ? stamp : QByteArray();
            }
            ready_ = true;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    pending_.clear();
    status_.error = error;
    status_.built = ready_.load();
    status_.building = false;
    status_.buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    building_ = false;
    buildDone_.notify_all();
    // The builder's tables and the index this one replaced are gone.
    FreedMemory::giveBack();
}

void SearchAccelerator::onChange(const CatalogChange& change)
{
    std::lock_guard lock(changeLock_);
    if (building_)
        pending_.append(change);
    if (!ready_)
        return;
    // Never throws into the writer: a change that cannot be read takes the
    // accelerator out of service until a fresh build.
    try {
        int64_t maxID = 0;
        size_t documents = 0;
        {
            std::shared_lock read(indexLock_);
            maxID = index_->maxID();
            documents = index_->documents();
        }
        // A change this large (a first scan's full-text rows loaded at once)
        // would ask for a rebuild after costing as much to read: the SQL
        // answers meanwhile, exactly, and the build reads it with the rest.
        if (size_t(change.items.size()) > std::max(kOverlayFloor, documents / 4)) {
            ready_ = false;
            startBuildingLocked();
            return;
        }
        const Delta delta = readDelta(*conn_, *tokenizer_, change, maxID);
        bool ok = false;
        size_t overlay = 0, docs = 0;
        {
            std::unique_lock write(indexLock_);
            exactStamp_.clear();
            ok = putDelta(delta, *index_);
            overlay = index_->overlayDocuments();
            docs = index_->documents();
        }
        if (!ok) {
            ready_ = false;
            startBuildingLocked();
        } else if (overlay > std::max(kOverlayFloor, docs / 4)) {
            startBuildingLocked();
        } else {
            refreshLater();
        }
    } catch (const std::exception& e) {
        ready_ = false;
        status_.error = QString::fromUtf8(e.what());
        startBuildingLocked();
    }
}

std::optional<SearchAccelerator::Page>
SearchAccelerator::manyCandidates(const BuiltQuery& built, const std::function<AcceleratorIndex::Hits(size_t)>& query,
                                  const QString& where, const QList<SQLValue>& params, int limit, int offset,
                                  const Filter& filter, const Counter& counter) const
{
    // Too many candidates to filter them all for the total. The page is
    // the first candidates that pass, in the index's order, taken in
    // growing rounds (usually one); the total is SQL's own count, which
    // costs far less than its page (no ranking, no order).
    const size_t need = size_t(offset) + size_t(limit);
    const size_t candidatesMost = filterCandidatesMost.load();
    std::vector<int64_t> seen, found;
    for (size_t wanted = std::max(need * 4, kFirstFilterChunk);; wanted *= 4) {
        wanted = std::min(wanted, candidatesMost);
        const AcceleratorIndex::Hits hits = query(wanted);
        // A write in between may have changed the candidates filtered so far.
        if (hits.unanswered || hits.ids.size() < seen.size()
            || !std::equal(seen.begin(), seen.end(), hits.ids.begin()))
            return std::nullopt;
        const QList<int64_t> part(hits.ids.begin() + qsizetype(seen.size()), hits.ids.end());
        const QSet<int64_t> pass = filter(part, where, params);
        for (int64_t id : part)
            if (pass.contains(id))
                found.push_back(id);
        seen = hits.ids;
        if (found.size() >= need)
            break;
        if (wanted >= candidatesMost || size_t(hits.count) <= seen.size())
            return std::nullopt; // the rest might pass, or too close to call
    }
    Page out;
    for (size_t k = size_t(offset); k < need; ++k)
        out.ids.append(found[k]);
    // The same rows counted (the full-text match drives, as the builder
    // writes every statement with words).
    out.total = counter(built);
    return out;
}

std::optional<SearchAccelerator::Page> SearchAccelerator::page(const BuiltQuery& built, int limit, int offset,
                                                               const Filter& filter, const Counter& counter,
                                                               const std::function<void()>& checkpoint) const
{
    if (limit <= 0 || offset < 0 || !isReady())
        return std::nullopt;
    // A change before the query runs takes the trust away again; the
    // query then answers nothing (Hits::unanswered).
    const bool copies = copiesKnown();
    std::optional<Conditions> cond;
    QList<SQLValue> restParams;
    // The index's answer for the `most` first hits, under the read lock.
    std::function<AcceleratorIndex::Hits(size_t most)> query;
    std::shared_ptr<NameRegex> regex;
    // Phrases of several words: the hits ranked from the full-text index's rows.
    bool phrases = false;
    std::optional<AcceleratorIndex::Hits> fullText;

    if (built.usesFTS && built.from == kFtsFrom && !built.params.isEmpty()
        && (cond = splitWhere(built.whereSQL, kMatch))) {
        const std::optional<QString> expr = textOf(built.params.front());
        if (!expr)
            return std::nullopt;
        restParams = built.params.mid(1);
        std::optional<AcceleratorIndex::Groups> groups;
        {
            std::lock_guard lock(queryTokenizerLock_);
            groups = groupsOf(*expr, *queryTokenizer_, &phrases);
        }
        if (!groups)
            return std::nullopt;
        QString term;
        AcceleratorIndex::Order order;
        if (built.order == kRankWithTerm && built.orderParams.size() == 2) {
            const std::optional<QString> t = textOf(built.orderParams[0]);
            const std::optional<QString> like = textOf(built.orderParams[1]);
            if (!t || !like || *like != Compiler::likeEscape(*t) + QLatin1Char('%'))
                return std::nullopt;
            term = *t;
            order = AcceleratorIndex::Order::relevanceWithTerm;
        } else if (built.order == kRank && built.orderParams.isEmpty()) {
            order = AcceleratorIndex::Order::relevance;
        } else if (const auto byName = nameOrder(built.order, built.orderParams)) {
            order = *byName;
        } else {
            return std::nullopt;
        }
        const bool skip = cond->skipRemoved;
        const std::optional<AcceleratorIndex::ItemFilter> columns = inMemory(*cond, restParams, copies);
        if (phrases) {
            // The rows come from the full-text index once: the candidates
            // cannot be taken again in rounds for a filter in SQL.
            if (!cond->rest.isEmpty())
                return std::nullopt;
            std::optional<AcceleratorIndex::Hits> found =
                fullTextHits(*expr, *groups, skip, order, term, size_t(offset) + size_t(limit), columns, checkpoint);
            if (!found)
                return std::nullopt;
            fullText = std::move(*found);
        } else {
            query = [this, groups = std::move(*groups), skip, order, term, columns](size_t most) {
                std::shared_lock read(indexLock_);
                return index_->anyWords(groups, skip, order, term, most, columns ? &*columns : nullptr);
            };
        }
    } else if (!built.usesFTS && built.from == kItemsFrom && built.whereSQL.startsWith(kWordsOrDevicesHead)) {
        // A word that also names a device: its full-text match or any item
        // of those devices, ranked by how the name meets the word.
        const qsizetype close = built.whereSQL.indexOf(QStringLiteral("))"), kWordsOrDevicesHead.size());
        if (close < 0)
            return std::nullopt;
        const QString marks = built.whereSQL.mid(kWordsOrDevicesHead.size(), close - kWordsOrDevicesHead.size());
        const qsizetype nDevices = (marks.size() + 1) / 2;
        if (marks.isEmpty() || marks != placeholders(int(nDevices)) || built.params.size() < 1 + nDevices)
            return std::nullopt;
        cond = splitWhere(built.whereSQL, built.whereSQL.left(close + 2));
        const std::optional<QString> expr = textOf(built.params.front());
        if (!cond || !expr)
            return std::nullopt;
        std::vector<std::string> devices;
        for (qsizetype k = 1; k <= nDevices; ++k) {
            const std::optional<QString> id = textOf(built.params[k]);
            if (!id)
                return std::nullopt;
            devices.push_back(id->toStdString());
        }
        std::optional<AcceleratorIndex::Groups> groups;
        {
            std::lock_guard lock(queryTokenizerLock_);
            groups = groupsOf(*expr, *queryTokenizer_);
        }
        if (!groups || groups->size() > 200)
            return std::nullopt;
        std::optional<QString> term;
        bool descending = false;
        if (built.order == kTieredByName && built.orderParams.size() == 2) {
            term = textOf(built.orderParams[0]);
            const std::optional<QString> like = textOf(built.orderParams[1]);
            if (!term || !like || *like != Compiler::likeEscape(*term) + QLatin1Char('%'))
                return std::nullopt;
        } else if (const auto byName = nameOrder(built.order, built.orderParams)) {
            descending = *byName == AcceleratorIndex::Order::nameDescending;
        } else {
            return std::nullopt;
        }
        restParams = built.params.mid(1 + nDevices);
        const std::optional<AcceleratorIndex::ItemFilter> columns = inMemory(*cond, restParams, copies);
        if (!cond->rest.isEmpty())
            return std::nullopt;
        const bool skip = cond->skipRemoved;
        query = [this, groups = std::move(*groups), devices, skip, term, descending, columns](size_t most) {
            std::shared_lock read(indexLock_);
            return index_->wordsOrDevices(groups, devices, skip, term ? &*term : nullptr, descending, most,
                                          columns ? &*columns : nullptr);
        };
    } else if (!built.usesFTS && built.from == kItemsFrom) {
        const std::optional<AcceleratorIndex::Order> order = nameOrder(built.order, built.orderParams);
        if (!order)
            return std::nullopt;
        const bool descending = *order == AcceleratorIndex::Order::nameDescending;
        if (!built.params.isEmpty() && (cond = splitWhere(built.whereSQL, kFoldedNameLike))) {
            const std::optional<QString> pattern = textOf(built.params.front());
            if (!pattern)
                return std::nullopt;
            const std::optional<QString> literal = containedLiteral(*pattern);
            restParams = built.params.mid(1);
            const bool skip = cond->skipRemoved;
            const std::optional<AcceleratorIndex::ItemFilter> columns = inMemory(*cond, restParams, copies);
            if (literal) {
                query = [this, needle = AcceleratorIndex::lowerASCII(*literal), skip, descending,
                         columns](size_t most) {
                    std::shared_lock read(indexLock_);
                    return index_->names({needle}, true, skip, descending, most, columns ? &*columns : nullptr);
                };
            } else {
                // Any other pattern (a glob's "?" and "*" in a name): its
                // literal runs drive the scan over the names, and each name
                // holding them all is matched against the whole pattern.
                auto like = std::make_shared<const LikePattern>(*pattern);
                query = [this, like, skip, descending, columns](size_t most) {
                    const AcceleratorIndex::NameTest test = [&](size_t, uint32_t, std::string_view name, bool) {
                        return like->matches(name) ? 0 : -1;
                    };
                    std::shared_lock read(indexLock_);
                    return index_->names(like->literalRuns(), true, skip, descending, most,
                                         columns ? &*columns : nullptr, &test);
                };
            }
        } else if (!built.params.isEmpty() && (cond = splitWhere(built.whereSQL, kNameRegex))) {
            const std::optional<QString> pattern = textOf(built.params.front());
            regex = pattern ? NameRegex::make(*pattern) : nullptr;
            if (!regex)
                return std::nullopt;
            restParams = built.params.mid(1);
            const std::optional<AcceleratorIndex::ItemFilter> columns = inMemory(*cond, restParams, copies);
            // Candidates filtered in rounds would ask the pattern again.
            if (!cond->rest.isEmpty())
                return std::nullopt;
            const bool skip = cond->skipRemoved;
            query = [this, regex, skip, descending, columns](size_t most) {
                const AcceleratorIndex::NameTest test = [&](size_t slot, uint32_t, std::string_view plain,
                                                            bool printable) {
                    return regex->matches(slot, plain, printable) ? 0 : -1;
                };
                std::shared_lock read(indexLock_);
                return index_->names({}, false, skip, descending, most, columns ? &*columns : nullptr, &test);
            };
        } else if ((cond = splitWhere(built.whereSQL, QString()))) {
            // The empty query, or filters alone. Every item is a candidate,
            // more than a statement per candidate pays for: only filters the
            // index holds the columns of are answered here.
            const std::optional<AcceleratorIndex::ItemFilter> columns = inMemory(*cond, built.params, copies);
            if (!cond->rest.isEmpty())
                return std::nullopt;
            const bool skip = cond->skipRemoved;
            query = [this, skip, descending, columns](size_t most) {
                std::shared_lock read(indexLock_);
                return index_->names({}, false, skip, descending, most, columns ? &*columns : nullptr);
            };
        }
    }
    if ((!query && !fullText) || (!cond->rest.isEmpty() && !filter))
        return std::nullopt;

    AcceleratorIndex::Hits hits = fullText ? std::move(*fullText) : query(size_t(offset) + size_t(limit));
    if ((regex && regex->gaveUp()) || hits.unanswered)
        return std::nullopt;
    std::vector<int64_t> found;
    int64_t count = hits.count;
    if (cond->rest.isEmpty()) {
        found = std::move(hits.ids);
    } else {
        // The total counts the candidates that pass, so every candidate is
        // needed; the first pass, for the page alone, says how many there
        // are at little cost.
        if (size_t(hits.count) > hits.ids.size()) {
            if (size_t(hits.count) > filterCandidatesMost.load())
                return counter ? manyCandidates(built, query, cond->rest, restParams, limit, offset, filter, counter)
                               : std::nullopt;
            hits = query(size_t(hits.count));
            if (size_t(hits.count) > hits.ids.size() || hits.unanswered)
                return std::nullopt; // grown since: too close to call
        }
        const QSet<int64_t> pass = filter(QList<int64_t>(hits.ids.begin(), hits.ids.end()), cond->rest, restParams);
        for (int64_t id : hits.ids)
            if (pass.contains(id))
                found.push_back(id);
        count = std::min<int64_t>(int64_t(found.size()), AcceleratorIndex::countCap);
    }
    Page out;
    const size_t end = std::min(found.size(), size_t(offset) + size_t(limit));
    for (size_t k = size_t(offset); k < end; ++k)
        out.ids.append(found[k]);
    // As runBuilt: a short first page is its own total; otherwise the count.
    out.total = (out.ids.size() >= limit || offset > 0) ? count : int64_t(offset) + out.ids.size();
    return out;
}

bool SearchAccelerator::copiesKnown() const
{
    std::shared_lock read(indexLock_);
    return index_ && index_->copiesKnown();
}

bool SearchAccelerator::vocabulary(int low, int high, const std::function<bool(std::string_view)>& wanted,
                                   const std::function<void(std::string_view, int64_t)>& found,
                                   const std::vector<std::pair<std::string, int>>* near) const
{
    if (!isReady() || low < 0 || high < low)
        return false;
    std::shared_lock read(indexLock_);
    if (near)
        index_->nearTerms(*near, size_t(low), size_t(high), wanted, found);
    else
        index_->vocabulary(size_t(low), size_t(high), wanted, found);
    return true;
}

std::optional<QList<int64_t>> SearchAccelerator::fallback(const BuiltQuery& filters, const QStringList& words,
                                                          int most, const Filter& filter) const
{
    if (words.isEmpty() || most <= 0 || !isReady() || filters.from != kItemsFrom)
        return std::nullopt;
    const bool copies = copiesKnown();
    std::optional<Conditions> cond = splitWhere(filters.whereSQL, QString());
    if (!cond)
        return std::nullopt;
    const std::optional<AcceleratorIndex::ItemFilter> columns = inMemory(*cond, filters.params, copies);
    if (!cond->rest.isEmpty() && !filter)
        return std::nullopt;
    std::vector<std::string> needles;
    for (const QString& w : words)
        needles.push_back(AcceleratorIndex::lowerASCII(w));
    auto query = [&](size_t n) {
        std::shared_lock read(indexLock_);
        return index_->names(needles, false, cond->skipRemoved, false, n, columns ? &*columns : nullptr);
    };
    if (cond->rest.isEmpty()) {
        const AcceleratorIndex::Hits hits = query(size_t(most));
        if (hits.unanswered)
            return std::nullopt;
        return QList<int64_t>(hits.ids.begin(), hits.ids.end());
    }
    // The first `most` candidates that pass, in name order. Each round asks
    // the index for more candidates (most rounds need one) and filters the
    // ones not seen yet, until enough passed or none are left.
    const size_t candidatesMost = filterCandidatesMost.load();
    QList<int64_t> out;
    std::vector<int64_t> seen;
    for (size_t wanted = std::max<size_t>(size_t(most) * 4, kFirstFilterChunk);; wanted *= 4) {
        wanted = std::min(wanted, candidatesMost);
        const AcceleratorIndex::Hits hits = query(wanted);
        // A write in between may have changed the candidates filtered so far.
        if (hits.unanswered || hits.ids.size() < seen.size()
            || !std::equal(seen.begin(), seen.end(), hits.ids.begin()))
            return std::nullopt;
        const QList<int64_t> part(hits.ids.begin() + qsizetype(seen.size()), hits.ids.end());
        const QSet<int64_t> pass = filter(part, cond->rest, filters.params);
        for (int64_t id : part)
            if (pass.contains(id) && out.size() < most)
                out.append(id);
        seen = hits.ids;
        if (out.size() >= most || size_t(hits.count) <= seen.size())
            return out;
        if (wanted >= candidatesMost)
            return std::nullopt; // the candidates beyond might still pass
    }
}

AcceleratorChanges readAcceleratorChanges(SQLiteConnection& c, const FullTextTokenizer& tokenizer,
                                          const CatalogChange& change, int64_t maxID)
{
    return readDelta(c, tokenizer, change, maxID);
}

bool applyAcceleratorChanges(const AcceleratorChanges& changes, AcceleratorIndex& index)
{
    return putDelta(changes, index);
}

} // namespace qm

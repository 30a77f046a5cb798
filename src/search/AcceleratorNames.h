#pragma once
// Name patterns and regular expressions as the accelerator matches them
// against the names its index holds (ASCII letters lowered): a LIKE
// pattern as SQLite matches it, and a caseless ICU regular expression as
// regexp() tries it.
#include "RegexBudget.h"
#include "SearchWorkers.h"

#include <QString>

#include <unicode/uregex.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The literal of a LIKE pattern "%literal%" (escapes undone), or nothing
// when the pattern holds any other wildcard.
std::optional<QString> containedLiteral(const QString& pattern);

// A regular expression over names as regexp() tries it (ICU, the same
// limits), one matcher per slot of the index's ranges, over the names the
// index holds: with ASCII letters lowered, which a case-insensitive pattern
// cannot tell apart, since lowering an ASCII letter keeps its case fold.
class NameRegex {
public:
    // Whether a caseless `pattern` cannot tell them apart: no inline flag,
    // no property or POSIX class.
    static bool answers(const QString& pattern)
    {
        for (qsizetype k = 0; k + 1 < pattern.size(); ++k) {
            const QChar c = pattern.at(k), d = pattern.at(k + 1);
            if (c == QLatin1Char('(') && d == QLatin1Char('?')) {
                const QChar e = k + 2 < pattern.size() ? pattern.at(k + 2) : QChar();
                if (!QStringLiteral(":=!<>#").contains(e) || e.isNull())
                    return false;
            }
            if (c == QLatin1Char('\\') && (d == QLatin1Char('p') || d == QLatin1Char('P')))
                return false;
            if (c == QLatin1Char('[') && d == QLatin1Char(':'))
                return false;
            if (c == QLatin1Char('\\'))
                ++k; // an escaped character is itself
        }
        return true;
    }

    // `pattern` as regexp() is bound to it caselessly; nothing for one the
    // names cannot answer (see answers()) or that does not compile.
    static std::shared_ptr<NameRegex> make(const QString& pattern)
    {
        if (!answers(pattern))
            return nullptr;
        const QString bound = QStringLiteral("(?i)") + pattern;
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
        // Once given up, the catalog answers: nothing more is tested here,
        // and a slow pattern leaves it half the search's time budget.
        if (gaveUp_.load() || RegexBudget::Clock::now() >= deadline_) {
            gaveUp_ = true;
            return false;
        }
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

    // What every printable ASCII name that matches holds, with ASCII
    // letters lowered (empty when the pattern names nothing such).
    const std::string& printableLiteral() const { return literal_; }

private:
    NameRegex() = default;
    struct Slot {
        URegularExpression* re = nullptr;
        std::vector<UChar> text;
    };
    URegularExpression* base_ = nullptr;
    const RegexBudget::Clock::time_point deadline_ = RegexBudget::Clock::now() + RegexBudget::whole / 2;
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

} // namespace qm

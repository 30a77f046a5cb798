/*
 * Builds the short phrases that say why a row matched, using only the row, the query and the
 * device label. hints() takes it as given that the row is a hit: it tests the text patterns to
 * find the place, but does not check filters again. Phrases come in a fixed order, first the text
 * match, then the filters in query order, then meaning. Dates are written by a helper that lives
 * for one call.
 */
#include "MatchExplainer.h"

#include "ByteCountFormat.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <memory>

namespace qm::MatchExplainer {

namespace {

// Medium date style, no time, in the calendar's zone and the user's locale.
class DateWriter {
public:
    // Keeps a reference, so the settings must outlive the writer.
    explicit DateWriter(const CalendarSettings& calendar) : calendar_(calendar) {}

    QString operator()(const QDateTime& date)
    {
        // The format is made at the first date and reused, so a query without date hints never
        // pays for it.
        if (!format_) {
            const icu::Locale locale = calendar_.locale.isEmpty()
                                           ? icu::Locale::getDefault()
                                           : icu::Locale(calendar_.locale.toUtf8().constData());
            format_.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
            // The format takes ownership of the calendar, hence the release().
            if (format_)
                format_->adoptCalendar(calendar_.makeCalendar().release());
        }
        if (!format_)
            return date.date().toString(Qt::ISODate);
        icu::UnicodeString out;
        format_->format(UDate(date.toMSecsSinceEpoch()), out);
        // Both sides use 16-bit units. The length is passed because ICU's buffer need not end in a
        // null.
        return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
    }

private:
    const CalendarSettings& calendar_;
    std::unique_ptr<icu::DateFormat> format_;
};

// Asks the highlighter for ranges, so a hint follows the same matching rules as the highlighting.
bool matches(const QString& text, const QList<SearchHighlighter::Pattern>& patterns, bool matchCase)
{
    return !SearchHighlighter::ranges(text, patterns, matchCase).isEmpty();
}

QString folderOf(const QString& path)
{
    // "photos/2024/a.jpg" gives "photos/2024"; a path without a slash has no folder and gives an
    // empty string.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace

QStringList hints(const CatalogRow& row, const SearchQuery& query, const std::optional<QString>& deviceLabel,
                  const CalendarSettings& calendar,
                  const std::optional<QList<SearchHighlighter::Pattern>>& givenPatterns)
{
    QStringList out;
    // Two filters on one field, such as a lower and an upper bound for the modified date, yield
    // the same phrase, which is shown once.
    auto add = [&](const QString& hint) {
        if (!out.contains(hint))
            out.append(hint);
    };
    const QList<TextTerm> positive = query.root ? query.root->positiveTerms() : QList<TextTerm>();

    const QList<SearchHighlighter::Pattern> pats =
        givenPatterns ? *givenPatterns : SearchHighlighter::patterns(query);
    if (!pats.isEmpty()) {
        const bool matchCase = query.options.matchCase;
        // The first place that matches ends the chain, so a word in both name and folder is
        // reported as "name" only. The last branch concludes by elimination that the hit lies in
        // something not tested here.
        if (matches(row.name, pats, matchCase))
            add(QStringLiteral("name"));
        else if (matches(folderOf(row.path), pats, matchCase))
            add(QStringLiteral("folder name"));
        else if (matches(row.ext, pats, matchCase) || matches(row.kindName(), pats, matchCase))
            add(QStringLiteral("kind or extension"));
        else if (deviceLabel && matches(*deviceLabel, pats, matchCase))
            add(QStringLiteral("device name"));
        else
            add(QStringLiteral("metadata, tags, notes or contents"));
        // Comes in addition to the place found above, and rests on the query's scope alone.
        for (const TextTerm& t : positive)
            if (t.scope == SearchScope::content) {
                add(QStringLiteral("file contents"));
                break;
            }
    }

    DateWriter date(calendar);
    const QList<FilterValue> filters = query.root ? query.root->filters() : QList<FilterValue>();
    for (const FilterValue& f : filters) {
        if (f.as<FilterValue::Kinds>()) {
            // Names the row's own kind, so a filter listing several kinds still gives one phrase.
            add(QStringLiteral("kind: ") + ItemKinds::displayName(row.kind));
        } else if (const auto* s = f.as<FilterValue::Strings>()) {
            switch (s->key) {
            case StrKey::ext: add(QStringLiteral("extension: .") + row.ext); break;
            case StrKey::device:
                if (deviceLabel)
                    add(QStringLiteral("device: ") + *deviceLabel);
                break;
            case StrKey::tag: add(QStringLiteral("tag")); break;
            default: break;
            }
        } else if (const auto* n = f.as<FilterValue::Number>()) {
            // Other number fields give no hint.
            if (n->field == NumField::size)
                add(QStringLiteral("size ") + ByteCountFormat::file(row.size));
        } else {
            // Time-of-day and weekday filters count only for the modified date; on another field
            // they leave this empty and add nothing.
            std::optional<DateField> field;
            if (const auto* d = f.as<FilterValue::Date>())
                field = d->field;
            else if (const auto* t = f.as<FilterValue::TimeOfDay>(); t && t->field == DateField::modified)
                field = t->field;
            else if (const auto* w = f.as<FilterValue::Weekdays>(); w && w->field == DateField::modified)
                field = w->field;
            if (field) {
                switch (*field) {
                case DateField::modified:
                    // The modified and created dates can be absent, and then no phrase is added.
                    if (row.modified)
                        add(QStringLiteral("modified ") + date(*row.modified));
                    break;
                case DateField::created:
                    if (row.created)
                        add(QStringLiteral("created ") + date(*row.created));
                    break;
                case DateField::added: add(QStringLiteral("added ") + date(row.firstSeen)); break;
                case DateField::lastseen: add(QStringLiteral("last seen ") + date(row.lastSeen)); break;
                case DateField::taken: add(QStringLiteral("taken date")); break;
                }
            } else if (const auto* flag = f.as<FilterValue::Flag>(); flag && flag->value) {
                // Only a flag whose value is true gets here; a filter for files without copies
                // must not claim one.
                if (flag->key == FlagKey::duplicate)
                    add(QStringLiteral("copy on another device"));
                else if (flag->key == FlagKey::singlecopy)
                    add(QStringLiteral("only copy"));
            }
        }
    }

    for (const TextTerm& t : positive)
        if (t.semantic) {
            // Tells that the query has a meaning term, not that this row was found by it.
            add(QStringLiteral("similar in meaning"));
            break;
        }
    return out;
}

} // namespace qm::MatchExplainer

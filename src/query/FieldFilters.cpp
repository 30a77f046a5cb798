// The field-filter step of the parser: the vocabulary of field names, what
// each makes of its value (a filter, a text term with modifiers, or a change
// of the query's options) and the warnings for values that do not read.
#include "QueryParserState.h"

#include "ItemKind.h"
#include "QueryValues.h"

#include <QHash>

namespace qm::QueryParser {

namespace {

// What a field name does, apart from how it is spelled. fieldTable maps the spellings to these
// values and the switch in fieldNode gives each its behaviour, so a new entry needs both.
enum class Field {
    // options
    matchCase, diacritics, fuzzy,
    // filters
    kind, ext, size, duration, width, height, dimensions, bitrate, pages, depth,
    // timeOfDay and weekday each stand for several names; fieldNode works out which date is meant
    // from the name as typed.
    modified, created, added, lastseen, taken, before, after, timeOfDay, weekday,
    device, volume, location, tag, in, hash, sha,
    online, duplicate, singlecopy, hidden, inarchive, snapshot, removed, folder, has, orientation,
    // text terms
    name, path, metadata, tags, notes, content, all, contains, startsWith, endsWith, exact, word, regex,
    // Shared by all names from metaOperators; the name itself travels on as the metadata key.
    meaning, metaKey,
};

const QHash<QString, Field>& fieldTable()
{
    static const QHash<QString, Field> table = [] {
        QHash<QString, Field> t;
        // A name added twice would silently take the later meaning, since insert replaces an
        // existing entry.
        auto add = [&t](std::initializer_list<const char*> names, Field f) {
            for (const char* n : names)
                t.insert(QLatin1String(n), f);
        };
        add({"case", "matchcase"}, Field::matchCase);
        add({"diacritics", "accents"}, Field::diacritics);
        add({"fuzzy", "typo"}, Field::fuzzy);
        add({"kind", "type"}, Field::kind);
        add({"ext", "extension"}, Field::ext);
        add({"size"}, Field::size);
        add({"duration", "length", "dur"}, Field::duration);
        add({"width"}, Field::width);
        add({"height"}, Field::height);
        add({"dimensions", "dim", "resolution"}, Field::dimensions);
        add({"bitrate"}, Field::bitrate);
        add({"pages"}, Field::pages);
        add({"depth"}, Field::depth);
        add({"modified", "mod", "date"}, Field::modified);
        add({"created"}, Field::created);
        add({"added", "firstseen"}, Field::added);
        add({"lastseen", "seen"}, Field::lastseen);
        add({"taken", "shot"}, Field::taken);
        add({"before"}, Field::before);
        add({"after"}, Field::after);
        // fieldNode cuts the last four letters to find the date, so a new name here must be a
        // dateField name followed by "time". Plain "time" leaves nothing and means the modified
        // date.
        add({"modifiedtime", "createdtime", "addedtime", "lastseentime", "takentime", "time"}, Field::timeOfDay);
        // The date is found by removing "weekday" from the name. "weekday" leaves nothing and
        // "dow" is left unchanged, and dateField turns both into the modified date.
        add({"weekday", "dow", "modifiedweekday", "createdweekday", "addedweekday", "lastseenweekday",
             "takenweekday"},
            Field::weekday);
        add({"device", "drive", "disk"}, Field::device);
        add({"volume", "vol"}, Field::volume);
        add({"location", "loc"}, Field::location);
        // Not the same as "tags" below: "tag" builds a filter on tag values, "tags" a text term
        // searched within the tags.
        add({"tag"}, Field::tag);
        add({"in"}, Field::in);
        add({"hash"}, Field::hash);
        add({"sha256", "sha"}, Field::sha);
        add({"online", "available"}, Field::online);
        add({"duplicate", "dupe"}, Field::duplicate);
        add({"singlecopy", "single"}, Field::singlecopy);
        add({"hidden"}, Field::hidden);
        add({"inarchive", "archived"}, Field::inarchive);
        add({"snapshot", "timemachine", "tm"}, Field::snapshot);
        add({"removed", "deleted"}, Field::removed);
        add({"folder"}, Field::folder);
        add({"has"}, Field::has);
        add({"orientation"}, Field::orientation);
        add({"name"}, Field::name);
        add({"path"}, Field::path);
        add({"meta", "metadata"}, Field::metadata);
        add({"tags"}, Field::tags);
        add({"note", "notes"}, Field::notes);
        add({"content", "contents", "body"}, Field::content);
        add({"all", "any"}, Field::all);
        add({"contains"}, Field::contains);
        add({"startswith", "begins", "starts"}, Field::startsWith);
        add({"endswith", "ends", "suffix"}, Field::endsWith);
        add({"exact", "is"}, Field::exact);
        add({"word", "whole"}, Field::word);
        add({"regex", "re"}, Field::regex);
        add({"meaning", "about", "semantic"}, Field::meaning);
        // The metadata keys come last, so no name above can be taken by one.
        for (const QString& key : ParserState::metaOperators())
            if (!t.contains(key))
                t.insert(key, Field::metaKey);
        return t;
    }();
    return table;
}

QString couldNotRead(const QString& value, const QString& field)
{
    return QStringLiteral("Could not read \"") + value + QStringLiteral("\" for ") + field + QLatin1Char(':');
}

} // namespace

// Fields whose unquoted value is split at commas. The check uses the name as typed, so every
// spelling needs its own entry, "kind" as well as "type". For other fields a comma stays part of
// the value.
const QStringList& ParserState::commaFields()
{
    static const QStringList fields = {
        QStringLiteral("kind"),     QStringLiteral("type"),   QStringLiteral("ext"),   QStringLiteral("extension"),
        QStringLiteral("tag"),      QStringLiteral("device"), QStringLiteral("drive"), QStringLiteral("disk"),
        QStringLiteral("volume"),   QStringLiteral("vol"),    QStringLiteral("location"), QStringLiteral("loc"),
        QStringLiteral("weekday"),  QStringLiteral("dow"),    QStringLiteral("has"),
    };
    return fields;
}

// Each name here becomes a field of its own through fieldTable, and fieldNode passes it on
// unchanged as the key to search.
const QStringList& ParserState::metaOperators()
{
    static const QStringList keys = {
        QStringLiteral("artist"), QStringLiteral("album"), QStringLiteral("title"),   QStringLiteral("author"),
        QStringLiteral("camera"), QStringLiteral("lens"),  QStringLiteral("codec"),   QStringLiteral("genre"),
        QStringLiteral("make"),   QStringLiteral("model"), QStringLiteral("comment"),
    };
    return keys;
}

// Falls back to the modified date for each name it does not know, the empty one included; the time
// and weekday fields rely on that for their short forms.
DateField ParserState::dateField(const QString& name)
{
    if (name == QLatin1String("created"))
        return DateField::created;
    if (name == QLatin1String("added"))
        return DateField::added;
    if (name == QLatin1String("lastseen"))
        return DateField::lastseen;
    if (name == QLatin1String("taken"))
        return DateField::taken;
    return DateField::modified;
}

// Removes one leading sign at most, so "--a" becomes "-a". fieldNode uses it to keep the sign out
// of the text stored with a filter.
QString ParserState::stripNegation(const QString& text)
{
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('!')) || text.startsWith(QLatin1Char('+')))
        return text.mid(1);
    return text;
}

// A single node is returned as it is, so no group of one is built. Only an empty list gives an
// absent result, and callers that dereference the result must rule that out first.
std::optional<QueryNode> ParserState::combine(std::vector<QueryNode> nodes, bool all)
{
    if (nodes.empty())
        return std::nullopt;
    if (nodes.size() == 1)
        return std::move(nodes.front());
    return all ? QueryNode::makeAnd(std::move(nodes)) : QueryNode::makeOr(std::move(nodes));
}

// Splits the value of a field into its alternatives and tells whether all of them must hold. There
// are three sources: a bracketed group, a comma list, or the value as a whole.
std::pair<QStringList, bool> ParserState::alternatives(const QString& field, const Lexeme& lexeme) const
{
    if (lexeme.group) {
        QStringList values;
        bool all = false;
        for (const Lexeme& l : *lexeme.group) {
            // One "and" anywhere makes the whole group an "and": the words red and blue joined by
            // it give {red, blue} with true. Other lexemes that are not words are passed over.
            if (l.kind == Lexeme::Kind::and_)
                all = true;
            else if (l.kind == Lexeme::Kind::word && !l.value.isEmpty())
                values.append(l.value);
        }
        return {values, all};
    }
    // Quotes keep the commas: tag:"red, blue" is one value, while tag:red,blue is two. Empty
    // pieces are dropped, so a trailing comma adds nothing.
    if (!lexeme.quoted && commaFields().contains(field)) {
        QStringList values;
        for (const QString& piece : lexeme.value.split(QLatin1Char(','))) {
            const QString v = QueryValues::trimSpacesAndTabs(piece);
            if (!v.isEmpty())
                values.append(v);
        }
        return {values, false};
    }
    // This value may be empty; fieldNode checks for that.
    return {QStringList{lexeme.value}, false};
}

// Turns one field and its value into a node, a change of option, a warning, or the answer that
// this is no filter. The values are split first, then the name is looked up, and the switch picks
// one of the small builders defined before it.
ParserState::FieldResult ParserState::fieldNode(const QString& field, const Lexeme& lexeme)
{
    using Result = FieldResult;
    // The text kept with each filter node. A lexeme without source text gets an equivalent built
    // from the field and value, such as "size:5".
    const QString raw = lexeme.rawText.isEmpty() ? field + QLatin1Char(':') + lexeme.value
                                                 : stripNegation(lexeme.rawText);
    const auto alts = alternatives(field, lexeme);
    const QStringList& values = alts.first;
    const bool all = alts.second;
    // Covers an empty list as well as an empty value. Everything below depends on it:
    // values.front() needs an element, and the builders dereference the result of combine, which
    // is absent for an empty list.
    if (std::none_of(values.begin(), values.end(), [](const QString& v) { return !v.isEmpty(); }))
        return Result::makeNotAFilter();

    const auto found = fieldTable().constFind(field);
    if (found == fieldTable().constEnd())
        return Result::makeNotAFilter();
    const Field f = *found;

    // One node per value; the first value that does not read makes the whole
    // word invalid.
    auto each = [&](auto&& read) -> Result {
        std::vector<QueryNode> nodes;
        for (const QString& v : values) {
            std::optional<QueryNode> n = read(v);
            // Nodes built for earlier values are dropped, and the warning names the value that
            // failed rather than the whole list.
            if (!n)
                return Result::makeInvalid(couldNotRead(v, field));
            nodes.push_back(std::move(*n));
        }
        // The result can be dereferenced because there is at least one value, and each value has
        // either added a node or returned above.
        return Result::makeNode(*combine(std::move(nodes), all), QueryToken::Kind::filter);
    };
    // Every filter node made from one word carries the same text, also when the word yields
    // several nodes.
    auto filterNode = [&raw](FilterValue v) { return QueryNode::makeFilter(std::move(v), raw); };
    // Puts all values into one filter instead of building a node for each. Nothing is parsed, so
    // these fields cannot produce a warning.
    auto list = [&](StrKey key, QStringList vs) {
        return Result::makeNode(filterNode(FilterValue::strings(key, std::move(vs))), QueryToken::Kind::filter);
    };
    // The reader turns a value into an optional range; an absent one passes through each and
    // becomes the warning.
    auto numberEach = [&](NumField nf, auto&& reader) {
        return each([&](const QString& v) -> std::optional<QueryNode> {
            const auto r = reader(v);
            if (!r)
                return std::nullopt;
            return filterNode(FilterValue::number(nf, *r));
        });
    };
    auto countRange = [](const QString& v) { return QueryValues::parseRange(v, &QueryValues::parseCount); };
    // Leaves the use of the parsed range to the caller, so one field can keep both ends while
    // another takes a single edge. Relative dates count from the parser's own now, so all dates in
    // a query share one reference time.
    auto dateEach = [&](auto&& shape) {
        return each([&](const QString& v) -> std::optional<QueryNode> {
            const auto d = QueryValues::parseDate(v, now, calendar);
            if (!d)
                return std::nullopt;
            return filterNode(shape(*d));
        });
    };
    auto dateIn = [&dateEach](DateField df) {
        return dateEach([df](const DateRange& d) { return FilterValue::date(df, d); });
    };
    // The parsed answer is stored in the filter, so hidden:no builds a filter for items that are
    // not hidden instead of building none.
    auto flagEach = [&](FlagKey key) {
        return each([&](const QString& v) -> std::optional<QueryNode> {
            const auto b = QueryValues::parseBool(v);
            if (!b)
                return std::nullopt;
            return filterNode(FilterValue::flag(key, *b));
        });
    };
    // The modifiers of a text operator, gathered so that text can apply the same set to each
    // value. A mode or scope left unset is passed on unset.
    struct Mods {
        std::optional<TextMatchMode> mode;
        std::optional<SearchScope> scope;
        bool regex = false;
        bool fuzzy = false;
        bool semantic = false;
        std::optional<QString> metaField;
        // Drops the quoted mark of the lexeme, for operators where quotes are not meant to change
        // the match.
        bool forceUnquoted = false;
    };
    auto where = [](std::optional<TextMatchMode> mode, std::optional<SearchScope> scope) {
        Mods m;
        m.mode = mode;
        m.scope = scope;
        return m;
    };
    // Builds one term per value, joined by "and" or "or" as alternatives decided. The quoted mark
    // comes from the lexeme as a whole, not from the single words of a group.
    auto text = [&](Mods m, QueryToken::Kind kind = QueryToken::Kind::textOperator) {
        std::vector<QueryNode> nodes;
        for (const QString& v : values) {
            TextTerm t;
            t.text = v;
            t.quoted = m.forceUnquoted ? false : lexeme.quoted;
            t.mode = m.mode;
            t.scope = m.scope;
            t.regex = m.regex;
            t.fuzzy = m.fuzzy;
            t.semantic = m.semantic;
            t.metaField = m.metaField;
            nodes.push_back(QueryNode::makeText(std::move(t)));
        }
        return Result::makeNode(*combine(std::move(nodes), all), kind);
    };

    switch (f) {
    case Field::matchCase:
    case Field::diacritics: {
        // A setting holds for the whole query, so only the first value is read. No node results;
        // the change is made directly in the shared options, and a later use of the same field
        // overwrites it.
        const auto b = QueryValues::parseBool(values.front());
        if (!b)
            return Result::makeInvalid(f == Field::matchCase ? QStringLiteral("case: expects yes or no")
                                                             : QStringLiteral("diacritics: expects yes or no"));
        (f == Field::matchCase ? options.matchCase : options.diacriticSensitive) = *b;
        return Result::makeOption();
    }
    // Has two meanings. An unquoted yes or no switches fuzzy matching for the whole query; other
    // text, a quoted value or a group becomes a term that is itself matched fuzzily, so
    // fuzzy:"yes" looks for the word yes.
    case Field::fuzzy: {
        const auto b = QueryValues::parseBool(values.front());
        if (b && !lexeme.quoted && !lexeme.group) {
            options.fuzzy = *b;
            return Result::makeOption();
        }
        Mods m;
        m.fuzzy = true;
        // The quotes have done their work by telling a word from a setting, so the term does not
        // carry them.
        m.forceUnquoted = true;
        return text(m);
    }

    case Field::kind:
        return each([&](const QString& v) -> std::optional<QueryNode> {
            // One search term may stand for several kinds; they go into a single filter, and an
            // empty list means the term is unknown.
            QList<ItemKind> kinds = ItemKinds::fromSearchTerm(v);
            if (kinds.isEmpty())
                return std::nullopt;
            return filterNode(FilterValue::kinds(std::move(kinds)));
        });
    case Field::ext:
        return each([&](const QString& v) -> std::optional<QueryNode> {
            QString e = v.toLower();
            // Trims dots at both ends only, so ".tar.gz" becomes "tar.gz" and keeps its inner dot.
            // A value of nothing but dots ends up empty and is reported as unreadable.
            qsizetype b = 0;
            qsizetype end = e.size();
            while (b < end && e.at(b) == QLatin1Char('.'))
                ++b;
            while (end > b && e.at(end - 1) == QLatin1Char('.'))
                --end;
            e = e.mid(b, end - b);
            // The filter value is plain text, so the character that stands for an escaped star is
            // turned back into a star.
            e.replace(QChar(TextTerm::escapedStar), QLatin1Char('*'));
            if (e.isEmpty())
                return std::nullopt;
            return filterNode(FilterValue::strings(StrKey::ext, {e}));
        });
    case Field::size: return numberEach(NumField::size, &QueryValues::parseSizeRange);
    case Field::duration:
        return numberEach(NumField::duration,
                          [](const QString& v) { return QueryValues::parseRange(v, &QueryValues::parseDuration); });
    case Field::width: return numberEach(NumField::width, countRange);
    case Field::height: return numberEach(NumField::height, countRange);
    case Field::pages: return numberEach(NumField::pages, countRange);
    case Field::depth: return numberEach(NumField::depth, countRange);
    case Field::bitrate:
        return numberEach(NumField::bitrate,
                          [](const QString& v) { return QueryValues::parseRange(v, &QueryValues::parseBitrate); });
    case Field::dimensions:
        // Each value becomes its own pair of width and height joined by "and". With several
        // alternatives the pairs stay together, so the width of one is not matched with the height
        // of another.
        return each([&](const QString& v) -> std::optional<QueryNode> {
            const auto d = QueryValues::parseDimensionRanges(v);
            if (!d)
                return std::nullopt;
            return QueryNode::makeAnd({filterNode(FilterValue::number(NumField::width, d->first)),
                                       filterNode(FilterValue::number(NumField::height, d->second))});
        });

    case Field::modified: return dateIn(DateField::modified);
    case Field::created: return dateIn(DateField::created);
    case Field::added: return dateIn(DateField::added);
    case Field::lastseen: return dateIn(DateField::lastseen);
    case Field::taken: return dateIn(DateField::taken);
    // Takes the start of the named period as its end, so before:2024 stops at 1 January 2024 and
    // leaves out the whole year.
    case Field::before:
        return dateEach([](const DateRange& d) { return FilterValue::date(DateField::modified, {std::nullopt, d.from}); });
    // The counterpart takes the end of the period as its start: after:2024 begins at 1 January
    // 2025.
    case Field::after:
        return dateEach([](const DateRange& d) { return FilterValue::date(DateField::modified, {d.to, std::nullopt}); });
    case Field::timeOfDay: {
        // Cuts "time" off the name: "createdtime" leaves "created", and plain "time" leaves an
        // empty name, which dateField reads as modified.
        const DateField df = dateField(field.left(field.size() - 4));
        return each([&](const QString& v) -> std::optional<QueryNode> {
            const auto t = QueryValues::parseTimeRange(v);
            if (!t)
                return std::nullopt;
            return filterNode(FilterValue::timeOfDay(df, *t));
        });
    }
    case Field::weekday: {
        QString stem = field;
        stem.remove(QLatin1String("weekday"));
        // The values are joined again because parseWeekdays does its own splitting and returns one
        // set. A group and a comma list therefore read alike, and names missing from commaFields,
        // such as "createdweekday", can still take "sat,sun".
        const QString joined = values.join(QLatin1Char(','));
        const auto days = QueryValues::parseWeekdays(joined);
        if (!days)
            return Result::makeInvalid(QStringLiteral("Could not read \"") + joined
                                       + QStringLiteral("\" as weekdays (try mon..fri or sat,sun)"));
        return Result::makeNode(filterNode(FilterValue::weekdays(dateField(stem), *days)), QueryToken::Kind::filter);
    }

    case Field::device: return list(StrKey::device, values);
    case Field::volume: return list(StrKey::volume, values);
    case Field::location: return list(StrKey::location, values);
    case Field::tag: return list(StrKey::tag, values);
    case Field::in: return list(StrKey::inPath, values);
    // Lowered so that the case in which the hex digits were typed makes no difference to the value
    // passed on.
    case Field::hash: {
        QStringList lowered;
        for (const QString& v : values)
            lowered.append(v.toLower());
        return list(StrKey::hash, lowered);
    }
    // Uses the same key as hash, with the algorithm put in front: sha:AB12 becomes "sha256:ab12".
    case Field::sha: {
        QStringList prefixed;
        for (const QString& v : values)
            prefixed.append(QStringLiteral("sha256:") + v.toLower());
        return list(StrKey::hash, prefixed);
    }

    case Field::online: return flagEach(FlagKey::online);
    case Field::duplicate: return flagEach(FlagKey::duplicate);
    case Field::singlecopy: return flagEach(FlagKey::singlecopy);
    case Field::hidden: return flagEach(FlagKey::hidden);
    case Field::inarchive: return flagEach(FlagKey::inarchive);
    case Field::snapshot: return flagEach(FlagKey::snapshot);
    case Field::removed: return flagEach(FlagKey::removed);
    // Also has two meanings: a single yes or no asks whether the item is a folder, and other
    // values are searched for in the path.
    case Field::folder:
        if (values.size() == 1) {
            if (const auto b = QueryValues::parseBool(values.front()))
                return Result::makeNode(filterNode(FilterValue::flag(FlagKey::folder, *b)), QueryToken::Kind::filter);
        }
        return text(where(std::nullopt, SearchScope::path));
    case Field::has:
        return each([&](const QString& v) -> std::optional<QueryNode> {
            // The plural forms are mapped to the singular keys before the lookup, so both
            // spellings work.
            QString key = v.toLower();
            if (key == QLatin1String("thumbnails"))
                key = QStringLiteral("thumbnail");
            else if (key == QLatin1String("notes"))
                key = QStringLiteral("note");
            const auto k = HasKeys::fromRaw(key);
            if (!k)
                return std::nullopt;
            return filterNode(FilterValue::has(*k, true));
        });
    case Field::orientation:
        return each([&](const QString& v) -> std::optional<QueryNode> {
            const auto o = Orientations::fromRaw(v.toLower());
            if (!o)
                return std::nullopt;
            return filterNode(FilterValue::orientation(*o));
        });

    // The operators from here to "all" only choose where to search and leave the match mode unset.
    case Field::name: return text(where(std::nullopt, SearchScope::name));
    case Field::path: return text(where(std::nullopt, SearchScope::path));
    case Field::metadata: return text(where(std::nullopt, SearchScope::metadata));
    case Field::tags: return text(where(std::nullopt, SearchScope::tags));
    case Field::notes: return text(where(std::nullopt, SearchScope::notes));
    case Field::content: return text(where(std::nullopt, SearchScope::content));
    case Field::all: return text(where(std::nullopt, SearchScope::all));
    // From here to "exact" the mode is fixed as well, and the search is limited to the name.
    case Field::contains: return text(where(TextMatchMode::contains, SearchScope::name));
    case Field::startsWith: return text(where(TextMatchMode::startsWith, SearchScope::name));
    case Field::endsWith: return text(where(TextMatchMode::endsWith, SearchScope::name));
    case Field::exact: return text(where(TextMatchMode::exact, SearchScope::name));
    // Fixes the mode but not the scope, the reverse of the scope operators above.
    case Field::word: return text(where(TextMatchMode::wholeWord, std::nullopt));
    case Field::regex: {
        Mods m;
        m.regex = true;
        // Quotes around a pattern are not passed on, so they do not alter how it is matched.
        m.forceUnquoted = true;
        // Gives the token its own kind, unlike the other text operators, which share the default.
        return text(m, QueryToken::Kind::regex);
    }
    case Field::meaning: {
        Mods m;
        m.semantic = true;
        return text(m);
    }
    // artist:bach becomes a term for "bach" in the metadata scope, with "artist" as the key.
    case Field::metaKey: {
        Mods m;
        m.scope = SearchScope::metadata;
        m.metaField = field;
        return text(m);
    }
    }
    // Each value of Field has a case that returns, so this is reached only by one added to the
    // enum without a case; its word is then not treated as a filter.
    return Result::makeNotAFilter();
}

} // namespace qm::QueryParser

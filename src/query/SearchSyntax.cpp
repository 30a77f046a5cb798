/*
 * Holds the table of search operators and completes what is typed in the search field. suggestions
 * cuts off the last word and its leading sign, then offers operator names and recent searches if
 * the word has no field before a colon, or values for that field if it has. Completions of a word
 * put the untouched head and the sign back in front, so a replacement stands for the entire text,
 * not just the word. The operator table and the set of yes/no fields are built once, on first use,
 * and shared by reference.
 */
#include "SearchSyntax.h"

#include "FilterValue.h"
#include "ItemKind.h"
#include "ValueText.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <initializer_list>
#include <optional>

namespace qm::SearchSyntax {

namespace {

// Builds one table entry from literals. Summary and example are read as UTF-8 and may hold any
// character; name, aliases and category are read as Latin-1, so keep those ASCII. Names and
// aliases must also be lower case, since typed words are lower-cased before they are compared.
SyntaxOperator row(const char* name, std::initializer_list<const char*> aliases, const char* summary,
                   const char* example, const char* category)
{
    SyntaxOperator op;
    op.name = QLatin1String(name);
    for (const char* a : aliases)
        op.aliases.append(QLatin1String(a));
    op.summary = QString::fromUtf8(summary);
    op.example = QString::fromUtf8(example);
    op.category = QLatin1String(category);
    return op;
}

// Looks at a single UTF-16 unit, which is enough: Unicode's white space all lies in the basic
// plane, and half of a surrogate pair is never white space.
bool isWhiteSpace(QChar c)
{
    return u_isUWhiteSpace(UChar32(c.unicode()));
}

// What can be offered after a field's colon. The candidates are offered in list order, and
// `detail` is the label shown with each of them. `quoted` marks free text such as labels and tags,
// which may need quotes; it is false for fixed words and extensions, which are written as they
// are.
struct ValueSource {
    QStringList candidates;
    QString detail;
    bool quoted = false;
};

// Follows the full list of kinds, so a new kind is offered without a change here. Disk images are
// offered as "diskimage" in place of their raw value.
QStringList kindCandidates()
{
    QStringList out;
    for (ItemKind k : ItemKinds::allCases())
        out.append(k == ItemKind::diskImage ? QStringLiteral("diskimage") : ItemKinds::toRaw(k));
    return out;
}

// Taken from the key list itself, so the candidates stay in step with the has: keys.
QStringList hasCandidates()
{
    QStringList out;
    for (HasKey k : HasKeys::allCases())
        out.append(HasKeys::toRaw(k));
    return out;
}

// Exact comparison, so the caller must pass the field already in lower case.
bool fieldIn(const QString& field, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&field](const char* n) { return field == QLatin1String(n); });
}

// Chooses the candidates for a field. The aliases are spelled out here, apart from the operator
// table, so an alias added there gets values only if it is added here too, or to boolFields for a
// yes/no field. A field without a source gives nullopt, and then nothing is suggested.
std::optional<ValueSource> valueSource(const QString& field, const SuggestionContext& ctx)
{
    if (fieldIn(field, {"kind", "type"}))
        return ValueSource{kindCandidates(), QStringLiteral("Kind"), false};
    if (fieldIn(field, {"ext", "extension"}))
        return ValueSource{ctx.extensions, QStringLiteral("Extension"), false};
    // Device labels are free text: "Archive 2" would fall apart at the blank if it were inserted
    // without quotes.
    if (fieldIn(field, {"device", "drive", "disk"}))
        return ValueSource{ctx.deviceLabels, QStringLiteral("Device"), true};
    if (fieldIn(field, {"tag"}))
        return ValueSource{ctx.tags, QStringLiteral("Tag"), true};
    if (fieldIn(field, {"volume", "vol"}))
        return ValueSource{ctx.volumeNames, QStringLiteral("Volume"), true};
    if (fieldIn(field, {"location", "loc"}))
        return ValueSource{ctx.locations, QStringLiteral("Location"), true};
    if (fieldIn(field, {"has"}))
        return ValueSource{hasCandidates(), QStringLiteral("Has"), false};
    if (fieldIn(field, {"orientation"}))
        return ValueSource{{QStringLiteral("landscape"), QStringLiteral("portrait"), QStringLiteral("square")},
                           QStringLiteral("Orientation"), false};
    if (fieldIn(field, {"weekday", "dow"}))
        return ValueSource{{QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"), QStringLiteral("thu"),
                            QStringLiteral("fri"), QStringLiteral("sat"), QStringLiteral("sun"),
                            QStringLiteral("weekend"), QStringLiteral("weekdays"), QStringLiteral("mon..fri")},
                           QStringLiteral("Day"), false};
    // Samples of the syntax rather than a full list. They are filtered like any candidate: typing
    // "mb" keeps ">100MB", "<1MB" and "10MB..2GB" and drops ">1GB".
    if (fieldIn(field, {"size"}))
        return ValueSource{{QStringLiteral(">1GB"), QStringLiteral(">100MB"), QStringLiteral("<1MB"),
                            QStringLiteral("10MB..2GB")},
                           QStringLiteral("Size"), false};
    if (fieldIn(field, {"modified", "mod", "date", "created", "added", "lastseen", "taken", "before", "after"}))
        return ValueSource{{QStringLiteral("today"), QStringLiteral("yesterday"), QStringLiteral("this-week"),
                            QStringLiteral("last-week"), QStringLiteral("this-month"), QStringLiteral("last-month"),
                            QStringLiteral("this-year"), QStringLiteral("last-year"), QStringLiteral("last-7-days"),
                            QStringLiteral("last-30-days"), QStringLiteral("last-90-days"), QStringLiteral("7d"),
                            QStringLiteral("<30d"), QStringLiteral(">2020")},
                           QStringLiteral("Date"), false};
    // Covers the names and aliases of the yes/no fields with one lookup, so a field added to
    // boolFields gets these two values at once.
    if (boolFields().contains(field))
        return ValueSource{{QStringLiteral("yes"), QStringLiteral("no")}, QStringLiteral("Yes or no"), false};
    return std::nullopt;
}

// Only the replacement decides what counts as a duplicate, since two entries that insert the same
// text would do the same thing. The first one stays; the result tells whether the new one was
// added.
bool addUnique(QList<Suggestion>& list, Suggestion s)
{
    if (std::any_of(list.begin(), list.end(), [&s](const Suggestion& e) { return e.replacement == s.replacement; }))
        return false;
    list.append(std::move(s));
    return true;
}

// Offers operators whose name or an alias starts with the word, then fills the remaining places
// with recent searches. The main name is inserted even when an alias matched: "dri" matches
// "drive" and offers "device:". With an empty word, as after a lone "-", every operator matches
// and the table's first rows are offered up to the limit.
QList<Suggestion> fieldNames(const QString& text, const QString& head, const QString& prefix, const QString& word,
                             const SuggestionContext& ctx, int limit)
{
    QList<Suggestion> out;
    const QString key = word.toLower();
    for (const SyntaxOperator& op : operators()) {
        const bool matches = op.name.startsWith(key)
            || std::any_of(op.aliases.begin(), op.aliases.end(), [&key](const QString& a) { return a.startsWith(key); });
        if (!matches)
            continue;
        addUnique(out, {head + prefix + op.name + QLatin1Char(':'), op.name + QLatin1Char(':'), op.summary});
        // Checked after adding, which keeps to the limit only because suggestions has already
        // refused limits below 1.
        if (out.size() >= limit)
            break;
    }
    // Recent searches are compared with the whole text, not the last word, because accepting one
    // replaces everything. The prefix test ignores case but the equality test does not, so typing
    // "beach" still offers an earlier "Beach".
    const QString typed = text.toLower();
    for (const QString& recent : ctx.recentSearches) {
        if (!recent.toLower().startsWith(typed) || recent == text)
            continue;
        // Checked before adding, because the operators may already have filled the list.
        if (out.size() >= limit)
            return out;
        out.append({recent, recent, QStringLiteral("Recent search")});
    }
    return out;
}

// Completes the part after the colon. For `cats device:"arc` the head is `cats `, the field
// "device" and the partial value "arc"; the label "Archive 2" contains it, so the replacement is
// the head, then "device:", then the quoted label. `colon` must be the position of a colon in
// `word`.
QList<Suggestion> values(const QString& head, const QString& prefix, const QString& word, qsizetype colon,
                         const SuggestionContext& ctx, int limit)
{
    const QString field = word.left(colon).toLower();
    QString partial = word.mid(colon + 1);
    // An opening quote typed by the user is not part of the value and would keep every candidate
    // from matching. It is not copied either: quote decides afresh whether the result needs
    // quotes.
    if (partial.startsWith(QLatin1Char('"')))
        partial.remove(0, 1);
    partial = partial.toLower();

    QList<Suggestion> out;
    const auto source = valueSource(field, ctx);
    if (!source)
        return out;
    for (const QString& candidate : source->candidates) {
        if (out.size() >= limit)
            break;
        // Matches anywhere in the candidate, not only at its start, so "week" finds "this-week"
        // and "last-week". With nothing typed after the colon, candidates are offered from the
        // first.
        if (!partial.isEmpty() && !candidate.toLower().contains(partial))
            continue;
        const QString written = source->quoted ? quote(candidate) : candidate;
        // Keeps the field name the user typed, in lower case, even if it is an alias: "drive:arc"
        // stays a "drive:" search. The display text is the bare candidate without field or quotes.
        addUnique(out, {head + prefix + field + QLatin1Char(':') + written, candidate, source->detail});
    }
    return out;
}

} // namespace

// The order of the rows matters: fieldNames walks them from the top and stops at its limit, so
// earlier rows win when many match. The returned reference stays valid until the program ends.
const QList<SyntaxOperator>& operators()
{
    static const QList<SyntaxOperator> table = {
        row("name", {}, "Search only in file names", "name:invoice", "Where to look"),
        row("path", {}, "Search only in the folder path", "path:\"Wedding/2019\"", "Where to look"),
        row("in", {}, "Path contains this text (literal, wildcards allowed)", "in:Photos/2019", "Where to look"),
        row("meta", {"metadata"}, "Search only in metadata", "meta:iPhone", "Where to look"),
        row("tags", {}, "Search in tag text", "tags:project", "Where to look"),
        row("notes", {"note"}, "Search your notes on items", "notes:return", "Where to look"),
        row("content", {"contents", "body"}, "Search inside file contents (needs content indexing)",
            "content:\"quarterly results\"", "Where to look"),
        row("meaning", {"about", "semantic"}, "Find by meaning (needs semantic indexing)",
            "meaning:\"sunset at the beach\"", "Where to look"),

        row("startswith", {"begins", "starts"}, "Name starts with", "startswith:IMG_", "How to match"),
        row("endswith", {"ends", "suffix"}, "Name ends with", "endswith:final", "How to match"),
        row("contains", {}, "Name contains (anywhere inside a word)", "contains:port", "How to match"),
        row("exact", {"is"}, "Name is exactly", "exact:\"notes.txt\"", "How to match"),
        row("word", {"whole"}, "Whole word only", "word:cat", "How to match"),
        row("fuzzy", {"typo"}, "Tolerate typos (or fuzzy:yes for the whole query)", "fuzzy:vacaton", "How to match"),
        row("regex", {"re"}, "Regular expression on the name (or path if it has /)", "regex:^IMG_\\d{4}\\.jpe?g$",
            "How to match"),
        row("case", {}, "Match case for the whole query", "case:yes README", "How to match"),
        row("diacritics", {"accents"}, "Accents matter for the whole query", "diacritics:yes cafe", "How to match"),

        row("kind", {"type"}, "Kind of item", "kind:image", "Item"),
        row("ext", {"extension"}, "File extension (wildcards allowed)", "ext:jpg,png", "Item"),
        row("size", {}, "File size, ranges allowed", "size:10MB..2GB", "Item"),
        row("folder", {}, "Folders only (yes) or files only (no)", "folder:yes", "Item"),
        row("hidden", {}, "Hidden files and folders", "hidden:yes", "Item"),
        row("depth", {}, "Folder depth (0 = top level)", "depth:<=2", "Item"),
        row("orientation", {}, "Image orientation", "orientation:landscape", "Item"),

        row("modified", {"mod", "date"}, "Date modified: year, month, day, range or relative",
            "modified:2019-01-01..2019-12-31", "Dates and times"),
        row("created", {}, "Date created", "created:last-30-days", "Dates and times"),
        row("added", {"firstseen"}, "When Quillmarsh first saw it", "added:this-week", "Dates and times"),
        row("lastseen", {"seen"}, "When Quillmarsh last saw it", "lastseen:<90d", "Dates and times"),
        row("taken", {"shot"}, "Photo date taken (EXIF)", "taken:2018-06", "Dates and times"),
        row("before", {}, "Modified before a date", "before:2020", "Dates and times"),
        row("after", {}, "Modified after a date", "after:2020-06-30", "Dates and times"),
        row("modifiedtime", {"createdtime", "takentime"}, "Time of day, any date", "modifiedtime:08:00..17:00",
            "Dates and times"),
        row("weekday", {"dow"}, "Day of the week", "weekday:sat,sun", "Dates and times"),

        row("duration", {"length"}, "Audio or video length", "duration:>1h30m", "Media and documents"),
        row("dimensions", {"dim"}, "Pixel size", "dimensions:>=3840x2160", "Media and documents"),
        row("width", {}, "Pixel width", "width:>=4000", "Media and documents"),
        row("height", {}, "Pixel height", "height:<1080", "Media and documents"),
        row("bitrate", {}, "Audio or video bitrate (kbps)", "bitrate:>=320", "Media and documents"),
        row("pages", {}, "Page count", "pages:>100", "Media and documents"),
        row("artist", {}, "Artist or photographer", "artist:\"Corin Vale\"", "Media and documents"),
        row("album", {}, "Album", "album:Blue", "Media and documents"),
        row("title", {}, "Title", "title:annual", "Media and documents"),
        row("author", {}, "Author", "author:Smith", "Media and documents"),
        row("camera", {}, "Camera make and model", "camera:\"X100\"", "Media and documents"),
        row("lens", {}, "Lens", "lens:35mm", "Media and documents"),
        row("codec", {}, "Audio or video codec", "codec:hvc1", "Media and documents"),
        row("genre", {}, "Music genre", "genre:jazz", "Media and documents"),

        row("device", {"drive", "disk"}, "On this device", "device:\"Archive 2\"", "Catalog"),
        row("volume", {"vol"}, "On this volume", "volume:Photos", "Catalog"),
        row("location", {"loc"}, "Device is stored at this place", "location:\"office shelf\"", "Catalog"),
        row("online", {"available"}, "Device is connected right now", "online:no", "Catalog"),
        row("tag", {}, "Has this tag (item or device)", "tag:Important", "Catalog"),
        row("duplicate", {"dupe"}, "A copy exists on another device", "duplicate:yes", "Catalog"),
        row("singlecopy", {"single"}, "Only one device has it", "singlecopy:yes", "Catalog"),
        row("inarchive", {"archived"}, "Inside a zip or other archive", "inarchive:yes", "Catalog"),
        row("snapshot", {"timemachine", "tm"}, "Seen in Time Machine snapshots", "timemachine:yes", "Catalog"),
        row("removed", {"deleted"}, "Items that were removed from their device (hidden by default)", "removed:yes",
            "Catalog"),
        row("has", {},
            "Has a thumbnail, gps, hash, tags, note, metadata, content, labels, ocr (text in image), place, "
            "transcript or phash",
            "has:gps", "Catalog"),
        row("hash", {"sha256"}, "Checksum (prefix is enough)", "sha256:9f86d0", "Catalog"),
    };
    return table;
}

// Fields that take yes or no, with their aliases, since lookups use the name as typed,
// lower-cased. An alias missing here gets no yes/no suggestions.
const QSet<QString>& boolFields()
{
    static const QSet<QString> fields = [] {
        QSet<QString> s;
        for (const char* f : {"online", "available", "duplicate", "dupe", "singlecopy", "single", "folder", "hidden",
                              "inarchive", "archived", "snapshot", "timemachine", "tm", "removed", "deleted", "case",
                              "diacritics", "fuzzy"})
            s.insert(QLatin1String(f));
        return s;
    }();
    return fields;
}

// Splits after the last blank that is outside quotes; the two halves joined give back the text. `a
// "b c` splits into `a ` and `"b c`, because the open quote protects the blank in it. Text that
// ends in an unquoted blank gives an empty last word.
std::pair<QString, QString> splitLastWord(const QString& text)
{
    bool inQuotes = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        else if (!inQuotes && isWhiteSpace(c))
            start = i + 1;
    }
    return {text.left(start), text.mid(start)};
}

// Returns the value as it is when nothing in it needs protection: "Photos" stays bare, while
// "Archive 2" is quoted for its blank.
QString quote(const QString& value)
{
    // Besides blanks, parentheses, bars and quotes, a comma would split the
    // value into a list and an unquoted backslash would be read as an
    // escape, so either would name something else than the candidate.
    const bool needs = std::any_of(value.begin(), value.end(), [](QChar c) {
        return isWhiteSpace(c) || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('|')
            || c == QLatin1Char('"') || c == QLatin1Char(',') || c == QLatin1Char('\\');
    });
    return needs ? ValueText::quoted(value) : value;
}

// Entry point of completion: splits the text, sets a leading sign aside, and lets the colon decide
// between names and values.
QList<Suggestion> suggestions(const QString& text, const SuggestionContext& context, int limit)
{
    if (limit <= 0)
        return {};
    const auto [head, lastWord] = splitLastWord(text);
    QString word = lastWord;
    // Empty text, or text ending in a blank, gets no suggestions at all, recent searches included.
    if (word.isEmpty())
        return {};
    QString prefix;
    // The sign is removed so that the word can match, and kept to be put back: "-dev" offers
    // "-device:". Only one sign is taken off.
    if (word.startsWith(QLatin1Char('-')) || word.startsWith(QLatin1Char('!'))) {
        prefix = word.left(1);
        word.remove(0, 1);
    }
    // The first colon ends the field name; later ones belong to the value, as in
    // "modifiedtime:08:00".
    const qsizetype colon = word.indexOf(QLatin1Char(':'));
    // -1 means there is no colon, 0 a colon with no field before it. In the second case the word
    // matches no operator, so at most recent searches are offered.
    if (colon <= 0)
        return fieldNames(text, head, prefix, word, context, limit);
    return values(head, prefix, word, colon, context, limit);
}

} // namespace qm::SearchSyntax

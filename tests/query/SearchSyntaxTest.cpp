/*
 * Checks the operator table, the splitting of typed text, the quoting of values and the completion
 * list. suggest() passes a text and a SuggestionContext to SearchSyntax::suggestions, and
 * describe() flattens the result into one string, so replacement, title, detail and order are
 * compared together. Table examples and quoted values also go through QueryParser::parse, which
 * ties what is offered to what the parser accepts. The tests share no mutable state, as context()
 * builds a new value on each call.
 */
#include "QueryParser.h"
#include "QueryTestSupport.h"
#include "SearchSyntax.h"

#include <gtest/gtest.h>

#include <set>

using namespace qm;
using SearchSyntax::Suggestion;
using SearchSyntax::SuggestionContext;

namespace {

// The values cover edge cases: several hold a space and "a,b" holds a comma, so completing them
// needs quotes. Both recent searches start with "report inv", and one of them is exactly that
// text. The expected strings below depend on these entries and their order.
SuggestionContext context()
{
    SuggestionContext c;
    c.deviceLabels = {QStringLiteral("Archive 2"), QStringLiteral("Backup")};
    c.tags = {QStringLiteral("project"), QStringLiteral("a,b")};
    c.extensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")};
    c.volumeNames = {QStringLiteral("Photos"), QStringLiteral("Work Disk")};
    c.locations = {QStringLiteral("office shelf")};
    c.recentSearches = {QStringLiteral("report invoices 2023"), QStringLiteral("report inv")};
    return c;
}

// replacement => title (detail); entries joined with " ; ".
std::string describe(const QList<Suggestion>& list)
{
    std::string out;
    for (const Suggestion& s : list)
        out += (out.empty() ? "" : " ; ") + s.replacement.toStdString() + " => " + s.title.toStdString() + " ("
            + s.detail.toStdString() + ")";
    return out;
}

// The default limit of 10 is above the longest list expected in the completion table, the six
// entries for "after:las", so nothing there is cut short.
std::string suggest(const char* text, int limit = 10, const SuggestionContext& c = context())
{
    return describe(SearchSyntax::suggestions(QString::fromUtf8(text), c, limit));
}

} // namespace

TEST(SearchSyntax, TableHoldsEveryRowInCategoryOrder)
{
    const QList<SyntaxOperator>& ops = SearchSyntax::operators();
    // 59 is the sum of the runs below: 8 + 9 + 7 + 9 + 14 + 12. A new operator changes this
    // number, its run and the size of the name set together.
    ASSERT_EQ(ops.size(), 59);

    // Contiguous runs per category, in this order, with these rows.
    const std::pair<const char*, const char*> runs[] = {
        {"Where to look", "name path in meta tags notes content meaning"},
        {"How to match", "startswith endswith contains exact word fuzzy regex case diacritics"},
        {"Item", "kind ext size folder hidden depth orientation"},
        {"Dates and times", "created modified added lastseen taken before after modifiedtime weekday"},
        {"Media and documents",
         "duration dimensions width height bitrate pages artist album title author camera lens codec genre"},
        {"Catalog", "device volume location online tag duplicate singlecopy inarchive snapshot removed has hash"},
    };
    // The index carries on from run to run and moves only while the category matches. A row
    // outside its category's block stops the walk early, so a later run or the final comparison
    // with ops.size() fails.
    qsizetype i = 0;
    for (const auto& [category, names] : runs) {
        QStringList got;
        while (i < ops.size() && ops[i].category == QLatin1String(category))
            got << ops[i++].name;
        QStringList expected = QString::fromUtf8(names).split(' ');
        if (QLatin1String(category) == QLatin1String("Dates and times"))
            expected.swapItemsAt(0, 1); // modified comes first
        EXPECT_EQ(got, expected) << category;
    }
    EXPECT_EQ(i, ops.size());

    std::set<QString> names;
    for (const SyntaxOperator& op : ops) {
        names.insert(op.name);
        EXPECT_EQ(op.name, op.name.toLower());
        // Every example uses the row's name or one of its aliases.
        const QString field = op.example.section(QLatin1Char(':'), 0, 0);
        // The field is the text before the first colon. Aliases must count: the hash row's example
        // sha256:9f86d0 gives sha256, not hash.
        EXPECT_TRUE(field == op.name || op.aliases.contains(field)) << op.example.toStdString();
        // ... and is a query the parser reads without complaint.
        const SearchQuery q =
            QueryParser::parse(op.example, SearchOptions{}, test::utc(2025, 6, 18), CalendarSettings{"UTC", "en_US", {}});
        // The parse gets a fixed time, zone and locale, so examples with relative dates give the
        // same result on any day and machine.
        EXPECT_EQ(test::describeDiagnostics(q), "") << op.example.toStdString();
    }
    EXPECT_EQ(names.size(), 59u);

    // Returns a copy of the named row, or a default row for an unknown name.
    auto row = [&ops](const char* name) {
        for (const SyntaxOperator& op : ops)
            if (op.name == QLatin1String(name))
                return op;
        return SyntaxOperator{};
    };
    EXPECT_EQ(row("path").example, "path:\"Wedding/2019\"");
    EXPECT_EQ(row("regex").example, "regex:^IMG_\\d{4}\\.jpe?g$");
    EXPECT_EQ(row("regex").summary, "Regular expression on the name (or path if it has /)");
    EXPECT_EQ(row("content").aliases, (QStringList{"contents", "body"}));
    EXPECT_EQ(row("snapshot").aliases, (QStringList{"timemachine", "tm"}));
    EXPECT_EQ(row("modifiedtime").aliases, (QStringList{"createdtime", "takentime"}));
    EXPECT_EQ(row("added").summary, "When Quillmarsh first saw it");
    EXPECT_EQ(row("has").summary, "Has a thumbnail, gps, hash, tags, note, metadata, content, labels, ocr (text in "
                                  "image), place, transcript or phash");
    EXPECT_EQ(row("removed").summary, "Items that were removed from their device (hidden by default)");
    EXPECT_EQ(row("hash").example, "sha256:9f86d0");
    EXPECT_TRUE(row("kind").aliases == QStringList{"type"});
    EXPECT_TRUE(row("tags").aliases.isEmpty());

    // The set holds aliases as well as row names: tm is an alias of snapshot.
    EXPECT_EQ(SearchSyntax::boolFields().size(), 18);
    for (const char* f : {"online", "tm", "deleted", "case", "diacritics", "fuzzy", "folder"})
        EXPECT_TRUE(SearchSyntax::boolFields().contains(QLatin1String(f))) << f;
    EXPECT_FALSE(SearchSyntax::boolFields().contains(QStringLiteral("accents")));
}

// Head and word joined give back the text exactly, because the separating space or tab stays with
// the head. A space inside quotes does not split, even while the quote is still open: in photos
// device:"Archive 2 the last break is the one after photos.
TEST(SearchSyntax, SplitsOffTheLastWordOutsideQuotes)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"", "", ""},
        {"photos", "", "photos"},
        {"photos dev", "photos ", "dev"},
        {"photos ", "photos ", ""},
        {"photos device:\"Archive 2", "photos ", "device:\"Archive 2"},
        {"a \"b c\" d", "a \"b c\" ", "d"},
        {"a\tb", "a\t", "b"},
    };
    for (const auto& [text, head, word] : cases) {
        const auto [h, w] = SearchSyntax::splitLastWord(QString::fromUtf8(text));
        EXPECT_EQ(h, QString::fromUtf8(head)) << text;
        EXPECT_EQ(w, QString::fromUtf8(word)) << text;
    }
}

TEST(SearchSyntax, QuotesCompletedValuesSoTheyReadBackWhole)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Backup", "Backup"},
        {"Archive 2", "\"Archive 2\""},
        {"a(b", "\"a(b\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        // Backslashes are doubled inside quotes, and a backslash or a comma
        // alone is reason to quote: unquoted, one is an escape, the other
        // splits the value into a list.
        {"Back\\", "\"Back\\\\\""},
        {"C:\\Disk", "\"C:\\\\Disk\""},
        {"a,b", "\"a,b\""},
        {"-x", "-x"},
    };
    for (const auto& [value, expected] : cases) {
        const QString quoted = SearchSyntax::quote(QString::fromUtf8(value));
        EXPECT_EQ(quoted, QString::fromUtf8(expected)) << value;
        // Completed after a prefix, the value reads back as itself.
        const SearchQuery q = QueryParser::parse(QStringLiteral("device:") + quoted, SearchOptions{},
                                                 test::utc(2025, 6, 18), CalendarSettings{"UTC", "en_US", {}});
        // The brackets must hold one value: a,b has to come back as a single string, not as a list
        // of a and b.
        EXPECT_EQ(test::describe(q.root), "strings.device[" + std::string(value) + "]") << value;
    }
}

TEST(SearchSyntax, CompletesFieldNamesValuesAndRecentSearches)
{
    // Completing a name turns an alias into the row's own name (drive becomes device:), while
    // completing a value keeps the typed alias in small letters (Drive: gives drive:Backup).
    // Earlier words and a leading minus go into the replacement but not into the title. A recent
    // search replaces the whole text.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"photos ", ""},
        {"de", "depth: => depth: (Folder depth (0 = top level)) ; device: => device: (On this device) ; "
               "removed: => removed: (Items that were removed from their device (hidden by default))"},
        {"photos drive", "photos device: => device: (On this device)"},
        {"-ty", "-fuzzy: => fuzzy: (Tolerate typos (or fuzzy:yes for the whole query)) ; "
                "-kind: => kind: (Kind of item)"},
        {"report inv", "report invoices 2023 => report invoices 2023 (Recent search)"},
        {"photos device:arch", "photos device:\"Archive 2\" => Archive 2 (Device)"},
        {"Drive:", "drive:\"Archive 2\" => Archive 2 (Device) ; drive:Backup => Backup (Device)"},
        {"-device:back", "-device:Backup => Backup (Device)"},
        {"size:", "size:>1GB => >1GB (Size) ; size:>100MB => >100MB (Size) ; size:<1MB => <1MB (Size) ; "
                  "size:10MB..2GB => 10MB..2GB (Size)"},
        {"size:mb", "size:>100MB => >100MB (Size) ; size:<1MB => <1MB (Size) ; size:10MB..2GB => 10MB..2GB (Size)"},
        {"kind:doc", "kind:document => document (Kind)"},
        {"kind:disk", "kind:diskimage => diskimage (Kind)"},
        {"type:fo", "type:folder => folder (Kind) ; type:font => font (Kind)"},
        {"tm:y", "tm:yes => yes (Yes or no)"},
        {"online:", "online:yes => yes (Yes or no) ; online:no => no (Yes or no)"},
        {"tag:\"pro", "tag:project => project (Tag)"},
        {"tag:a,", "tag:\"a,b\" => a,b (Tag)"},
        {"vol:work", "vol:\"Work Disk\" => Work Disk (Volume)"},
        {"loc:", "loc:\"office shelf\" => office shelf (Location)"},
        {"ext:jp", "ext:jpg => jpg (Extension) ; ext:jpeg => jpeg (Extension)"},
        {"orientation:po", "orientation:portrait => portrait (Orientation)"},
        {"dow:we", "dow:wed => wed (Day) ; dow:weekend => weekend (Day) ; dow:weekdays => weekdays (Day)"},
        {"has:p", "has:gps => gps (Has) ; has:place => place (Has) ; has:transcript => transcript (Has) ; "
                  "has:phash => phash (Has)"},
        {"after:las", "after:last-week => last-week (Date) ; after:last-month => last-month (Date) ; "
                      "after:last-year => last-year (Date) ; after:last-7-days => last-7-days (Date) ; "
                      "after:last-30-days => last-30-days (Date) ; after:last-90-days => last-90-days (Date)"},
        {"nosuch:x", ""},
        {"tags:", ""},
        {"seen:", ""},
        {":x", ""},
    };
    // Size and has values match anywhere inside, whatever the letter case: size:mb keeps >100MB,
    // <1MB and 10MB..2GB but drops >1GB, and has:p finds gps and transcript too. Operators come in
    // table order, so -ty lists fuzzy before kind, which has the alias type.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(suggest(text), expected) << text;

    // A recent search equal to the whole text is not offered.
    EXPECT_EQ(suggest("report invoices 2023"), "");
}

TEST(SearchSyntax, StopsAtTheLimit)
{
    // A lone minus offers operators, unlike empty text, which offers nothing. The ten results are
    // the first ten table rows: the eight of "Where to look", then startswith and endswith.
    const QList<Suggestion> all = SearchSyntax::suggestions(QStringLiteral("-"), context(), 10);
    ASSERT_EQ(all.size(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(all[i].replacement, QLatin1Char('-') + SearchSyntax::operators()[i].name + QLatin1Char(':'));
        EXPECT_EQ(all[i].title, SearchSyntax::operators()[i].name + QLatin1Char(':'));
    }
    EXPECT_EQ(SearchSyntax::suggestions(QStringLiteral("size:"), context(), 2).size(), 2);

    // Field names fill the list before recent searches get a place.
    SuggestionContext c = context();
    // Both searches start with "de", and so do the names or other texts of three operators. Limit
    // 4 leaves one place, which the first search takes; limit 3 leaves none.
    c.recentSearches = {QStringLiteral("dew point"), QStringLiteral("deep sea")};
    EXPECT_EQ(suggest("de", 4, c), "depth: => depth: (Folder depth (0 = top level)) ; device: => device: (On this "
                                   "device) ; removed: => removed: (Items that were removed from their device "
                                   "(hidden by default)) ; dew point => dew point (Recent search)");
    EXPECT_EQ(SearchSyntax::suggestions(QStringLiteral("de"), c, 3).size(), 3);
}

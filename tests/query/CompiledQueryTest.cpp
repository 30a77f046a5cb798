// Query texts compiled and run on the fixture catalog: what each form of the
// query language finds, checked by the rows the statement returns.
#include "SearchCatalogTest.h"

#include <functional>
#include <vector>

namespace qm::test {
namespace {

// One query with the paths it must find, in any order. The last member has a default so that most
// rows can leave it out; an empty function tests as false, and check then keeps the default
// options.
struct Row {
    const char* text;
    std::vector<const char*> expected;
    std::function<void(SearchOptions&)> options = {};
};

class CompiledQueryTest : public SearchCatalogTest {
protected:
    // Failures do not stop the loop, so one run reports each row that is wrong, named by its query
    // text.
    void check(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            // A new run for each row keeps options set by one row from leaking into the next.
            SearchRun run;
            run.text = QString::fromUtf8(row.text);
            if (row.options)
                row.options(run.options);
            QStringList expected;
            for (const char* p : row.expected)
                expected << QString::fromUtf8(p);
            // Both sides are sorted, so order is not checked here. The number of rows is: an item
            // returned twice by a faulty join would fail the comparison.
            EXPECT_EQ(catalog().sortedPaths(run), sorted(expected)) << "query: " << row.text;
        }
    }
};

// Photos/beach.jpg and photos/beach.jpg differ only in the case of the folder and are separate
// items, so a result that merged them would be one short.
const char* const kBeaches[] = {"Backup/beach.jpg", "Photos/beach.jpg", "photos/beach.jpg"};
const char* const kReport = "Docs/report final.pdf";
// The name is stored decomposed, as an e followed by the combining mark U+0308, while the queries
// further down type the single character Ë.
const char* const kZoe = "Docs/Zoe\u0308.txt";

// A bare word matches from the start of a word, so "repo" finds the report. Quotes and word: ask
// for whole words, so "repo" in quotes and word:rep find nothing, and a phrase must also keep its
// order: "final report" does not match "report final".
TEST_F(CompiledQueryTest, WordsPhrasesPrefixesAndWildcards)
{
    check({
        {"beach", {kBeaches[0], kBeaches[1], kBeaches[2]}},
        {"BEACH jpg", {kBeaches[0], kBeaches[1], kBeaches[2]}},
        {"report final", {kReport}},
        {"repo", {kReport}},
        {"\"report final\"", {kReport}},
        {"\"final report\"", {}},
        {"\"repo\"", {}},
        {"rep*", {kReport}},
        {"word:rep", {}},
        {"word:report", {kReport}},
        {"*.pdf", {kReport}},
        {"be?ch.jpg", {kBeaches[0], kBeaches[1], kBeaches[2]}},
        {"IMG_000?.*", {"DCIM/IMG_0001.jpg", "DCIM/IMG_0002.heic"}},
        // The place name of a photo is part of its metadata text.
        {"nice", {"Photos/beach.jpg"}},
    });
}

// A negated group excludes only what matches the whole group: of the three beach items, just the
// one that is an image and on the travel device goes. The fixture has eight images, and taking
// away the three beaches leaves the five listed. OR may join a word with a filter.
TEST_F(CompiledQueryTest, NegationAndAlternatives)
{
    check({
        {"beach -backup", {"Photos/beach.jpg", "photos/beach.jpg"}},
        {"kind:image -beach",
         {"Photos/Portrait.png", "Photos/2024_trip%/sunset.jpg", "Photos0/copy.jpg", "DCIM/IMG_0001.jpg",
          "DCIM/IMG_0002.heic"}},
        {"beach NOT (kind:image device:travel)", {"Photos/beach.jpg", "photos/beach.jpg"}},
        {"report OR song", {kReport, "Music/song.mp3", "Backup/song.mp3"}},
        {"report OR kind:video", {kReport, "Video/clip.mov"}},
        {"-(report OR kind:video) ext:pdf,mov", {}},
    });
}

// contains: looks inside words, which a bare word does not, so "each" finds beach. exact: needs
// the complete name with its extension but ignores case. The last two rows set the mode through
// the options instead of a prefix, and "readme" then finds nothing because the name is readme.md.
TEST_F(CompiledQueryTest, MatchModes)
{
    check({
        {"contains:each", {kBeaches[0], kBeaches[1], kBeaches[2]}},
        {"startswith:port", {"Photos/Portrait.png"}},
        {"endswith:.heic", {"DCIM/IMG_0002.heic"}},
        {"exact:readme.md", {"readme.md"}},
        {"exact:README.MD", {"readme.md"}},
        {"trip%", {"Photos/2024_trip%", "Photos/2024_trip%/sunset.jpg"},
         [](SearchOptions& o) { o.mode = TextMatchMode::contains; }},
        {"readme", {}, [](SearchOptions& o) { o.mode = TextMatchMode::exact; }},
    });
}

// name: looks at the item's own name, so "backup" finds nothing there, while path: also sees the
// folders above it. A regular expression is tried on both: ^IMG_ can only match the start of a
// name and ^docs/ only the start of a path. An invalid pattern such as "[" gives no rows rather
// than an error. Attributes stay apart, so an artist is not found with author:.
TEST_F(CompiledQueryTest, Scopes)
{
    check({
        {"name:beach", {kBeaches[0], kBeaches[1], kBeaches[2]}},
        {"name:backup", {}},
        {"path:backup", {"Backup/beach.jpg", "Backup/song.mp3", "Backup/snap.txt"}},
        {"heic", {"DCIM/IMG_0002.heic"}, [](SearchOptions& o) { o.scope = SearchScope::ext; }},
        {"meta:canon", {"Photos/beach.jpg"}},
        {"tags:vacation", {"Photos/beach.jpg"}},
        {"tags:vac", {"Photos/beach.jpg"}},
        {"notes:waltz", {"Music/song.mp3"}},
        {"content:revenue", {kReport}},
        {"content:hello", {"Video/clip.mov"}},
        {"content:\"revenue grew\"", {kReport}},
        // The attribute value is compared folded, like every other pattern.
        {"artist:emile", {"Music/song.mp3"}},
        {"artist:wald*", {"Music/song.mp3"}},
        {"author:lee", {kReport}},
        {"author:emile", {}},
        {"re:^IMG_\\d{4}\\.jpg$", {"DCIM/IMG_0001.jpg"}},
        {"re:^docs/",
         {"Docs/.DS_Store", "Docs/Emile.txt", kReport, "Docs/ÉMILE NOTES.txt", "Docs/émile.txt", kZoe}},
        {"re:[", {}},
    });
}

// Device text widens plain words only. Quotes, a name scope or the option switched off each take
// it out of the search, and as no item name has the word "card", nothing is left.
TEST_F(CompiledQueryTest, DeviceText)
{
    check({
        // "card" is in the label of the camera card, so all its items match.
        {"card", {"DCIM/IMG_0001.jpg", "DCIM/IMG_0002.heic"}},
        {"\"card\"", {}},
        {"name:card", {}},
        {"card", {}, [](SearchOptions& o) { o.includeDeviceText = false; }},
    });
}

// With case ignored, accents decide alone; with case on, both do. The
// accented capital "É" is folded by Unicode rules, not ASCII ones.
TEST_F(CompiledQueryTest, CaseAndAccentOptions)
{
    // A bare word also reaches the song through its artist, which contains: does not, so the song
    // is missing from the contains: rows. With case on, "Émile" matches neither émile.txt nor
    // ÉMILE NOTES.txt nor Emile.txt, and only the song remains.
    check({
        {"case:yes Portrait", {"Photos/Portrait.png"}},
        {"case:yes portrait", {}},
        {"emile", {"Docs/émile.txt", "Docs/ÉMILE NOTES.txt", "Docs/Emile.txt", "Music/song.mp3"}},
        {"diacritics:yes émile", {"Docs/émile.txt", "Docs/ÉMILE NOTES.txt", "Music/song.mp3"}},
        {"diacritics:yes Émile", {"Docs/émile.txt", "Docs/ÉMILE NOTES.txt", "Music/song.mp3"}},
        {"diacritics:yes emile", {"Docs/Emile.txt"}},
        {"case:yes Émile", {"Music/song.mp3"}},
        {"contains:emile", {"Docs/émile.txt", "Docs/ÉMILE NOTES.txt", "Docs/Emile.txt"}},
        {"diacritics:yes contains:ÉMILE", {"Docs/émile.txt", "Docs/ÉMILE NOTES.txt"}},
        {"diacritics:yes startswith:Émile", {"Docs/émile.txt", "Docs/ÉMILE NOTES.txt"}},
        {"case:yes contains:ÉMILE", {"Docs/ÉMILE NOTES.txt"}},
        {"diacritics:yes in:ÉMILE", {"Docs/émile.txt", "Docs/ÉMILE NOTES.txt"}},
        {"diacritics:yes artist:émile", {"Music/song.mp3"}},
        {"diacritics:yes artist:emile", {}},
        // A decomposed name compares equal to the same name typed composed.
        {"contains:ZOE", {kZoe}},
        {"diacritics:yes contains:ZOË", {kZoe}},
        {"diacritics:yes ZOË", {kZoe}},
        {"diacritics:yes contains:ZOE", {}},
    });
}

// An extension must match in full unless it has a wildcard: ext:jp finds nothing, ext:jp* finds
// the jpg files. A leading dot is ignored. An unknown kind finds nothing instead of being skipped.
// A range with equal ends, 2mb..2mb, still finds items, so both ends belong to it. size:0 lists
// the empty file but no folders.
TEST_F(CompiledQueryTest, KindExtensionAndSize)
{
    check({
        {"kind:video", {"Video/clip.mov"}},
        {"kind:audio", {"Music/song.mp3", "Backup/song.mp3"}},
        {"kind:nonsense", {}},
        {"ext:heic", {"DCIM/IMG_0002.heic"}},
        {"ext:heic,md", {"DCIM/IMG_0002.heic", "readme.md"}},
        {"ext:jp*",
         {"Photos/beach.jpg", "Photos/2024_trip%/sunset.jpg", "photos/beach.jpg", "Photos0/copy.jpg",
          "Backup/beach.jpg", "DCIM/IMG_0001.jpg"}},
        // The value is read lower-cased, like the extensions scans store.
        {"ext:.JPG",
         {"Photos/beach.jpg", "Photos/2024_trip%/sunset.jpg", "photos/beach.jpg", "Photos0/copy.jpg",
          "Backup/beach.jpg", "DCIM/IMG_0001.jpg"}},
        {"ext:jp", {}},
        {"size:>10mb", {"Video/clip.mov"}},
        {"size:>1mb kind:image", {"Photos/beach.jpg", "photos/beach.jpg", "Backup/beach.jpg", "DCIM/IMG_0001.jpg"}},
        {"size:0", {"Empty/zero.dat"}},
        {"size:2mb..2mb", {"Photos/beach.jpg", "Backup/beach.jpg"}},
    });
}

// A date covers the whole span it names, a day or a month. A clock range whose end is before its
// start runs over midnight, so 22:00..02:00 includes the photo taken at 23:30. Several weekdays in
// one filter are alternatives.
TEST_F(CompiledQueryTest, DatesTimesAndWeekdays)
{
    check({
        {"modified:2024-03-15", {"Photos/beach.jpg"}},
        {"modified:2024-03",
         {"Photos", "Photos/beach.jpg", "Photos/Portrait.png", kReport, "Music/song.mp3", "readme.md"}},
        {"taken:2024-03-15", {"Photos/beach.jpg"}},
        {"taken:2024-03-16", {}},
        {"time:22:00..02:00", {"Photos/beach.jpg", kReport}},
        {"time:12:00", {"Photos/Portrait.png", "Music/song.mp3"}},
        {"weekday:sun", {kReport}},
        {"weekday:sat,sun", {"Photos/2024_trip%/sunset.jpg", kReport}},
        {"weekday:wed", {"Photos/Portrait.png", "Music/song.mp3"}},
        {"-weekday:thu -kind:folder",
         {"Photos/beach.jpg", "Photos/Portrait.png", "Photos/2024_trip%/sunset.jpg", "photos/beach.jpg", kReport,
          "Music/song.mp3", "readme.md"}},
    });
}

// Clock times and weekdays are read in the calendar's zone: in Kolkata
// (+5:30) the photo of Friday 23:30 UTC was taken on Saturday at 05:00.
TEST_F(CompiledQueryTest, TimesAndWeekdaysFollowTheCalendarsZone)
{
    // Starts from the catalog's usual environment and changes only the zone, so any difference in
    // the results comes from that.
    CompileEnvironment env = SearchCatalog::searchEnv();
    env.calendar.timeZoneID = QStringLiteral("Asia/Kolkata");
    SearchRun run;
    run.env = env;
    run.text = QStringLiteral("time:05:00");
    EXPECT_EQ(catalog().sortedPaths(run), list({"Photos/beach.jpg"}));
    // With the default calendar of the test above, the beach photo is not in the weekend row, as
    // it falls on a Friday there; here it joins the sunset photo.
    run.text = QStringLiteral("weekday:sat");
    EXPECT_EQ(catalog().sortedPaths(run), list({"Photos/beach.jpg", "Photos/2024_trip%/sunset.jpg"}));
}

// Values carry their units, as in 1m or 256kbps. An item without the property never matches, which
// is why a comparison such as pages:>10 returns the document alone. Depth counts from the volume
// root, so 0 means the items whose path has no slash.
TEST_F(CompiledQueryTest, MediaProperties)
{
    check({
        {"duration:>1m", {"Music/song.mp3"}},
        {"bitrate:>=256kbps", {"Music/song.mp3"}},
        {"width:>=1920", {"Photos/beach.jpg", "Video/clip.mov"}},
        {"pages:>10", {kReport}},
        {"orientation:portrait", {"Photos/Portrait.png"}},
        {"orientation:square", {"Photos/2024_trip%/sunset.jpg"}},
        {"orientation:landscape", {"Photos/beach.jpg", "Video/clip.mov"}},
        {"depth:0", {"Photos", "photos", "Docs", "readme.md"}},
    });
}

// A device can be given by part of its name or by its id, and an unknown name finds nothing. in:
// accepts an incomplete folder name, so Photos/2024 reaches 2024_trip%. A hash may be preceded by
// its algorithm; with another algorithm the same digits do not match.
TEST_F(CompiledQueryTest, DevicesVolumesLocationsTagsPathsAndHashes)
{
    check({
        {"device:travel kind:image", {"Backup/beach.jpg"}},
        {"device:b2222222-0000-0000-0000-000000000002 ext:txt", {"Travel/notes.txt", "Travel/gone.txt"}},
        {"device:nothing", {}},
        {"volume:card", {"DCIM/IMG_0001.jpg", "DCIM/IMG_0002.heic"}},
        {"location:boot ext:bin", {"Travel/a/x.bin", "Travel/b/x.bin"}},
        {"location:nowhere", {}},
        {"tag:vacation", {"Photos/beach.jpg"}},
        // The item's own tag in another case, and the device's tag.
        {"tag:FAMILY", {"DCIM/IMG_0001.jpg", "DCIM/IMG_0002.heic"}},
        {"in:Photos/2024", {"Photos/2024_trip%", "Photos/2024_trip%/sunset.jpg"}},
        {"hash:ab12", {"Photos/beach.jpg", "Backup/beach.jpg"}},
        {"hash:sha256:ab12", {"Photos/beach.jpg", "Backup/beach.jpg"}},
        {"hash:p256:ab12", {}},
    });
}

// The two online rows split the eight images into five and three. photos/beach.jpg shares its name
// with a duplicate pair and is still not one itself. The two x.bin files are on one device, so
// each counts as a single copy. has:tags looks at the item's own tags: IMG_0002.heic is missing
// here although tag:FAMILY finds it through its device.
TEST_F(CompiledQueryTest, AvailabilityCopiesAndSignals)
{
    check({
        {"online:yes kind:image",
         {"Photos/beach.jpg", "Photos/Portrait.png", "Photos/2024_trip%/sunset.jpg", "photos/beach.jpg",
          "Photos0/copy.jpg"}},
        {"online:no kind:image", {"Backup/beach.jpg", "DCIM/IMG_0001.jpg", "DCIM/IMG_0002.heic"}},
        // By fingerprint, or by name and size without one; never on the same device.
        {"duplicate:yes", {"Photos/beach.jpg", "Backup/beach.jpg", "Music/song.mp3", "Backup/song.mp3"}},
        {"singlecopy:yes ext:bin", {"Travel/a/x.bin", "Travel/b/x.bin"}},
        // Its only other copy is marked removed.
        {"singlecopy:yes name:gone", {"Travel/gone.txt"}},
        {"singlecopy:yes kind:archive", {"Archives/stuff.zip"}},
        {"singlecopy:yes ext:dat", {"Empty/zero.dat"}},
        {"duplicate:yes ext:dat", {}},
        {"has:gps", {"Photos/beach.jpg"}},
        {"has:thumbnail", {"Photos/beach.jpg"}},
        {"has:transcript", {"Video/clip.mov"}},
        {"has:content", {kReport, "Video/clip.mov"}},
        {"has:note", {"Music/song.mp3"}},
        {"has:tags", {"Photos/beach.jpg", "DCIM/IMG_0001.jpg"}},
        {"has:labels", {"Photos/beach.jpg"}},
        {"has:place", {"Photos/beach.jpg"}},
        {"has:phash", {"Photos/beach.jpg", "Video/clip.mov"}},
        {"has:ocr", {"DCIM/IMG_0002.heic"}},
        {"has:hash", {"Photos/beach.jpg", "Backup/beach.jpg"}},
        {"has:metadata", {"Photos/beach.jpg", kReport, "Music/song.mp3"}},
        {"-has:metadata kind:image -ext:jpg", {"Photos/Portrait.png", "DCIM/IMG_0002.heic"}},
    });
}

// Removed items stay out of results unless the query asks for them: name:gone finds one file
// although two have that name. A removed:yes in one branch of an OR brings in the removed file
// without hiding the present one, while removed:no and -removed:yes both keep it out.
TEST_F(CompiledQueryTest, FlagsAndRemovedItems)
{
    check({
        // Inside a hidden folder at the volume root, and a hidden name.
        {"hidden:yes", {".hidden/secret.txt", "Docs/.DS_Store"}},
        {"folder:yes", {"Photos", "Photos/2024_trip%", "photos", "Docs"}},
        {"inarchive:yes", {"Archives/stuff.zip/inner.txt"}},
        {"snapshot:yes", {"Backup/snap.txt"}},
        {"name:gone", {"Travel/gone.txt"}},
        {"removed:yes", {"Old/gone.txt"}},
        {"removed:no name:gone", {"Travel/gone.txt"}},
        {"-removed:yes name:gone", {"Travel/gone.txt"}},
        {"removed:yes OR name:gone", {"Old/gone.txt", "Travel/gone.txt"}},
    });
}

// The id list has three states that must stay distinct: not set means that meaning search did not
// run and the term is ignored, a filled list limits the result to its ids, and an empty list
// matches nothing.
TEST_F(CompiledQueryTest, MeaningTermsMatchTheIdsMeaningSearchFound)
{
    SearchRun run;
    run.text = QStringLiteral("about:sunset kind:image");
    // Meaning search did not run: the term restricts nothing.
    EXPECT_EQ(catalog().sortedPaths(run).size(), 8);

    CompileEnvironment env = SearchCatalog::searchEnv();
    // readme.md is in the list on purpose of the check: the ids are combined with the other
    // filters, so kind:image still removes it and one row remains.
    env.semanticIDs = QList<qint64>{catalog().idOf("Photos/2024_trip%/sunset.jpg"), catalog().idOf("readme.md")};
    run.env = env;
    EXPECT_EQ(catalog().sortedPaths(run), list({"Photos/2024_trip%/sunset.jpg"}));

    // Here meaning search ran and found nothing. Treating this like the unset list would return
    // all eight images.
    env.semanticIDs = QList<qint64>{};
    run.env = env;
    EXPECT_EQ(catalog().sortedPaths(run), QStringList());
}

TEST_F(CompiledQueryTest, TypoExpansionsWidenEachWord)
{
    CompileEnvironment env = SearchCatalog::searchEnv();
    // Maps a typed word to the words to try in addition. The fixture has nothing for "raport"
    // itself, so a hit can only come through this entry.
    env.fuzzy.insert(QStringLiteral("raport"), {QStringLiteral("report")});
    SearchRun run;
    run.text = QStringLiteral("fuzzy:yes raport");
    run.env = env;
    EXPECT_EQ(catalog().sortedPaths(run), list({kReport}));
    // The environment still holds the expansion; only fuzzy:yes has gone from the text, which
    // shows that the query decides whether it is used.
    run.text = QStringLiteral("raport");
    EXPECT_EQ(catalog().sortedPaths(run), QStringList()) << "without typo tolerance the expansion is not used";
}

TEST_F(CompiledQueryTest, EmptyQueryListsEveryPresentItemByName)
{
    SearchRun run;
    // Takes the rows as the statement returns them and sorts them only for the comparison, so the
    // check covers which items are listed, not their order.
    const QStringList rows = catalog().paths(run);
    EXPECT_EQ(sorted(rows), catalog().presentPaths());
    // Exactly one more row, because the fixture has a single removed item, Old/gone.txt.
    run.filters.includeRemoved = true;
    EXPECT_EQ(catalog().paths(run).size(), catalog().presentPaths().size() + 1);
}

} // namespace
} // namespace qm::test

/*
 * Fills a temporary catalog with items of three devices once, in the constructor, and then runs
 * query texts against it. The constructor writes the items first and reads their ids back, because
 * the note needs an id and the removal needs a stored row. A run is parsed and built into a
 * statement, the statement is executed for one page, and the row ids are turned back into paths
 * through a map. That map is filled in the constructor alone, so a row added later would have no
 * path here.
 */
#include "SearchCatalog.h"

#include "QueryParser.h"
#include "QueryTestSupport.h"
#include "TestItems.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qm::test {

namespace {

// The zone is given explicitly, so the instants do not move with the time zone of the machine.
// Where no hour is passed it is 10:00.
QDateTime when(int y, int mo, int d, int h = 10, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

// Items nobody gave a date to were modified on Thursday 1 June 2023, 10:00.
ItemRecord record(const QString& device, const QString& volume, const QString& path, ItemKind kind, int64_t size,
                  const std::function<void(ItemRecord&)>& tweak = {})
{
    ItemRecord r = test::itemRecord(device, volume, path, kind, size);
    r.modified = when(2023, 6, 1);
    r.created = r.modified;
    // The tweak runs last and so overrides the defaults. One that sets only the modified time
    // leaves created at 1 June 2023. The check is needed because calling an empty std::function
    // throws.
    if (tweak)
        tweak(r);
    return r;
}

ItemRecord d1(const QString& path, ItemKind kind, int64_t size, const std::function<void(ItemRecord&)>& tweak = {})
{
    return record(kD1, kV1, path, kind, size, tweak);
}

} // namespace

double SearchCatalog::now()
{
    // A fixed Wednesday noon, so relative dates in a query mean the same days on each run.
    return utc(2024, 3, 20, 12);
}

CompileEnvironment SearchCatalog::searchEnv()
{
    CompileEnvironment env;
    // Zone and locale are pinned as well, so calendar results do not follow the settings of the
    // host.
    env.calendar.timeZoneID = QStringLiteral("UTC");
    env.calendar.locale = QStringLiteral("en_US");
    env.now = now();
    return env;
}

// The folder member is declared before the store, so it exists when the store opens in it and is
// destroyed after the store is gone.
SearchCatalog::SearchCatalog() : store_(std::make_unique<CatalogStore>(dir_.path()))
{
    using K = ItemKind;
    QList<ItemRecord> items;

    // ---- D1 "Studio Drive", online ----
    items << d1("Photos", K::folder, 0, [](ItemRecord& r) { r.modified = when(2024, 3, 1); });
    // One byte larger than photos/beach.jpg, and equal in size and hash to Backup/beach.jpg on D2.
    // The three files share a name but differ by size limit, letter case of the folder, or device.
    items << d1("Photos/beach.jpg", K::image, 2'000'000, [](ItemRecord& r) {
        r.modified = when(2024, 3, 15, 23, 30); // a Friday, late
        r.hash = QStringLiteral("sha256:ab12cd");
        r.attrsJSON = QStringLiteral(
            R"({"Image":{"Dimensions":"4000 × 3000","Camera":"Canon EOS R5"},"GPS":{"Latitude":"43.7"}})");
        r.metaText = QStringLiteral("Canon EOS R5");
        r.numeric.width = 4000;
        r.numeric.height = 3000;
        r.numeric.taken = when(2024, 3, 15, 23, 30);
        r.tags = {QStringLiteral("vacation")};
        r.thumbnail = QByteArray("\xFF\xD8\xFF\xD9", 4);
        r.derived.lat = 43.7;
        r.derived.lon = 7.26;
        r.derived.place = QStringLiteral("Nice");
        r.derived.labels = QStringLiteral("beach, sea");
        r.derived.dhash = 123;
    });
    // The sized pictures under Photos cover three shapes: beach.jpg is 4000 by 3000, this one 1000
    // by 2000, and sunset.jpg 1500 by 1500.
    items << d1("Photos/Portrait.png", K::image, 500'000, [](ItemRecord& r) {
        r.modified = when(2024, 3, 13, 12, 0); // Wednesday noon
        r.numeric.width = 1000;
        r.numeric.height = 2000;
    });
    // The underscore and the percent sign are LIKE wildcards, so this folder shows whether a path
    // is taken literally.
    items << d1("Photos/2024_trip%", K::folder, 0);
    items << d1("Photos/2024_trip%/sunset.jpg", K::image, 800'000, [](ItemRecord& r) {
        r.modified = when(2024, 2, 10, 8, 0); // a Saturday
        r.numeric.width = 1500;
        r.numeric.height = 1500;
    });
    items << d1("photos", K::folder, 0);
    items << d1("photos/beach.jpg", K::image, 1'999'999, [](ItemRecord& r) { r.modified = when(2024, 1, 5, 9, 0); });
    // The character 0 follows the slash directly in ASCII, so this path sorts right behind the
    // subtree of "Photos" and must stay out of it.
    items << d1("Photos0/copy.jpg", K::image, 10);
    items << d1("Docs", K::folder, 0);
    items << d1("Docs/report final.pdf", K::pdf, 120'000, [](ItemRecord& r) {
        r.modified = when(2024, 3, 17, 1, 15); // a Sunday, after midnight
        r.attrsJSON = QStringLiteral(R"({"PDF":{"Author":"Ann Lee","Pages":"12"}})");
        r.metaText = QStringLiteral("Ann Lee");
        r.numeric.pages = 12;
        r.contentText = QStringLiteral("Quarterly revenue grew strongly");
        r.contentState = 1;
    });
    // This name and the next two differ in accent and letter case, which lets a query show what it
    // folds and what it keeps apart.
    items << d1("Docs/émile.txt", K::text, 100);
    items << d1("Docs/ÉMILE NOTES.txt", K::text, 200);
    items << d1("Docs/Emile.txt", K::text, 300);
    // Stored decomposed, as files copied from some systems are: "Zoë".
    items << d1(QStringLiteral("Docs/Zoe\u0308.txt"), K::text, 400);
    items << d1("Docs/.DS_Store", K::other, 12);
    // The duration appears twice: as the text 4:05 in the attributes and as the number 245, which
    // is 4 times 60 plus 5 seconds.
    items << d1("Music/song.mp3", K::audio, 5'000'000, [](ItemRecord& r) {
        r.modified = when(2024, 3, 13, 12, 0);
        r.attrsJSON = QStringLiteral(R"({"Audio":{"Artist":"Émile Waldteufel","Duration":"4:05"}})");
        r.metaText = QStringLiteral("Émile Waldteufel");
        r.numeric.duration = 245;
        r.numeric.bitrate = 320;
    });
    items << d1("Archives/stuff.zip", K::archive, 1000);
    // The path of a member continues the path of its archive, and the flag sets it apart from a
    // file in a folder of that name.
    items << d1("Archives/stuff.zip/inner.txt", K::text, 50, [](ItemRecord& r) { r.inArchive = true; });
    items << d1(".hidden/secret.txt", K::text, 10);
    items << d1("readme.md", K::text, 10, [](ItemRecord& r) { r.modified = when(2024, 3, 18, 15, 0); });
    items << d1("Old/gone.txt", K::text, 10);
    items << d1("Video/clip.mov", K::video, 50'000'000, [](ItemRecord& r) {
        r.numeric.duration = 30;
        r.numeric.width = 1920;
        r.numeric.height = 1080;
        r.derived.transcript = {{0, 2, QStringLiteral("hello world from the beach")}};
        r.derived.frameHashes = {1, 2};
    });
    items << d1("Backup/snap.txt", K::text, 10, [](ItemRecord& r) {
        r.snapCount = 2;
        r.snapFirst = when(2024, 1, 1);
        r.snapLast = when(2024, 2, 1);
    });
    items << d1("Empty/zero.dat", K::other, 0);
    // Names that carry the characters of SQL patterns, quotes and FTS5 syntax.
    for (const char* name : {"50% off.txt", "50％ off.txt", "under_score.txt", "underXscore.txt", "back\\slash.txt",
                             "quote\"d.txt", "it's.txt", "star*name.txt", "starXname.txt", "a[b].txt",
                             "NEAR OR name.txt", "path:col.txt"})
        items << d1(QStringLiteral("Special/") + QString::fromUtf8(name), K::text, 7);

    // ---- D2 "Travel Disk", offline ----
    items << record(kD2, kV2, "Backup/beach.jpg", K::image, 2'000'000,
                    [](ItemRecord& r) { r.hash = QStringLiteral("sha256:ab12cd"); });
    // Name and size equal those of Music/song.mp3, but neither record sets a hash, unlike the
    // beach.jpg pair.
    items << record(kD2, kV2, "Backup/song.mp3", K::audio, 5'000'000);
    items << record(kD2, kV2, "Travel/notes.txt", K::text, 77);
    // Two files of one device with the same name and size; only their folders differ.
    items << record(kD2, kV2, "Travel/a/x.bin", K::other, 64);
    items << record(kD2, kV2, "Travel/b/x.bin", K::other, 64);
    // Shares its name with Old/gone.txt, which is marked removed below, so a search for the name
    // shows whether removed items are left out.
    items << record(kD2, kV2, "Travel/gone.txt", K::text, 10);

    // ---- D3 "Camera Card", offline ----
    items << record(kD3, kV3, "DCIM/IMG_0001.jpg", K::image, 3'000'000,
                    [](ItemRecord& r) { r.tags = {QStringLiteral("Family")}; });
    items << record(kD3, kV3, "DCIM/IMG_0002.heic", K::image, 900'000,
                    [](ItemRecord& r) { r.derived.ocr = QStringLiteral("receipt total"); });

    store_->writeBatch(items, {}, {}, 1, when(2024, 3, 19));
    // The records carry no ids here, so the ids are read back from the store. A path used twice
    // would overwrite its entry in the map from path to id, which is why paths must stay unique
    // across devices.
    store_->writer().sync([&](SQLiteConnection& c) {
        c.query(QStringLiteral("SELECT id, path FROM items"), {}, [&](SQLiteConnection::Statement& row) {
            pathOf_.insert(row.int64(0), row.text(1));
            idOf_.insert(row.text(1), row.int64(0));
        });
        return 0;
    });
    // Works only after the maps are filled, since idOf answers -1 for a path it does not know.
    store_->setNote(idOf(QStringLiteral("Music/song.mp3")), QStringLiteral("favourite waltz"));
    // A later scan of the "Old" folder no longer finds its file.
    removed_ << QStringLiteral("Old/gone.txt");
    // The list and this call must name the same files: presentPaths subtracts the list and does
    // not ask the store.
    store_->markRemoved(kD1, kV1, QStringLiteral("Old"), 2, when(2024, 3, 19, 12));

    auto device = [](const QString& id, const QString& label, const QString& location, const QString& vendor,
                     const QStringList& tags) {
        return DeviceSearchInfo{id, label, DeviceSearchInfo::makeHaystack(label, location, {}, {}, vendor, {}, tags),
                                tags, location};
    };
    // The devices stand in the order of their labels, not of their keys. The camera card's tag is
    // lower case, while its first picture carries "Family".
    context_.devices = {device(kD3, QStringLiteral("Camera Card"), {}, {}, {QStringLiteral("family")}),
                        device(kD1, QStringLiteral("Studio Drive"), QStringLiteral("Shelf A"), QStringLiteral("Acme"),
                               {QStringLiteral("work")}),
                        device(kD2, QStringLiteral("Travel Disk"), QStringLiteral("Car Boot"), {}, {})};
    context_.volumes = {{kV1, kD1, QStringLiteral("Studio")},
                        {kV2, kD2, QStringLiteral("Travel")},
                        {kV3, kD3, QStringLiteral("CARD")}};
    context_.onlineIDs = {kD1};
}

int64_t SearchCatalog::idOf(const QString& path) const
{
    return idOf_.value(path, -1);
}

BuiltQuery SearchCatalog::build(const SearchRun& run) const
{
    // One environment serves both the parser and the builder, so they agree on the current time
    // and the calendar.
    const CompileEnvironment env = run.env.value_or(searchEnv());
    const SearchQuery query = QueryParser::parse(run.text, run.options, env.now, env.calendar);
    std::optional<QString> extraWhere;
    QList<SQLValue> extraParams;
    // The condition and its parameters are handed over together, because the placeholders in its
    // text need exactly these values.
    if (run.extra) {
        extraWhere = run.extra->sql;
        extraParams = run.extra->params;
    }
    return SearchQueryBuilder::build(query, run.filters, context_, run.sort, run.ascending, env, extraWhere,
                                     extraParams);
}

QStringList SearchCatalog::page(const BuiltQuery& built, int64_t limit, int64_t offset)
{
    const BuiltQuery::Page p = built.pageSQL(limit, offset);
    // Rows become paths inside the callback, while the statement stands on them. An id missing
    // from the map would show up as an empty path.
    return store_->searchQ().sync([&](SQLiteConnection& c) {
        QStringList out;
        c.query(p.sql, p.params, [&](SQLiteConnection::Statement& row) { out << pathOf_.value(row.int64(0)); },
                false);
        return out;
    });
}

QStringList SearchCatalog::paths(const SearchRun& run)
{
    const BuiltQuery built = build(run);
    const QStringList rows = page(built, 1000, 0);
    // The count has no ordering, so it binds the parameters of the condition alone. The inner
    // limit ends the work at 100001 rows.
    const QString countSQL = QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM ") + built.from
        + QStringLiteral(" WHERE ") + built.whereSQL + QStringLiteral(" LIMIT 100001)");
    const int64_t count =
        store_->searchQ().sync([&](SQLiteConnection& c) { return c.scalarInt(countSQL, built.params); });
    // The two numbers can agree only while a result fits into the page of 1000 rows, so the
    // catalog must stay below that. A mismatch fails the test but still returns the rows.
    EXPECT_EQ(count, rows.size()) << "count and page disagree for " << run.text.toStdString();
    return rows;
}

QStringList SearchCatalog::sortedPaths(const SearchRun& run)
{
    QStringList rows = paths(run);
    // Strings compare by code unit, so "Photos" comes before "photos". A list to compare with must
    // be sorted the same way.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QStringList SearchCatalog::presentPaths() const
{
    QStringList out;
    // Iterating the hash yields its values in no defined order, hence the sort below.
    for (const QString& p : pathOf_)
        if (!removed_.contains(p))
            out << p;
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace qm::test

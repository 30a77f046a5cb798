// The accelerator against the SQL it stands in for: a generated catalog,
// a few hundred random queries answered by both paths and compared on ids,
// order, rows, total and the fallback flag, again after a rescan, a tag change
// and a device deletion, and after the rebuilds that follow; the copy
// filters among them, over copies by fingerprint and by name and size,
// near-copies of every sort and copies that come and go; the same for the
// index file it writes, loaded as a command loads it, and after writes
// behind that file; and statement traces showing that a shape it does not
// know runs as SQL, and that phrases and the copy filters stay answered
// from memory after every kind of write, unless a write was not told.
#include "SearchFixture.h"

#include "AcceleratorIndexFile.h"
#include "Defaults.h"
#include "SearchAccelerator.h"
#include "SearchIndexChanges.h"
#include "SearchIndexDelta.h"
#include "SearchQueryBuilder.h"
#include "WriteTransaction.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <functional>
#include <random>

#include <sys/stat.h>

namespace qm {
namespace {

using namespace qm::test;

const char* const kWords[] = {"holiday", "report", "photo", "Photos", "budget", "beach", "summer", "winter",
                              "garden", "house", "project", "notes", "music", "scan", "draft", "final",
                              "invoice", "family", "travel", "school", "2019", "2024", "img", "IMG",
                              "résumé", "café", "Über", "naïve", "straße", "ho", "hol", "hole", "holy"};
const char* const kExts[] = {"jpg", "txt", "pdf", "mp3", "mov", "docx", ""};
const char* const kJoins[] = {" ", "_", "-", "", "."};

QList<int64_t> idsOf(const QList<CatalogRow>& rows)
{
    QList<int64_t> out;
    for (const CatalogRow& r : rows)
        out.append(r.id);
    return out;
}

// The lines of this process's memory map that map `path`: the file as it
// is, or an older one renamed over ("(deleted)").
QStringList mapsOf(const QString& path)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains(QFile::encodeName(path)))
            out << QString::fromUtf8(line);
    return out;
}

// The inode `path` names (0 without a file): a file written again is
// renamed into place, under a new one.
ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A tag given to an item's full-text row behind the store's writer, so the
// search stamp stays and nobody is told: an index that read the catalog
// since finds it, one that serves an older file does not. Taken off again
// at the end of the scope.
class HiddenTag {
public:
    HiddenTag(CatalogStore& store, int64_t id, const char* tag) : raw_(store.url()), id_(id)
    {
        raw_.query(QStringLiteral("SELECT tags FROM items_fts WHERE rowid=?"), {id},
                   [&](SQLiteConnection::Statement& r) { tags_ = r.text(0); });
        raw_.run(QStringLiteral("UPDATE items_fts SET tags=? WHERE rowid=?"), {QString::fromLatin1(tag), id});
    }
    ~HiddenTag() { raw_.run(QStringLiteral("UPDATE items_fts SET tags=? WHERE rowid=?"), {tags_, id_}); }

private:
    SQLiteConnection raw_;
    int64_t id_;
    QString tags_;
};

class SearchAcceleratorTest : public ::testing::Test, public SearchFixture {
protected:
    TempDir settingsDir;
    Defaults defaults{settingsDir.path() + QStringLiteral("/settings.conf")};
    std::mt19937 rng{20240611};
    std::shared_ptr<SearchAccelerator> accel;
    std::unique_ptr<CatalogSearch> fast;
    int queries = 0;

    ~SearchAcceleratorTest() override
    {
        fast.reset();
        accel.reset();
    }

    QString word() { return QString::fromUtf8(kWords[rng() % std::size(kWords)]); }

    QString name()
    {
        QStringList parts;
        const int n = 1 + int(rng() % 3);
        for (int k = 0; k < n; ++k)
            parts << word();
        QString out = parts.join(QString::fromLatin1(kJoins[rng() % std::size(kJoins)]));
        if (rng() % 4 == 0)
            out = out.toUpper();
        out += QString::number(rng() % 1000); // before the extension, so the kind follows it
        const QString ext = QString::fromLatin1(kExts[rng() % std::size(kExts)]);
        return ext.isEmpty() ? out : out + QLatin1Char('.') + ext;
    }

    QString folder()
    {
        QString path = QStringLiteral("Root");
        const int depth = int(rng() % 11);
        for (int k = 0; k < depth; ++k)
            path += QLatin1Char('/') + word();
        return path;
    }

    // Mostly any size; now and then one on the edge of a size filter below.
    int64_t size()
    {
        static const int64_t edges[] = {100, 1000, 2000, 2048, 3000, 4000};
        return rng() % 8 == 0 ? edges[rng() % std::size(edges)] : int64_t(10 + rng() % 5000);
    }

    ItemRecord item(const QString& device)
    {
        ItemRecord r = rng() % 12 == 0
            ? folderRecord(folder() + QLatin1Char('/') + name(), device)
            : fileRecord(folder() + QLatin1Char('/') + name(), size(), device);
        // Dates over 2019 to 2025, some missing; a few on the edges of a year.
        const uint32_t when = rng() % 20;
        if (when == 0)
            r.modified.reset();
        else if (when == 1)
            r.modified = at(1'672'531'200); // 2023-01-01 00:00 UTC
        else
            r.modified = at(1'546'300'800 + double(rng() % 220'000'000));
        if (rng() % 5 == 0)
            r.tags = {word(), QStringLiteral("project")};
        if (rng() % 3 == 0)
            r.metaText = word() + QLatin1Char(' ') + word();
        return r;
    }

    void generate(int count)
    {
        QList<ItemRecord> records;
        for (int k = 0; k < count; ++k)
            records.append(item(k % 3 == 0 ? kOtherDevice : kDevice));
        // Copies and near-copies of some of them, from a generator of
        // their own (the items above stay as they were): fingerprints
        // shared across devices and on one device alone, twins by name and
        // size on the other device or the same one, in archives, empty,
        // folders, and names differing only in case.
        std::mt19937 twins(7);
        const qsizetype originals = records.size();
        for (qsizetype k = 0; k < originals; ++k) {
            ItemRecord& r = records[k];
            if (r.isDir || twins() % 3 != 0)
                continue;
            if (twins() % 2 == 0)
                r.hash = QStringLiteral("sha256:%1").arg(twins() % 90);
            ItemRecord t = r;
            t.deviceID = twins() % 4 == 0 ? r.deviceID : (r.deviceID == kDevice ? kOtherDevice : kDevice);
            switch (twins() % 8) {
            case 0: t.hash.reset(); break;
            case 1: t.hash = QStringLiteral("sha256:x%1").arg(twins() % 90); break;
            case 2: t.inArchive = true; break;
            case 3: r.size = t.size = 0; break;
            case 4: t.name = t.name.toUpper(); break;
            case 5: t.size += 1; break;
            default: break;
            }
            t.parent = QStringLiteral("Twins/%1").arg(k);
            t.path = t.parent + QLatin1Char('/') + t.name;
            records.append(t);
        }
        insert(records);
    }

    void attach()
    {
        accel = std::make_shared<SearchAccelerator>(*store, &defaults);
        accel->startBuilding();
        ASSERT_TRUE(accel->waitForBuild(20'000));
        ASSERT_TRUE(accel->isReady()) << accel->status().error.toStdString();
        fast = std::make_unique<CatalogSearch>(*store);
        fast->setAccelerator(accel);
    }

    // Filters of the query language, alone or with words.
    QString queryFilter()
    {
        static const char* const filters[] = {
            "ext:jpg",          "ext:jpg,pdf",         "ext:txt size:>2kb",  "size:<1000",
            "size:>=4000",      "kind:image",          "kind:document,audio", "kind:image modified:2023",
            "modified:2021",    "modified:>2024-03-01", "modified:<2020",     "device:Computer",
            "device:Other -ext:jpg", "ext:mov,mp3 size:100..3000", "ext:nothere",  "kind:folder",
            "singlecopy:yes",   "singlecopy:no",        "duplicate:yes",      "duplicate:no",
            "duplicate:yes kind:text", "singlecopy:yes device:Other size:>1000", "duplicate:yes singlecopy:yes",
            "ext:txt duplicate:no modified:2021",
        };
        return QString::fromLatin1(filters[rng() % std::size(filters)]);
    }

    // Regular expressions over names: anchored or not, with classes,
    // groups, alternatives and letters of either case; and a few that the
    // names' lowered letters could answer differently.
    QString regex()
    {
        static const char* const patterns[] = {
            "re:^hol",   "re:^IMG",       "re:o.i",          "re:^(?:ho|be)",  "re:[0-9]{3}\\.txt$", "re:é",
            "re:^[A-Z]", "re:(?-i)^HOL",  "re:\\p{Lu}{3}", "re:day\\b",      "re:^(ph|sc)o",      "re:ü|ß",
            "re:^hol.*[.]pdf$", "re:[[:upper:]]x", "re:(?i:IMG)", "re:(",
        };
        return QString::fromUtf8(patterns[rng() % std::size(patterns)]);
    }

    // Globs over names: "?" one character, "*" any run, literal runs
    // with "_" and "%", accented letters and names of either case.
    QString glob()
    {
        static const char* const patterns[] = {
            "hol?day*", "IMG_*",  "*o?i*",    "h*y*.txt", "*_*", "caf?*",  "?????*", "*%*",  "R*É*",
            "*2?2?*",   "s*e*r*", "pho?o?*3", "*.jp?",    "???", "ÜBER*", "*e?",    "g*f*", "*-*.p?f",
        };
        return QString::fromUtf8(patterns[rng() % std::size(patterns)]);
    }

    // Phrases of several words, whose rows and bm25 the accelerator takes
    // from the full-text index: two and three words, prefix phrases (a
    // word with punctuation inside), repeated words, with other words,
    // alternatives and filters, and phrases whose words meet only across
    // columns or across a path's separator.
    QString phrase()
    {
        auto quoted = [](const QStringList& words) {
            return QLatin1Char('"') + words.join(QLatin1Char(' ')) + QLatin1Char('"');
        };
        static const char* const fixed[] = {
            "\"jpg image\"",      "\"txt text\"",     "\"root holiday\"",    "\"holiday report\"",
            "\"café résumé\"",    "\"img 2019\"",     "IMG_2019",             "\"report final\" 2024",
            "\"über naïve\"",     "\"straße 1\"",     "\"holiday report\" ext:txt", "\"beach summer\"",
        };
        const QString a = word(), b = word(), c = word();
        switch (rng() % 10) {
        case 0: return quoted({a, b});
        case 1: return quoted({a, b, c});
        case 2: return a + QLatin1Char('-') + b.left(2 + int(rng() % 3)); // "a b"*
        case 3: return quoted({a, b}) + QLatin1Char(' ') + c;
        case 4: return quoted({a, b}) + QLatin1Char(' ') + c.left(3) + QLatin1Char('*');
        case 5: return quoted({a, b}) + QLatin1Char(' ') + queryFilter();
        case 6: return quoted({a, a});
        case 7: return quoted({a, b}) + QStringLiteral(" OR ") + c;
        default: return QString::fromUtf8(fixed[rng() % std::size(fixed)]);
        }
    }

    SearchRequest randomRequest(bool phrases = false)
    {
        QString text;
        if (phrases)
            text = phrase();
        else switch (rng() % 19) {
        case 18: {
            // Words inside a device's name: its items match too.
            static const char* const inLabels[] = {"comp", "other", "ter", "er", "o", "pu", "c", "the"};
            text = QString::fromLatin1(inLabels[rng() % std::size(inLabels)]);
            if (rng() % 3 == 0)
                text += QLatin1Char(' ') + queryFilter();
            break;
        }
        case 17:
            // Words or their alternatives, as typo tolerance writes them too.
            text = rng() % 2 ? word() + QStringLiteral(" OR ") + word()
                             : QStringLiteral("(") + word() + QStringLiteral(" OR ") + word().left(3)
                    + QStringLiteral("*) ") + word();
            break;
        case 15: text = glob(); break;
        case 16: text = glob() + QLatin1Char(' ') + queryFilter(); break;
        case 13: text = regex(); break;
        case 14: text = regex() + QLatin1Char(' ') + queryFilter(); break;
        case 10: text = queryFilter(); break;
        case 11: text = word() + QLatin1Char(' ') + queryFilter(); break;
        case 12: text = QLatin1Char('*') + word().mid(1, 3) + QStringLiteral("* ") + queryFilter(); break;
        case 0: text = word(); break;
        case 1: text = word().left(2 + int(rng() % 4)); break;
        case 2: text = word().left(2 + int(rng() % 4)) + QLatin1Char('*'); break;
        case 3: text = word() + QLatin1Char(' ') + word(); break;
        case 4: text = word() + QLatin1Char(' ') + word().left(3) + QLatin1Char(' ') + word(); break;
        case 5: text = word().mid(1, 3); break; // inside words: few word hits, a fallback
        case 6: text = QLatin1Char('*') + word().mid(1, 2 + int(rng() % 3)) + QLatin1Char('*'); break;
        case 7: text = QString(); break;
        case 8: text = word() + QStringLiteral(" ext:txt"); break; // a filter written in the query
        default: text = QLatin1Char('"') + word() + QLatin1Char('"'); break;
        }
        SearchOptions options;
        // Typo tolerance: its alternatives come from the accelerator's terms,
        // and its pages from the index.
        options.fuzzy = rng() % 6 == 0;
        // Matching case keeps a pattern's letters as typed.
        options.matchCase = text.startsWith(QStringLiteral("re:")) && rng() % 4 == 0;
        SearchRequest r = request(text, options);
        r.context.devices = {DeviceSearchInfo{kDevice, QStringLiteral("Computer"), QStringLiteral("computer"), {}, {}},
                             DeviceSearchInfo{kOtherDevice, QStringLiteral("Other"), QStringLiteral("other"), {}, {}}};
        const uint32_t sort = rng() % 4;
        r.sort = sort == 0 ? ResultSort::name : ResultSort::relevance;
        r.ascending = rng() % 3 != 0;
        switch (rng() % 13) {
        case 11:
            r.filters.dateFrom = 1'600'000'000;
            r.filters.dateTo = 1'700'000'000;
            break;
        case 12:
            r.filters.kinds = {ItemKind::document, ItemKind::audio};
            r.filters.minSize = 1000;
            r.filters.deviceIDs = {kOtherDevice};
            break;
        case 0: r.filters.includeRemoved = true; break;
        case 1: r.filters.kinds = {ItemKind::image}; break;
        case 2: r.filters.deviceIDs = {kDevice}; break;
        case 3: r.filters.minSize = 2000; break;
        case 4:
            r.filters.excludedDeviceIDs = {kDevice};
            r.filters.maxSize = 4000;
            break;
        case 5:
            r.filters.availability = Availability::onlineOnly;
            r.context.onlineIDs = {kOtherDevice};
            break;
        case 6: {
            const Frag::Part scope = SearchQueryBuilder::folderScope(kDevice, QStringLiteral("Root/") + word());
            r.extraWhere = scope.sql;
            r.extraParams = scope.params;
            r.filters.includeRemoved = rng() % 2 == 0;
            break;
        }
        default: break;
        }
        return r;
    }

    void compare(const SearchRequest& r, int limit, int offset)
    {
        ++queries;
        const SearchOutcome want = search->search(r, limit, offset);
        const SearchOutcome got = fast->search(r, limit, offset);
        SCOPED_TRACE("query \"" + r.text.toStdString() + "\" sort " + std::to_string(int(r.sort)) + " limit "
                     + std::to_string(limit) + " offset " + std::to_string(offset));
        ASSERT_EQ(idsOf(got.rows), idsOf(want.rows));
        // The rows read back by id hold every field the SQL's rows hold.
        ASSERT_EQ(got.rows, want.rows);
        ASSERT_EQ(got.total, want.total);
        ASSERT_EQ(got.usedSubstringFallback, want.usedSubstringFallback);
        ASSERT_EQ(got.pageTotal, want.pageTotal);
        // A smart folder's badge counts what its list finds.
        if (offset == 0 && limit == 5)
            ASSERT_EQ(fast->countMatches(r), search->countMatches(r));
    }

    void compareMany(int n, bool phrases = false)
    {
        for (int k = 0; k < n && !HasFatalFailure(); ++k) {
            const SearchRequest r = randomRequest(phrases);
            const int limits[] = {1000, 100, 5, 40, 3};
            const int limit = limits[rng() % std::size(limits)];
            compare(r, limit, 0);
            if (rng() % 4 == 0)
                compare(r, limit, limit);
        }
    }

    // Phrases are answered from the index only while it holds exactly the
    // catalog's state, as after a build that met no change.
    void comparePhrasesRebuilt(int n)
    {
        compareMany(n / 2, true);
        accel->startBuilding();
        ASSERT_TRUE(accel->waitForBuild(20'000));
        ASSERT_TRUE(accel->isReady());
        compareMany(n, true);
    }

    // Every form of the copy filters, alone, with words, patterns and
    // other filters, both sorts, removed items or not, whole pages and
    // short ones further on.
    void compareCopies()
    {
        for (const char* text : {"singlecopy:yes", "singlecopy:no", "duplicate:yes", "duplicate:no",
                                 "duplicate:yes holiday", "singlecopy:yes *olid*", "*olid* singlecopy:yes", "duplicate:yes kind:text",
                                 "singlecopy:yes device:Other size:>100", "duplicate:no re:^hol",
                                 "\"holiday report\" duplicate:no", "holiday-rep singlecopy:yes"}) {
            compareVariants(text, {});
        }
    }

    // `text` in eight variants with the devices under their labels: by
    // relevance and by name, either direction, removed items or not; a
    // whole page, and a short one further on.
    void compareVariants(const char* text, SearchOptions options)
    {
        for (int variant = 0; variant < 8 && !HasFatalFailure(); ++variant) {
            SearchRequest r = request(QString::fromLatin1(text), options);
            r.context.devices = {
                DeviceSearchInfo{kDevice, QStringLiteral("Computer"), QStringLiteral("computer"), {}, {}},
                DeviceSearchInfo{kOtherDevice, QStringLiteral("Other"), QStringLiteral("other"), {}, {}}};
            r.sort = variant & 1 ? ResultSort::name : ResultSort::relevance;
            r.ascending = (variant & 4) == 0;
            r.filters.includeRemoved = variant & 2;
            compare(r, 1000, 0);
            compare(r, 5, variant);
        }
    }

    // Words that also name devices ("o" of Other, "c" and "comp" of
    // Computer) with other words and phrases, as the window sends a word
    // typed with one-letter ones; with typo tolerance and without.
    void compareDeviceWords()
    {
        for (const char* text : {"holiday o", "holiday o c", "o c", "c o holiday", "report c ext:txt",
                                 "\"holiday report\" o", "hol* comp", "holiday OR beach o", "o holiday size:>100",
                                 "photo c kind:image", "o holiday duplicate:no", "c beach 2024"}) {
            for (const bool fuzzy : {false, true}) {
                SearchOptions options;
                options.fuzzy = fuzzy;
                compareVariants(text, options);
            }
        }
    }

    void differential();
    // Phrases and copy filters answered from memory after every kind of
    // write, by the accelerator whose build wrote the index file, or by
    // one started on that file later, or on that file and the changes file
    // a command wrote after a few writes of its own.
    enum class Start { built, onFile, onChanges };
    void followsEveryKindOfWrite(Start start);
};

void SearchAcceleratorTest::differential()
{
    generate(1200);
    // Removed rows, one of them with an exact name.
    exec("UPDATE items SET deleted=1, removed_at=1 WHERE id % 9 = 0");
    // A file whose fingerprint only a folder of the other device shares:
    // a copy all the same, as the condition reads.
    ItemRecord fingerprinted = fileRecord("Root/fingerprinted.txt", 50);
    fingerprinted.hash = QStringLiteral("sha256:folder");
    ItemRecord hashedFolder = folderRecord("Root/Hashed", kOtherDevice);
    hashedFolder.hash = fingerprinted.hash;
    insert({fileRecord("Root/holiday"), fileRecord("Root/HOLIDAY"), fileRecord("Root/a/b/c/d/e/f/g/h/i/j/k/l/holiday.txt"),
            fileRecord("Root/quokkaville.txt", 10, kOtherDevice), fileRecord("Root/Gräfin.txt"), fingerprinted,
            hashedFolder,
            // Names equal to a phrase, or starting with it, take the name bonus.
            fileRecord("Root/Holiday Report"), fileRecord("Root/holiday report 2024.txt"),
            fileRecord("Root/holiday/report.txt"), fileRecord("Root/Café Résumé.pdf")});
    attach();
    compareMany(220);
    compareMany(120, true);
    compareCopies();
    compareDeviceWords();
    // The catalog holds both: items with copies and items without.
    for (const char* text : {"duplicate:yes", "singlecopy:yes"}) {
        const int64_t found = search->search(request(QString::fromLatin1(text)), 1000, 0).total;
        EXPECT_GT(found, 50) << text;
    }

    // A rescan: some rows rewritten under new names, some new, the rest
    // of the volume not seen and so marked removed.
    const int64_t scan = store->newScanNo(kDevice);
    QList<std::pair<int64_t, ItemRecord>> updates;
    QList<int64_t> touched;
    store->writer().sync([&](SQLiteConnection& c) {
        c.query(QStringLiteral("SELECT id FROM items WHERE device_id=? ORDER BY id"), {kDevice},
                [&](SQLiteConnection::Statement& row) {
                    const int64_t id = row.int64(0);
                    if (id % 5 == 0)
                        return; // not seen
                    if (id % 7 == 0)
                        updates.append({id, item(kDevice)});
                    else
                        touched.append(id);
                });
    });
    QList<ItemRecord> inserts;
    for (int k = 0; k < 200; ++k)
        inserts.append(item(kDevice));
    store->writeBatch(inserts, updates, touched, scan, at(1'706'000'000));
    store->markRemoved(kDevice, kVolume, std::nullopt, scan, at(1'706'000'000));
    compareMany(80);
    compareDeviceWords();
    // Copies gone with the rows marked removed, and new ones: the index
    // read their flags again with the change, and after a build.
    compareCopies();
    accel->startBuilding();
    ASSERT_TRUE(accel->waitForBuild(20'000));
    compareCopies();
    compareMany(40);
    comparePhrasesRebuilt(60);

    // Tags and notes feed the full-text row.
    const int64_t tagged = idOf(QStringLiteral("Root/holiday"));
    store->addTag(tagged, QStringLiteral("zebrafish"));
    store->setNote(tagged, QStringLiteral("beach trip notes"));
    for (const char* text : {"zebrafish", "zebra", "beach", "notes", "holiday"})
        compare(request(QString::fromLatin1(text)), 1000, 0);
    store->removeTag(tagged, QStringLiteral("zebrafish"));
    compare(request(QStringLiteral("zebra")), 1000, 0);
    for (const char* text : {"\"beach trip\"", "\"trip notes\"", "beach-tr"})
        compare(request(QString::fromLatin1(text)), 1000, 0);
    comparePhrasesRebuilt(20);

    // Typo alternatives from the accelerator's terms are the vocabulary's:
    // a word whose only row was renamed away is none any more, a new one
    // is, and accented terms compare by character.
    const int64_t lone = idOf(QStringLiteral("Root/quokkaville.txt"), kOtherDevice);
    ASSERT_GT(lone, 0);
    store->writeBatch({}, {{lone, fileRecord(QStringLiteral("Root/wombatville.txt"), 10, kOtherDevice)}}, {},
                      store->newScanNo(kOtherDevice), at(1'707'000'000));
    SearchOptions typo;
    typo.fuzzy = true;
    for (const char* text : {"quokkavile", "wombatvile", "grafn", "grafinn", "holliday", "photso", "budgte report",
                             "porject", "invocie famliy", "summmer", "wintre garedn", "schol", "fianl draft",
                             "holidya", "cafè reprot", "trvael", "hoilday beahc"}) {
        const QStringList words = QString::fromUtf8(text).split(QLatin1Char(' '));
        EXPECT_EQ(fast->fuzzyExpansions(words), search->fuzzyExpansions(words)) << text;
        compare(request(QString::fromUtf8(text), typo), 1000, 0);
    }

    // A first scan of another volume keeps its new items' full-text rows
    // staged until its end: found by name meanwhile, by every word after.
    const QString volume = QStringLiteral("44444444-4444-4444-4444-444444444444");
    store->suspendSearchIndexes();
    store->stageFullText(kDevice, volume);
    QList<ItemRecord> firstScan;
    for (int k = 0; k < 150; ++k) {
        ItemRecord r = item(kDevice);
        r.volumeID = volume;
        firstScan.append(r);
    }
    insert(firstScan);
    compareMany(40);
    comparePhrasesRebuilt(20);
    store->restoreSearchIndexes();
    compareMany(40);
    comparePhrasesRebuilt(20);

    // A whole device goes, then a folder of the other.
    store->deleteDevice(kOtherDevice);
    compareMany(50);
    compareDeviceWords();
    comparePhrasesRebuilt(20);
    store->deleteSubtree(kDevice, kVolume, QStringLiteral("Root"));
    compareMany(20);
    compareCopies();
    accel->startBuilding();
    ASSERT_TRUE(accel->waitForBuild(20'000));
    compareCopies();
    comparePhrasesRebuilt(20);
    EXPECT_EQ(accel->status().error, QString());
    EXPECT_GE(queries, 750);
}

TEST_F(SearchAcceleratorTest, AnswersAsTheSQLDoesBeforeAndAfterEveryKindOfWrite)
{
    differential();
}

// Large catalogs cut queries into document ranges on several threads and
// use the skip points of long postings runs; here every query does. Few
// candidates are taken for filtering, so filtered searches meet both the
// filtered candidates and the SQL they leave to when there are more.
TEST_F(SearchAcceleratorTest, AnswersAsTheSQLDoesWhenEveryQueryRunsOnSeveralThreads)
{
    struct Floor {
        size_t was = AcceleratorIndex::threadingFloor.exchange(1);
        size_t candidates = SearchAccelerator::filterCandidatesMost.exchange(150);
        ~Floor()
        {
            AcceleratorIndex::threadingFloor = was;
            SearchAccelerator::filterCandidatesMost = candidates;
        }
    } floor;
    differential();
}

TEST_F(SearchAcceleratorTest, ShapesItDoesNotKnowRunAsSQLAndKnownOnesDoNot)
{
    generate(300);
    attach();
    StatementLog log(*store);
    struct Case {
        const char* text;
        bool sql;
    };
    const Case cases[] = {
        {"holiday", false},       {"hol*", false},          {"holiday beach", false}, {"*olid*", false},
        {"", false},              {"holiday OR beach", false}, {"-holiday", true},     {"ext:jpg", false},
        {"\"holiday beach\"", false}, {"name:holiday", true},  {"re:^hol", false},      {"hol*day", false},
        {"kind:image size:>1kb", false}, {"holiday modified:2023", false}, {"*olid* ext:txt", false},
        {"-ext:jpg", true},       {"singlecopy:yes", false}, {"duplicate:yes holiday", false},
        {"singlecopy:no kind:text", false}, {"*olid* duplicate:no", false},
        // Typo tolerance's word with its alternatives, alone, with other
        // words and with filters; regular expressions over names.
        {"fuzzy:holliday", false}, {"fuzzy:holliday beach", false}, {"fuzzy:photso ext:jpg", false},
        {"re:^hol ext:txt", false}, {"re:o.i", false}, {"re:(?-i)^hol", true}, {"re:\\p{Lu}", true},
        {"re:/hol", true},        {"IMG_20??*.jpg", false},  {"hol?day* kind:text", false},
        // Phrases of several words: the full-text index gives their rows.
        {"\"holiday beach summer\"", false}, {"holiday-be", false}, {"\"holiday beach\" ext:txt", false},
        {"\"holiday beach\" photo*", false}, {"\"holiday beach\" OR photo", false},
        {"-\"holiday beach\"", true},    {"name:\"holiday beach\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        log.take();
        const SearchRequest r = request(QString::fromLatin1(c.text));
        const SearchOutcome got = fast->search(r, 1000, 0);
        const QStringList ran = log.take();
        const bool pageSQL = std::any_of(ran.begin(), ran.end(), [](const QString& s) {
            return s.contains(QStringLiteral(" ORDER BY ")) && !s.contains(QStringLiteral("json_each"));
        });
        EXPECT_EQ(pageSQL, c.sql) << lines(ran);
        EXPECT_EQ(idsOf(got.rows), idsOf(search->search(r, 1000, 0).rows));
    }
    // A word that starts a word of a device's name also finds that device's
    // items, alone, with filters and by name.
    for (const char* text : {"comp", "o", "comput ext:txt", "oth kind:text", "holiday o", "o c", "report c ext:txt",
                             "\"holiday beach\" o"}) {
        for (const ResultSort sort : {ResultSort::relevance, ResultSort::name}) {
            SCOPED_TRACE(text);
            SearchRequest r = request(QString::fromLatin1(text));
            r.sort = sort;
            r.context.devices = {DeviceSearchInfo{kDevice, QStringLiteral("Computer"), QStringLiteral("computer"), {}, {}},
                                 DeviceSearchInfo{kOtherDevice, QStringLiteral("Other"), QStringLiteral("other"), {}, {}}};
            log.take();
            const SearchOutcome got = fast->search(r, 1000, 0);
            const QStringList ran = log.take();
            EXPECT_FALSE(std::any_of(ran.begin(), ran.end(), [](const QString& s) {
                return s.contains(QStringLiteral(" ORDER BY ")) && !s.contains(QStringLiteral("json_each"));
            })) << lines(ran);
            const SearchOutcome want = search->search(r, 1000, 0);
            EXPECT_EQ(idsOf(got.rows), idsOf(want.rows));
            EXPECT_EQ(got.total, want.total);
            EXPECT_FALSE(got.rows.isEmpty());
        }
    }
    // Filters of the columns the index holds (kind, size, dates, extension,
    // device, folder flag) run in memory: no statement on the search
    // connection at all (the page's rows are read on the index's own).
    for (const char* text : {"holiday", "*olid*", "olid", ""}) {
        SCOPED_TRACE(text);
        SearchRequest filtered = request(QString::fromLatin1(text));
        filtered.filters.kinds = {ItemKind::text};
        filtered.filters.minSize = 20;
        filtered.filters.excludedDeviceIDs = {kOtherDevice};
        log.take();
        const SearchOutcome got = fast->search(filtered, 1000, 0);
        const QStringList ran = log.take();
        EXPECT_TRUE(ran.isEmpty()) << lines(ran);
        const SearchOutcome want = search->search(filtered, 1000, 0);
        EXPECT_EQ(idsOf(got.rows), idsOf(want.rows));
        EXPECT_EQ(got.total, want.total);
        EXPECT_EQ(got.usedSubstringFallback, want.usedSubstringFallback);
        EXPECT_FALSE(got.rows.isEmpty());
    }
    // Any other filter runs in SQL over the candidate ids alone; past the
    // number of candidates that pays, the whole statement is SQL's.
    const Frag::Part root = SearchQueryBuilder::folderScope(kDevice, QStringLiteral("Root"));
    for (const char* text : {"holiday", "*olid*", "olid"}) {
        SCOPED_TRACE(text);
        SearchRequest filtered = request(QString::fromLatin1(text));
        filtered.filters.kinds = {ItemKind::text};
        filtered.extraWhere = root.sql;
        filtered.extraParams = root.params;
        log.take();
        const SearchOutcome got = fast->search(filtered, 1000, 0);
        const QString ran = log.take().join(QLatin1Char(10));
        EXPECT_FALSE(ran.contains(QStringLiteral(" ORDER BY "))) << ran.toStdString();
        EXPECT_TRUE(ran.contains(QStringLiteral("CROSS JOIN items i ON i.id = j.candidate WHERE i.kind IN (?)")))
            << ran.toStdString();
        const SearchOutcome want = search->search(filtered, 1000, 0);
        EXPECT_EQ(idsOf(got.rows), idsOf(want.rows));
        EXPECT_EQ(got.total, want.total);
        EXPECT_FALSE(got.rows.isEmpty());

        // More candidates than a page, and more than may be filtered.
        const size_t was = SearchAccelerator::filterCandidatesMost.exchange(1);
        log.take();
        fast->search(filtered, 2, 0);
        SearchAccelerator::filterCandidatesMost = was;
        EXPECT_TRUE(log.take().join(QLatin1Char(' ')).contains(QStringLiteral(" ORDER BY ")));
    }
    // Too many candidates to filter all, but enough among the first few for
    // the page: the page comes from the candidates, the total from SQL's
    // count alone (the full-text match first, then the items), for words
    // and name patterns alike.
    for (const char* text : {"*olid*", "holiday"}) {
        SCOPED_TRACE(text);
        SearchRequest filtered = request(QString::fromLatin1(text));
        filtered.extraWhere = root.sql; // most items pass
        filtered.extraParams = root.params;
        const size_t was = SearchAccelerator::filterCandidatesMost.exchange(5);
        log.take();
        const SearchOutcome got = fast->search(filtered, 1, 0);
        const QString ran = log.take().join(QLatin1Char(10));
        SearchAccelerator::filterCandidatesMost = was;
        // (The full-text index's own lookups have an ORDER BY of their own.)
        EXPECT_FALSE(ran.contains(QStringLiteral("ORDER BY bm25("))) << ran.toStdString();
        EXPECT_TRUE(ran.contains(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM ")
                                 + (filtered.text.startsWith(QLatin1Char('*')) ? QStringLiteral("items i WHERE")
                                                                               : QStringLiteral("items_fts CROSS JOIN items i"))))
            << ran.toStdString();
        const SearchOutcome want = search->search(filtered, 1, 0);
        EXPECT_EQ(idsOf(got.rows), idsOf(want.rows));
        EXPECT_EQ(got.total, want.total);
        EXPECT_GT(got.total, 5);
    }

    // A phrase's rows come from the full-text index on the accelerator's
    // own connection, so they meet the index's columns only while the index
    // holds exactly that state: it still does after a write it was told of.
    {
        auto pageSQL = [&] {
            const QStringList ran = log.take();
            return std::any_of(ran.begin(), ran.end(), [](const QString& s) {
                return s.contains(QStringLiteral(" ORDER BY ")) && !s.contains(QStringLiteral("json_each"));
            });
        };
        const SearchRequest r = request(QStringLiteral("\"holiday beach\""));
        log.take();
        fast->search(r, 1000, 0);
        EXPECT_FALSE(pageSQL());
        insert({fileRecord("Root/holiday beach.txt")});
        const SearchOutcome got = fast->search(r, 1000, 0);
        EXPECT_FALSE(pageSQL());
        EXPECT_EQ(idsOf(got.rows), idsOf(search->search(r, 1000, 0).rows));
        // Words still come from the index, which followed the write.
        log.take();
        fast->search(request(QStringLiteral("holiday")), 1000, 0);
        EXPECT_FALSE(pageSQL());
        accel->startBuilding();
        ASSERT_TRUE(accel->waitForBuild(20'000));
        log.take();
        const SearchOutcome rebuilt = fast->search(r, 1000, 0);
        EXPECT_FALSE(pageSQL());
        EXPECT_EQ(idsOf(rebuilt.rows), idsOf(got.rows));
        EXPECT_EQ(rebuilt.total, got.total);
    }

    // Any write may give other items a copy or take theirs away: the index
    // reads the flags of those it may have touched again with the change.
    const QString copyCheck = QStringLiteral("j.device_id <> i.device_id");
    auto copiesAsked = [&](bool ofSQL) {
        for (const char* text : {"singlecopy:yes", "duplicate:yes holiday", "*olid* duplicate:no"}) {
            SCOPED_TRACE(text);
            const SearchRequest r = request(QString::fromLatin1(text));
            log.take();
            const SearchOutcome got = fast->search(r, 1000, 0);
            const QString ran = log.take().join(QLatin1Char(10));
            EXPECT_EQ(ran.contains(copyCheck), ofSQL) << ran.toStdString();
            const SearchOutcome want = search->search(r, 1000, 0);
            EXPECT_EQ(idsOf(got.rows), idsOf(want.rows));
            EXPECT_EQ(got.total, want.total);
        }
    };
    copiesAsked(false);
    insert({fileRecord("Root/narwhal.txt")});
    copiesAsked(false);
    accel->startBuilding();
    ASSERT_TRUE(accel->waitForBuild(20'000));
    copiesAsked(false);

    // Switched off, everything is SQL again, at once.
    defaults.set(SearchAccelerator::settingKey, false);
    EXPECT_FALSE(accel->isReady());
    log.take();
    fast->search(request(QStringLiteral("holiday")), 1000, 0);
    EXPECT_TRUE(log.take().join(QLatin1Char(' ')).contains(QStringLiteral("items_fts MATCH")));
}

// After every kind of write the application makes, phrases of several words
// and the copy filters are still answered from memory (no page statement,
// no copy condition run by the search), exactly as SQL answers them: the
// index read the changed rows, and the copy flags of every item sharing a
// fingerprint or a name and size with them, in one snapshot, and the
// stamp's moves the writes told show it holds exactly the catalog's state.
// A write that was not told breaks that chain: SQL answers until the next
// build, and is still right.
void SearchAcceleratorTest::followsEveryKindOfWrite(Start start)
{
    generate(900);
    exec("UPDATE items SET deleted=1, removed_at=1 WHERE id % 11 = 0");
    insert({fileRecord("Root/holiday report.txt", 321), fileRecord("Root/beach summer.txt", 654),
            fileRecord("Root/lonely walrus.txt", 777)});
    attach();
    if (start != Start::built) {
        // Started again on the file the first one wrote: it serves that
        // file as it lies, without reading the catalog.
        const QString path = AcceleratorIndexFile::pathBeside(store->url());
        const ino_t written = inodeOf(path);
        fast.reset();
        accel.reset();
        if (start == Start::onChanges) {
            // A new copy of a file, and a tag, by a command that keeps the
            // changes file.
            cli::SearchIndexChanges changes(*store);
            insert({fileRecord("Other/holiday report.txt", 321, kOtherDevice)});
            store->addTag(idOf(QStringLiteral("Root/beach summer.txt")), QStringLiteral("sea otter"));
            const QByteArray now =
                store->searchQ().sync([](SQLiteConnection& c) { return CatalogStore::searchStampOn(c); });
            ASSERT_TRUE(changes.write(now));
            ASSERT_EQ(servedSearchStamp(store->url()), now);
            ASSERT_NE(AcceleratorIndexFile::stampOf(path), now);
        }
        const HiddenTag hidden(*store, idOf(QStringLiteral("Root/lonely walrus.txt")), "narwhal");
        attach();
        EXPECT_EQ(inodeOf(path), written) << "the file was written again";
        EXPECT_FALSE(mapsOf(path).isEmpty()) << "the index is not the file's";
        EXPECT_EQ(fast->search(request(QStringLiteral("narwhal")), 10, 0).total, 0) << "the catalog was read";
        EXPECT_EQ(search->search(request(QStringLiteral("narwhal")), 10, 0).total, 1);
    }
    StatementLog log(*store);
    const QString copyCheck = QStringLiteral("j.device_id <> i.device_id");
    // Who answered the searches since the last call: true when SQL did.
    auto askedSQL = [&] {
        const QStringList ran = log.take();
        return std::any_of(ran.begin(), ran.end(), [&](const QString& s) {
            return (s.contains(QStringLiteral(" ORDER BY ")) && !s.contains(QStringLiteral("json_each")))
                || s.contains(copyCheck);
        });
    };
    const char* const asked[] = {"\"holiday report\"", "\"beach summer\" duplicate:yes", "holiday-rep",
                                 "singlecopy:yes",     "duplicate:yes walrus",          "*olid* duplicate:no",
                                 "\"lonely walrus\" singlecopy:no", "\"sea lion\"",    "duplicate:yes kind:text"};
    auto answeredFromMemory = [&](bool memory) {
        for (const char* text : asked) {
            for (const bool removedToo : {false, true}) {
                SCOPED_TRACE(text);
                SearchRequest r = request(QString::fromLatin1(text));
                r.filters.includeRemoved = removedToo;
                log.take();
                const SearchOutcome got = fast->search(r, 1000, 0);
                EXPECT_EQ(askedSQL(), !memory);
                const SearchOutcome want = search->search(r, 1000, 0);
                EXPECT_EQ(idsOf(got.rows), idsOf(want.rows));
                EXPECT_EQ(got.total, want.total);
            }
        }
    };
    answeredFromMemory(true);

    const int64_t walrus = idOf(QStringLiteral("Root/lonely walrus.txt"));
    const int64_t report = idOf(QStringLiteral("Root/holiday report.txt"));
    auto deviceIDs = [&](const QString& device, int every) {
        QList<int64_t> ids;
        store->writer().sync([&](SQLiteConnection& c) {
            c.query(QStringLiteral("SELECT id FROM items WHERE device_id=? ORDER BY id"), {device},
                    [&](SQLiteConnection::Statement& row) {
                        if (row.int64(0) % every == 0)
                            ids.append(row.int64(0));
                    });
        });
        return ids;
    };
    struct Case {
        const char* what;
        std::function<void()> write;
        bool everyCopyForm = false; // every form of the copy filters compared after it
    };
    const Case cases[] = {
        {"a rescan touching some files, with new ones",
         [&] {
             QList<std::pair<int64_t, ItemRecord>> updates;
             for (int64_t id : deviceIDs(kDevice, 13)) {
                 if (id == walrus || id == report)
                     continue;
                 ItemRecord r = item(kDevice);
                 if (updates.size() % 3 == 0)
                     r.hash = QStringLiteral("sha256:%1").arg(rng() % 90);
                 updates.append({id, r});
             }
             QList<ItemRecord> inserts;
             for (int k = 0; k < 30; ++k)
                 inserts.append(item(k % 2 ? kDevice : kOtherDevice));
             store->writeBatch(inserts, updates, deviceIDs(kDevice, 2), store->newScanNo(kDevice), at(1'706'000'000));
         },
         true},
        {"a new copy of an existing file, on the other device",
         [&] { insert({fileRecord("Other/lonely walrus.txt", 777, kOtherDevice)}); }},
        {"a fingerprint given to a file, shared with the other device",
         [&] {
             ItemRecord r = fileRecord("Root/holiday report.txt", 321);
             r.hash = QStringLiteral("sha256:7");
             store->writeBatch({}, {{report, r}}, {}, store->newScanNo(kDevice), at(1'706'100'000));
         }},
        {"a copy marked removed, so its partner is no longer a copy",
         [&] { store->markRemoved(kOtherDevice, kVolume, QStringLiteral("Other"), store->newScanNo(kOtherDevice),
                                  at(1'706'200'000)); },
         true},
        {"a folder marked removed", [&] {
             store->markRemoved(kDevice, kVolume, QStringLiteral("Root/holiday"), store->newScanNo(kDevice),
                                at(1'706'300'000));
         }},
        {"an item deleted", [&] { store->deleteSubtree(kDevice, kVolume, QStringLiteral("Root/beach summer.txt")); }},
        {"an import",
         [&] {
             QList<int64_t> stale;
             store->writer().sync([&](SQLiteConnection& c) {
                 inWriteTransaction(c, [&] {
                     for (const char* path : {"Imported/sea lion.txt", "Imported/lonely walrus.txt"}) {
                         ItemRecord r = fileRecord(QString::fromLatin1(path), 777, kOtherDevice);
                         CatalogStore::insertItem(r, c, scanNo, at(1'706'400'000), store->thumbnails(), stale);
                     }
                 });
             });
             store->announceInsertedRows();
         }},
        {"a tag", [&] { store->addTag(walrus, QStringLiteral("sea lion")); }},
        {"a note", [&] { store->setNote(report, QStringLiteral("beach summer plans")); }},
        {"a tag taken off", [&] { store->removeTag(walrus, QStringLiteral("sea lion")); }},
        {"a device deleted", [&] { store->deleteDevice(kOtherDevice); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.write();
        answeredFromMemory(true);
        if (c.everyCopyForm)
            compareCopies();
        compareMany(10, true);
        if (HasFatalFailure())
            return;
    }

    // A write nobody was told of (a column the index does not hold): the
    // next told write no longer leads from the state the index held, so
    // SQL answers, rightly, until the next build.
    exec("UPDATE items SET snap_count=snap_count+1");
    insert({fileRecord("Root/sea lion pup.txt", 5)});
    answeredFromMemory(false);
    compareCopies();
    accel->startBuilding();
    ASSERT_TRUE(accel->waitForBuild(20'000));
    answeredFromMemory(true);
    EXPECT_EQ(accel->status().error, QString());
}

TEST_F(SearchAcceleratorTest, PhrasesAndCopyFiltersStayAnsweredFromMemoryAfterEveryKindOfWrite)
{
    followsEveryKindOfWrite(Start::built);
}

// Started on the index file a build wrote, alone or with the changes file
// of the writes since, while they hold the catalog's state, the
// application trusts them as it would have trusted its own build: phrases
// and copy filters are answered from memory at once, and after every kind
// of write, with SQL's answers.
TEST_F(SearchAcceleratorTest, StartedOnACurrentIndexFileItServesItAndFollowsEveryKindOfWrite)
{
    followsEveryKindOfWrite(Start::onFile);
}

TEST_F(SearchAcceleratorTest, StartedOnAnIndexFileAndItsChangesFileItServesThemAndFollowsEveryKindOfWrite)
{
    followsEveryKindOfWrite(Start::onChanges);
}

// Any doubt about the index file at start (there is none, it is cut short,
// it holds an older state, its changes file does not fit it) is settled by
// reading the catalog, as before there was a file: the new build sees what
// the catalog holds, and writes a file of its state.
TEST_F(SearchAcceleratorTest, AnyDoubtAboutTheIndexFileAtStartIsSettledByReadingTheCatalog)
{
    generate(300);
    const QString path = AcceleratorIndexFile::pathBeside(store->url());
    const QString changes = SearchIndexDelta::pathBeside(store->url());
    insert({fileRecord("Root/holiday")});
    const int64_t tagged = idOf(QStringLiteral("Root/holiday"));
    auto stampNow = [&] { return store->searchQ().sync([](SQLiteConnection& c) { return CatalogStore::searchStampOn(c); }); };
    // A write while no application follows the catalog.
    auto writeUnfollowed = [&] { store->addTag(tagged, QStringLiteral("zebrafish")); };
    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"no file", [&] { ASSERT_TRUE(QFile::remove(path)); }},
        {"a file cut short", [&] { ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() / 2)); }},
        {"a file of an older state", writeUnfollowed},
        {"a changes file to the catalog's state that does not fit the file",
         [&] {
             writeUnfollowed();
             SearchIndexDelta delta;
             delta.base = AcceleratorIndexFile::stampOf(path);
             delta.to = stampNow();
             delta.difference = QByteArray("not a difference of this file");
             delta.save(changes);
             ASSERT_EQ(servedSearchStamp(store->url()), stampNow());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fast.reset();
        accel.reset();
        attach();
        fast.reset();
        accel.reset();
        ASSERT_EQ(AcceleratorIndexFile::stampOf(path), stampNow());
        c.spoil();
        const HiddenTag hidden(*store, tagged, "narwhal");
        attach();
        EXPECT_EQ(fast->search(request(QStringLiteral("narwhal")), 10, 0).total, 1) << "the catalog was not read";
        EXPECT_EQ(AcceleratorIndexFile::stampOf(path), stampNow());
        compareMany(10);
        compareCopies();
        QFile::remove(changes);
        if (HasFatalFailure())
            return;
    }
}

// The index file the build writes beside the catalog, loaded as a command
// loads it: it answers as the SQL does while the catalog is as it was
// read, and steps aside (SQL answers, never its own stale hits) once a
// write changed the catalog behind it, since it follows no change itself.
TEST_F(SearchAcceleratorTest, TheIndexFileAnswersAsTheSQLDoesAndNeverAfterTheCatalogChanged)
{
    generate(1200);
    exec("UPDATE items SET deleted=1, removed_at=1 WHERE id % 9 = 0");
    insert({fileRecord("Root/holiday"), fileRecord("Root/quokkaville.txt", 10, kOtherDevice)});
    const QString path = AcceleratorIndexFile::pathBeside(store->url());
    auto writeFile = [&] {
        fast.reset();
        accel.reset();
        attach(); // its build writes the file
        accel.reset();
        fast.reset();
        ASSERT_TRUE(QFileInfo::exists(path));
        accel = SearchAccelerator::fromFile(*store, &defaults);
        ASSERT_TRUE(accel);
        fast = std::make_unique<CatalogSearch>(*store);
        fast->setAccelerator(accel);
        ASSERT_TRUE(accel->isReady());
    };
    writeFile();
    {
        // Answered from the file: no page statement on the search connection.
        StatementLog log(*store);
        fast->search(request(QStringLiteral("holiday")), 1000, 0);
        EXPECT_FALSE(log.take().join(QLatin1Char(' ')).contains(QStringLiteral("items_fts MATCH")));
    }
    compareMany(160);
    compareMany(60, true);
    {
        struct Floor {
            size_t was = AcceleratorIndex::threadingFloor.exchange(1);
            ~Floor() { AcceleratorIndex::threadingFloor = was; }
        } floor;
        compareMany(40);
    }

    const int64_t tagged = idOf(QStringLiteral("Root/holiday"));
    const int64_t lone = idOf(QStringLiteral("Root/quokkaville.txt"), kOtherDevice);
    struct Case {
        const char* what;
        std::function<void()> write;
        const char* text; // what the file's stale answer would get wrong
    };
    const Case cases[] = {
        {"a tag", [&] { store->addTag(tagged, QStringLiteral("zebrafish")); }, "zebrafish"},
        {"a note", [&] { store->setNote(tagged, QStringLiteral("walrus notes")); }, "walrus"},
        {"a tag taken off", [&] { store->removeTag(tagged, QStringLiteral("zebrafish")); }, "zebrafish"},
        {"a new item", [&] { insert({fileRecord("Root/narwhal.txt")}); }, "narwhal"},
        {"a rename",
         [&] {
             store->writeBatch({}, {{lone, fileRecord(QStringLiteral("Root/wombatville.txt"), 10, kOtherDevice)}}, {},
                               store->newScanNo(kOtherDevice), at(1'707'000'000));
         },
         "quokkaville"},
        {"rows marked removed",
         [&] { store->markRemoved(kDevice, kVolume, std::nullopt, store->newScanNo(kDevice), at(1'708'000'000)); },
         "holiday"},
        {"a folder deleted", [&] { store->deleteSubtree(kDevice, kVolume, QStringLiteral("Root")); }, "narwhal"},
        // Copies that come and go with a change to another item.
        {"a new copy of an item", [&] { insert({fileRecord("Root/wombatville.txt", 10, kDevice)}); },
         "duplicate:yes wombatville"},
        {"the only other copy removed",
         [&] { store->markRemoved(kOtherDevice, kVolume, std::nullopt, store->newScanNo(kOtherDevice), at(1'708'000'000)); },
         "singlecopy:yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile();
        if (HasFatalFailure())
            return;
        c.write();
        EXPECT_FALSE(accel->isReady());
        compare(request(QString::fromLatin1(c.text)), 1000, 0);
        SearchRequest removedToo = request(QString::fromLatin1(c.text));
        removedToo.filters.includeRemoved = true;
        compare(removedToo, 1000, 0);
        compareMany(5);
        compareMany(3, true);
        // Nor does a command load the file afterwards.
        EXPECT_FALSE(SearchAccelerator::fromFile(*store, &defaults));
    }
}

// A row whose values are not of the types the copy condition compares (a
// size written as a fraction by some other program) leaves every copy
// question to SQL, in the application and from the file alike; the other
// filters stay the index's.
TEST_F(SearchAcceleratorTest, CopiesAreLeftToSQLWhenARowHoldsValuesOfOtherTypes)
{
    generate(300);
    exec("UPDATE items SET size=20.5 WHERE id=7");
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "from the file" : "built");
        fast.reset();
        accel.reset();
        attach();
        if (fromFile) {
            fast.reset();
            accel = SearchAccelerator::fromFile(*store, &defaults);
            ASSERT_TRUE(accel);
            fast = std::make_unique<CatalogSearch>(*store);
            fast->setAccelerator(accel);
            ASSERT_TRUE(accel->isReady());
        }
        StatementLog log(*store);
        for (const char* text : {"singlecopy:yes", "duplicate:yes kind:text", "holiday duplicate:no"}) {
            SCOPED_TRACE(text);
            const SearchRequest r = request(QString::fromLatin1(text));
            log.take();
            const SearchOutcome got = fast->search(r, 1000, 0);
            EXPECT_TRUE(log.take().join(QLatin1Char(10)).contains(QStringLiteral("j.device_id <> i.device_id")));
            compare(r, 1000, 0);
        }
        log.take();
        fast->search(request(QStringLiteral("kind:text")), 1000, 0);
        EXPECT_TRUE(log.take().isEmpty());
    }
}

// The application renews the file a while after the catalog last changed,
// without being asked: its stamp follows the catalog's.
TEST_F(SearchAcceleratorTest, TheApplicationRenewsTheIndexFileAfterChanges)
{
    struct Delay {
        int was = SearchAccelerator::refreshDelayMs.exchange(20);
        ~Delay() { SearchAccelerator::refreshDelayMs = was; }
    } delay;
    generate(200);
    attach();
    const QString path = AcceleratorIndexFile::pathBeside(store->url());
    auto stampNow = [&] { return store->searchQ().sync([](SQLiteConnection& c) { return CatalogStore::searchStampOn(c); }); };
    ASSERT_EQ(AcceleratorIndexFile::stampOf(path), stampNow());
    insert({fileRecord("Root/narwhal.txt")});
    ASSERT_NE(AcceleratorIndexFile::stampOf(path), stampNow());
    for (int k = 0; k < 400 && AcceleratorIndexFile::stampOf(path) != stampNow(); ++k)
        QThread::msleep(50);
    ASSERT_EQ(AcceleratorIndexFile::stampOf(path), stampNow());
    auto fromFile = SearchAccelerator::fromFile(*store, &defaults);
    ASSERT_TRUE(fromFile);
    CatalogSearch s(*store);
    s.setAccelerator(fromFile);
    EXPECT_EQ(idsOf(s.search(request(QStringLiteral("narwhal")), 10, 0).rows),
              QList<int64_t>{idOf(QStringLiteral("Root/narwhal.txt"))});
    EXPECT_TRUE(fromFile->isReady());
}

// After each build the application serves the index file it has just
// written, from the file's pages, and follows writes on them as on an index
// of its own; a newer build lets the older file go.
TEST_F(SearchAcceleratorTest, TheApplicationServesTheFileItWroteAndFollowsWritesOnIt)
{
    generate(400);
    attach();
    const QString path = AcceleratorIndexFile::pathBeside(store->url());
    ASSERT_FALSE(mapsOf(path).isEmpty()) << "the index is not the file's";
    compareMany(60);
    compareMany(30, true);
    compareCopies();

    const int64_t scan = store->newScanNo(kDevice);
    QList<std::pair<int64_t, ItemRecord>> updates;
    for (int64_t id = 1; id < 400; id += 11)
        updates.append({id, item(kDevice)});
    QList<ItemRecord> inserts;
    for (int k = 0; k < 60; ++k)
        inserts.append(item(kDevice));
    store->writeBatch(inserts, updates, {}, scan, at(1'706'000'000));
    store->markRemoved(kDevice, kVolume, std::nullopt, scan, at(1'706'000'000));
    compareMany(60);
    compareMany(30, true);
    compareCopies();

    accel->startBuilding();
    ASSERT_TRUE(accel->waitForBuild(20'000));
    const QStringList maps = mapsOf(path);
    ASSERT_FALSE(maps.isEmpty());
    EXPECT_FALSE(maps.join(QLatin1Char('\n')).contains(QStringLiteral("(deleted)"))) << lines(maps);
    compareMany(40);
    compareCopies();
    EXPECT_EQ(accel->status().error, QString());
}

// Someone rewrites the served file in place (cp over it): the writer does
// not wait for the system to break the lease, and the searches that follow
// read what the index held, not the file cut short under it.
TEST_F(SearchAcceleratorTest, AServedFileRewrittenInPlaceLeavesTheAnswersWhole)
{
    generate(400);
    attach();
    const QString path = AcceleratorIndexFile::pathBeside(store->url());
    ASSERT_FALSE(mapsOf(path).isEmpty()) << "the index is not the file's";
    compareMany(20);
    for (const qint64 bytes : {qint64(0), qint64(5000)}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << bytes;
        ASSERT_EQ(file.write(QByteArray(bytes, 'x')), bytes);
        file.close();
        compareMany(60);
        compareMany(20, true);
        compareCopies();
    }
    // The application's own next build puts a whole file back.
    accel->startBuilding();
    ASSERT_TRUE(accel->waitForBuild(20'000));
    EXPECT_TRUE(AcceleratorIndexFile::load(path).has_value());
    compareMany(20);
}

TEST_F(SearchAcceleratorTest, ASearchBeforeTheBuildIsDoneRunsAsSQL)
{
    generate(50);
    auto unbuilt = std::make_shared<SearchAccelerator>(*store, &defaults);
    EXPECT_FALSE(unbuilt->isReady());
    CatalogSearch s(*store);
    s.setAccelerator(unbuilt);
    StatementLog log(*store);
    s.search(request(QStringLiteral("holiday")), 1000, 0);
    EXPECT_TRUE(log.take().join(QLatin1Char(' ')).contains(QStringLiteral("items_fts MATCH")));
}

} // namespace
} // namespace qm

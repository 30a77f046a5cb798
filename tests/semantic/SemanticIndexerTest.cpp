// The indexer and the meaning operations over a real catalog in a temporary
// folder, written through the real item writer, with a counting backend that
// embeds by keywords: batches, markers, the cap and the space guard,
// cancellation, legacy rows, passages, stale rows of changed items, the
// meaning query's merging and checks, and clearing.
#include "CatalogStore.h"
#include "Defaults.h"
#include "EmbeddingBackends.h"
#include "SemanticCatalog.h"
#include "SemanticIndexer.h"
#include "TempDir.h"
#include "TestItems.h"
#include "VectorStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace qm {
namespace {

const QString kDevice = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString kOther = QStringLiteral("33333333-3333-4333-8333-333333333333");
const QString kVolume = QStringLiteral("22222222-2222-4222-8222-222222222222");
const QStringList kKeywords = {QStringLiteral("zebra"),  QStringLiteral("castle"), QStringLiteral("river"),
                               QStringLiteral("garden"), QStringLiteral("violin"), QStringLiteral("comet")};

// One component per keyword (its count in the text) and one that is always
// there, so every text has a vector except one saying "novector".
class KeywordBackend final : public EmbeddingBackend {
public:
    explicit KeywordBackend(QString id = QStringLiteral("test.keywords.v1")) : id_(std::move(id)) {}
    QString id() const override { return id_; }
    QString displayName() const override { return id_; }
    int dimension() const override { return int(kKeywords.size()) + 1; }
    QString details() const override { return {}; }
    std::optional<std::vector<float>> embed(const QString& text) const override
    {
        const int n = ++embeds;
        if (afterEmbed)
            afterEmbed(n);
        return vectorOf(text);
    }
    std::optional<std::vector<float>> embedQuery(const QString& text) const override { return vectorOf(text); }

    static std::optional<std::vector<float>> vectorOf(const QString& text)
    {
        const QString lower = text.toLower();
        if (lower.contains(QStringLiteral("novector")))
            return std::nullopt;
        std::vector<float> v(size_t(kKeywords.size()) + 1, 0.0f);
        for (qsizetype i = 0; i < kKeywords.size(); ++i)
            v[size_t(i)] = float(lower.count(kKeywords[i]));
        v.back() = 0.1f;
        return v;
    }

    mutable std::atomic<int> embeds{0};
    std::function<void(int)> afterEmbed;

private:
    QString id_;
};

// A vector whose score against the query "zebra" is about `s`.
std::vector<float> scoring(float s)
{
    std::vector<float> v(size_t(kKeywords.size()) + 1, 0.0f);
    v[0] = s;
    v[1] = std::sqrt(std::max(0.0f, 1 - s * s));
    return v;
}

QString sentenceText(int characters, const QString& word)
{
    QString t;
    while (t.size() < characters)
        t += QStringLiteral("The %1 walks along the long road again. ").arg(word);
    return t.left(characters);
}

class SemanticIndexerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<CatalogStore>(dir.file(QStringLiteral("catalog")));
        backend = std::make_shared<KeywordBackend>();
        EmbeddingBackends::resetForTesting();
        EmbeddingBackends::registerBackend(backend);
        EmbeddingBackends::setChosenID(backend->id());
    }
    void TearDown() override { EmbeddingBackends::resetForTesting(); }

    QList<int64_t> addFiles(int count, const QString& device = kDevice, const QString& folder = QStringLiteral("Docs"))
    {
        QList<ItemRecord> records;
        for (int i = 0; i < count; ++i)
            records << test::itemRecord(device, kVolume, QStringLiteral("%1/file %2.txt").arg(folder).arg(i));
        return write(records);
    }

    QList<int64_t> write(const QList<ItemRecord>& records)
    {
        const int64_t scanNo = store->newScanNo(records.value(0).deviceID);
        for (qsizetype k = 0; k < records.size(); k += 2000)
            store->writeBatch(records.mid(k, 2000), {}, {}, scanNo, now());
        return idsOf(records);
    }

    QList<int64_t> idsOf(const QList<ItemRecord>& records)
    {
        QList<int64_t> ids;
        for (const ItemRecord& r : records)
            ids << store->writer().sync([&](SQLiteConnection& c) {
                return c.scalarInt(QStringLiteral("SELECT id FROM items WHERE device_id=? AND path=?"),
                                   {r.deviceID, r.path});
            });
        return ids;
    }

    static QDateTime now() { return QDateTime::fromSecsSinceEpoch(1'705'000'000, QTimeZone::utc()); }

    int64_t markers(const QString& device = kDevice)
    {
        return store->writer().sync([&](SQLiteConnection& c) {
            return c.scalarInt(QStringLiteral("SELECT count(*) FROM embeddings WHERE device_id=?"), {device});
        });
    }

    int64_t rowsInFile(const QString& device = kDevice)
    {
        const QString path = semantic().vectorPath(device, backend->id());
        if (!QFileInfo::exists(path))
            return 0;
        return (QFileInfo(path).size() - VectorStore::kHeaderSize) / (backend->dimension() + 16);
    }

    SemanticCatalog semantic() { return SemanticCatalog(*store); }

    int64_t runIndexer(bool passages = false, std::function<bool()> cancelled = {}, int64_t cap = 1'000'000'000,
                       const Defaults* defaults = nullptr)
    {
        return SemanticIndexer::run(*store, kDevice, *backend, cap, passages, cancelled,
                                    [&](const SemanticIndexer::Progress& p) { reports.push_back(p); }, defaults);
    }

    QList<int64_t> hitIDs(const QString& text, int k = 10, std::optional<std::set<QString>> devices = std::nullopt)
    {
        QList<int64_t> ids;
        for (const MeaningHit& h : semantic().semanticTopK(text, devices, k, 0.3f))
            ids << h.id;
        return ids;
    }

    test::TempDir dir;
    std::unique_ptr<CatalogStore> store;
    std::shared_ptr<KeywordBackend> backend;
    std::vector<SemanticIndexer::Progress> reports;
};

TEST_F(SemanticIndexerTest, RunsBatchesOfTwoHundredUntilNothingIsPending)
{
    addFiles(450);
    EXPECT_EQ(runIndexer(), 450);
    const std::vector<SemanticIndexer::Progress> expected{{200, 450}, {400, 450}, {450, 450}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(backend->embeds.load(), 450);
    EXPECT_TRUE(semantic().semanticPending(kDevice, backend->id(), 200, false).isEmpty());
    EXPECT_EQ(markers(), 450);
    EXPECT_EQ(rowsInFile(), 450);
    const SemanticStats stats = semantic().semanticStats(kDevice, backend->id()).result();
    EXPECT_EQ(stats.indexed, 450);
    EXPECT_EQ(stats.eligible, 450);
    EXPECT_EQ(stats.bytes, VectorStore::kHeaderSize + 450 * (backend->dimension() + 16));

    // A second run handles nothing and reports nothing.
    reports.clear();
    EXPECT_EQ(runIndexer(), 0);
    EXPECT_TRUE(reports.empty());
}

// Pages of the pending files follow one another by the last id given:
// each starts after it, whatever is marked or not before it, so a run over
// a device reads each item once however far it has gone.
TEST_F(SemanticIndexerTest, PendingPagesStartAfterTheLastIdGiven)
{
    const QList<int64_t> ids = addFiles(450);
    // Marked in the middle of the second page.
    semantic().storeEmbeddings(kDevice, backend->id(), backend->dimension(), {},
                               {ids[250], ids[251], ids[252]});
    QList<int64_t> seen;
    int64_t after = 0;
    for (;;) {
        const QList<SemanticCandidate> page = semantic().semanticPending(kDevice, backend->id(), 200, false, after);
        if (page.isEmpty())
            break;
        for (const SemanticCandidate& c : page)
            seen << c.id;
        after = page.last().id;
    }
    QList<int64_t> expected = ids;
    expected.remove(250, 3);
    EXPECT_EQ(seen, expected);
    // Nothing before the id asked for comes back, marked or not.
    const QList<SemanticCandidate> tail = semantic().semanticPending(kDevice, backend->id(), 500, false, ids[440]);
    ASSERT_EQ(tail.size(), 9);
    EXPECT_EQ(tail.first().id, ids[441]);

    // The indexer marks every file once, in as many pages; a file of the
    // first page whose marker goes while the third is embedded is done
    // again in the same run, after the last page.
    backend->afterEmbed = [&](int n) {
        if (n == 420)
            store->writer().sync([&](SQLiteConnection& c) {
                c.run(QStringLiteral("DELETE FROM embeddings WHERE item_id=?"), {qint64(ids[10])});
            });
    };
    EXPECT_EQ(runIndexer(), 448);
    EXPECT_EQ(reports.size(), 4u);
    EXPECT_EQ(backend->embeds.load(), 448);
    EXPECT_EQ(markers(), 450);
}

TEST_F(SemanticIndexerTest, StatsOfADeviceNeverIndexed)
{
    addFiles(3);
    EXPECT_EQ(semantic().semanticStats(kDevice, backend->id()).result(), (SemanticStats{0, 3, 0}));
}

TEST_F(SemanticIndexerTest, TooFewLettersIsMarkedWithoutAVectorAndNotFetchedAgain)
{
    const QList<int64_t> ids = addFiles(1);
    // A stored kind that names no kind leaves the composed text "ab. 12. ".
    store->writer().sync([&](SQLiteConnection& c) {
        c.run(QStringLiteral("UPDATE items SET kind='nothing', name='ab.txt', path='12/ab.txt' WHERE id=?"),
              {qint64(ids[0])});
    });
    EXPECT_EQ(runIndexer(), 1);
    EXPECT_EQ(backend->embeds.load(), 0);
    EXPECT_EQ(markers(), 1);
    EXPECT_EQ(rowsInFile(), 0);
    EXPECT_EQ(runIndexer(), 0);
}

TEST_F(SemanticIndexerTest, CapOrLowSpaceEndsTheRunBeforeAnyFetch)
{
    addFiles(5);
    const int64_t oneBatch = SemanticIndexer::kBatch * (backend->dimension() + 16);
    EXPECT_EQ(runIndexer(false, {}, oneBatch - 1), 0);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(backend->embeds.load(), 0);

    Defaults defaults(dir.file(QStringLiteral("settings.ini")));
    defaults.set(QStringLiteral("minFreeSpaceMB"), qint64(1) << 40); // a reserve no disk has
    EXPECT_EQ(runIndexer(false, {}, 1'000'000'000, &defaults), 0);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(backend->embeds.load(), 0);
    EXPECT_EQ(markers(), 0);

    EXPECT_EQ(runIndexer(false, {}, oneBatch), 5);
}

// A file whose header does not match is damaged: it is reported, thrown
// away with the device's markers, and made again in the same run.
TEST_F(SemanticIndexerTest, AFileOfAnotherDimensionIsReportedAndMadeAgain)
{
    addFiles(450);
    VectorStore(semantic().vectorPath(kDevice, backend->id()), backend->id(), 3);
    QStringList problems;
    const int64_t handled = SemanticIndexer::run(
        *store, kDevice, *backend, 1'000'000'000, false, {},
        [&](const SemanticIndexer::Progress& p) { reports.push_back(p); }, nullptr,
        [&](const QString& problem) { problems << problem; });
    EXPECT_EQ(handled, 450);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("damaged")) << problems[0].toStdString();
    EXPECT_EQ(backend->embeds.load(), 450); // the first batch was stored on the second try, not embedded again
    EXPECT_EQ(markers(), 450);
    EXPECT_EQ(rowsInFile(), 450);
    EXPECT_TRUE(semantic().semanticPending(kDevice, backend->id(), 500, false).isEmpty());
    EXPECT_EQ(runIndexer(), 0);
}

// A file that cannot be written at all is not counted as handled.
TEST_F(SemanticIndexerTest, NothingStoredIsNothingHandled)
{
    addFiles(10);
    const QString folder = QFileInfo(semantic().vectorPath(kDevice, backend->id())).absolutePath();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder of vector files goes
    blocker.close();
    QStringList problems;
    const int64_t handled = SemanticIndexer::run(
        *store, kDevice, *backend, 1'000'000'000, false, {}, {}, nullptr,
        [&](const QString& problem) { problems << problem; });
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(problems.size(), 1);
    EXPECT_EQ(markers(), 0);
}

TEST_F(SemanticIndexerTest, CancelBeforeTheFirstCandidateStoresNothing)
{
    addFiles(10);
    int checks = 0;
    // The check before the batch passes; the one before the first item stops.
    EXPECT_EQ(runIndexer(false, [&] { return ++checks > 1; }), 0);
    const std::vector<SemanticIndexer::Progress> expected{{0, 10}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(backend->embeds.load(), 0);
    EXPECT_EQ(markers(), 0);
    EXPECT_FALSE(QFileInfo::exists(semantic().vectorPath(kDevice, backend->id())));
}

TEST_F(SemanticIndexerTest, AnItemCutShortInItsPassagesIsNeitherMarkedNorStored)
{
    QList<ItemRecord> records{test::itemRecord(kDevice, kVolume, QStringLiteral("Docs/first.txt")),
                              test::itemRecord(kDevice, kVolume, QStringLiteral("Docs/second.txt"))};
    records[1].contentText = sentenceText(5000, QStringLiteral("zebra"));
    records[1].contentState = 1;
    const QList<int64_t> ids = write(records);
    std::atomic<bool> stop{false};
    // first's text, second's text, second's first passage: then stop.
    backend->afterEmbed = [&](int n) {
        if (n == 3)
            stop = true;
    };
    EXPECT_EQ(runIndexer(true, [&] { return stop.load(); }), 1);
    EXPECT_EQ(markers(), 1);
    EXPECT_EQ(rowsInFile(), 1); // first's text only
    const QList<SemanticCandidate> pending = semantic().semanticPending(kDevice, backend->id(), 10, true);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].id, ids[1]);

    // Next time it is embedded whole.
    backend->afterEmbed = {};
    EXPECT_EQ(runIndexer(true), 1);
    EXPECT_EQ(rowsInFile(), 1 + 1 + pending[0].passages.size());
}

TEST_F(SemanticIndexerTest, PassagesOnlyForFullyCapturedText)
{
    QList<ItemRecord> records{test::itemRecord(kDevice, kVolume, QStringLiteral("Docs/full.txt")),
                              test::itemRecord(kDevice, kVolume, QStringLiteral("Docs/partial.txt"))};
    records[0].contentText = sentenceText(5000, QStringLiteral("river"));
    records[0].contentState = 1;
    records[1].contentText = records[0].contentText;
    records[1].contentState = 0;
    const QList<int64_t> ids = write(records);
    const QList<SemanticCandidate> pending = semantic().semanticPending(kDevice, backend->id(), 10, true);
    ASSERT_EQ(pending.size(), 2);
    EXPECT_GE(pending[0].passages.size(), 6);
    EXPECT_LE(pending[0].passages.size(), 7);
    // The offset is where the untrimmed piece begins: a space may lead it.
    for (const SemanticCandidate::Passage& p : pending[0].passages)
        EXPECT_TRUE(records[0].contentText->mid(p.offset, p.text.size() + 1).contains(p.text)) << p.offset;
    EXPECT_TRUE(pending[1].passages.isEmpty());
    // Without passages the content is read only as far as the composed text needs.
    EXPECT_TRUE(semantic().semanticPending(kDevice, backend->id(), 10, false)[0].passages.isEmpty());

    EXPECT_EQ(runIndexer(true), 2);
    EXPECT_EQ(rowsInFile(), 1 + pending[0].passages.size() + 1);
}

TEST_F(SemanticIndexerTest, LegacyRowsMoveIntoTheFileAndBecomeMarkers)
{
    const QList<int64_t> ids = addFiles(2);
    const int dim = backend->dimension();
    QByteArray legacy(dim, '\0');
    legacy[0] = char(127); // zebra
    store->writer().sync([&](SQLiteConnection& c) {
        for (int64_t id : ids)
            c.run(QStringLiteral("INSERT INTO embeddings(item_id,device_id,model,dim,vec) VALUES(?,?,?,?,?)"),
                  {qint64(id), kDevice, backend->id(), dim, SQLValue::blob(legacy)});
        // Another length is not this backend's legacy vector.
        c.run(QStringLiteral("INSERT INTO embeddings(item_id,device_id,model,dim,vec) VALUES(?,?,?,?,?)"),
              {qint64(ids[0]), kDevice, QStringLiteral("other.model"), 3, SQLValue::blob(QByteArray(3, 'x'))});
    });
    semantic().vectorStore(kDevice, backend->id(), dim);
    EXPECT_EQ(rowsInFile(), 2);
    EXPECT_EQ(store->writer().sync([&](SQLiteConnection& c) {
        return c.scalarInt(QStringLiteral("SELECT count(*) FROM embeddings WHERE length(vec)=0 AND model=?"),
                           {backend->id()});
    }),
              2);
    const QList<MeaningHit> hits = semantic().semanticTopK(QStringLiteral("zebra"), std::nullopt, 5, 0.3f);
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].locator, -1);
    // Opening again moves nothing twice.
    { std::lock_guard lock(store->vectorLock()); store->vectorCache().clear(); }
    semantic().vectorStore(kDevice, backend->id(), dim);
    EXPECT_EQ(rowsInFile(), 2);
}

TEST_F(SemanticIndexerTest, ARescannedFileIsFoundByItsNewTextOnly)
{
    QList<ItemRecord> records{test::itemRecord(kDevice, kVolume, QStringLiteral("Docs/notes.txt")),
                              test::itemRecord(kDevice, kVolume, QStringLiteral("Docs/diary.txt"))};
    // "zebra" only deep in the content: found through a passage.
    records[0].contentText = sentenceText(2000, QStringLiteral("horse")) + sentenceText(2000, QStringLiteral("zebra"));
    records[0].contentState = 1;
    records[1].contentText = QStringLiteral("A comet over the garden.");
    records[1].contentState = 1;
    const QList<int64_t> ids = write(records);
    EXPECT_EQ(runIndexer(true), 2);
    QList<MeaningHit> zebra = semantic().semanticTopK(QStringLiteral("zebra"), std::nullopt, 5, 0.3f);
    ASSERT_EQ(zebra.size(), 1);
    EXPECT_EQ(zebra[0].id, ids[0]);
    EXPECT_GT(zebra[0].locator, 0);
    EXPECT_EQ(hitIDs(QStringLiteral("comet")), QList<int64_t>{ids[1]});

    // The rescan rewrites both under the same ids (their markers go).
    ItemRecord notes = records[0], diary = records[1];
    notes.size = 20;
    notes.contentText = QStringLiteral("A castle on the hill.");
    diary.size = 20;
    diary.contentText = QStringLiteral("novector");
    store->writeBatch({}, {{ids[0], notes}, {ids[1], diary}}, {}, store->newScanNo(kDevice), now());
    EXPECT_EQ(runIndexer(true), 2);
    EXPECT_TRUE(hitIDs(QStringLiteral("zebra")).isEmpty());
    EXPECT_EQ(hitIDs(QStringLiteral("castle")), QList<int64_t>{ids[0]});
    EXPECT_TRUE(hitIDs(QStringLiteral("comet")).isEmpty());
    EXPECT_EQ(markers(), 2);
}

class MeaningQueryTest : public SemanticIndexerTest {
protected:
    // Stores one vector per item, scoring the given amounts against "zebra".
    void storeScores(const QString& device, const QList<int64_t>& ids, const QList<float>& scores,
                     const QString& model = {})
    {
        std::vector<VectorStore::Entry> entries;
        for (qsizetype i = 0; i < ids.size(); ++i)
            entries.push_back({ids[i], -1, scoring(scores[i])});
        semantic().storeEmbeddings(device, model.isEmpty() ? backend->id() : model, backend->dimension(), entries, {});
    }
};

TEST_F(MeaningQueryTest, MergesTheFilesOfEveryDeviceBestFirst)
{
    const QList<int64_t> a = addFiles(10, kDevice, QStringLiteral("A"));
    const QList<int64_t> b = addFiles(10, kOther, QStringLiteral("B"));
    QList<float> sa, sb;
    for (int i = 0; i < 10; ++i) {
        sa << 0.90f - 0.02f * float(i) * 2; // 0.90, 0.86, ...
        sb << 0.88f - 0.02f * float(i) * 2; // 0.88, 0.84, ...
    }
    storeScores(kDevice, a, sa);
    storeScores(kOther, b, sb);
    const QList<int64_t> expected{a[0], b[0], a[1], b[1], a[2]};
    EXPECT_EQ(hitIDs(QStringLiteral("zebra"), 5), expected);
    // An empty set is every device; a set narrows it.
    EXPECT_EQ(hitIDs(QStringLiteral("zebra"), 5, std::set<QString>{}), expected);
    EXPECT_EQ(hitIDs(QStringLiteral("zebra"), 2, std::set<QString>{kOther}), (QList<int64_t>{b[0], b[1]}));
    const QList<MeaningHit> hits = semantic().semanticTopK(QStringLiteral("zebra"), std::nullopt, 5, 0.3f);
    for (qsizetype i = 1; i < hits.size(); ++i)
        EXPECT_GE(hits[i - 1].score, hits[i].score);
}

TEST_F(MeaningQueryTest, DevicesWithoutAFileOpenNothing)
{
    storeScores(kDevice, addFiles(3), {0.9f, 0.8f, 0.7f});
    { std::lock_guard lock(store->vectorLock()); store->vectorCache().clear(); }
    EXPECT_TRUE(hitIDs(QStringLiteral("zebra"), 5, std::set<QString>{kOther}).isEmpty());
    std::lock_guard lock(store->vectorLock());
    EXPECT_TRUE(store->vectorCache().empty());
}

TEST_F(MeaningQueryTest, LowScoresRemovedItemsAndOtherBackendsAreLeftOut)
{
    const QList<int64_t> ids = addFiles(5);
    storeScores(kDevice, ids, {0.9f, 0.8f, 0.7f, 0.6f, 0.25f});
    // A better row for the last item, in another backend's file.
    storeScores(kDevice, {ids[4]}, {0.99f}, QStringLiteral("other.backend"));
    store->writer().sync([&](SQLiteConnection& c) {
        c.run(QStringLiteral("UPDATE items SET deleted=1 WHERE id=?"), {qint64(ids[1])});
    });
    EXPECT_EQ(hitIDs(QStringLiteral("zebra"), 2), (QList<int64_t>{ids[0], ids[2]}));
    EXPECT_EQ(hitIDs(QStringLiteral("zebra"), 10), (QList<int64_t>{ids[0], ids[2], ids[3]}));
    // No backend, or no query vector: nothing.
    EXPECT_TRUE(hitIDs(QStringLiteral("novector")).isEmpty());
    EmbeddingBackends::resetForTesting();
    EmbeddingBackends::setChosenID(QStringLiteral("missing"));
    EmbeddingBackends::registerBackend(std::make_shared<KeywordBackend>(QStringLiteral("missing.too")));
    EmbeddingBackends::setChosenID(QStringLiteral("missing.too"));
    EXPECT_TRUE(hitIDs(QStringLiteral("zebra")).isEmpty()); // its files do not exist
}

TEST_F(MeaningQueryTest, ClearingRemovesEveryMarkerAndFile)
{
    const QList<int64_t> ids = addFiles(3);
    EXPECT_EQ(runIndexer(), 3);
    storeScores(kOther, ids, {0.9f, 0.8f, 0.7f}, QStringLiteral("never.opened"));
    { std::lock_guard lock(store->vectorLock()); store->vectorCache().erase(semantic().vectorPath(kOther, QStringLiteral("never.opened"))); }
    storeScores(kDevice, ids, {0.9f, 0.8f, 0.7f});
    ASSERT_FALSE(hitIDs(QStringLiteral("zebra")).isEmpty());

    semantic().clearAllSemantic();
    EXPECT_TRUE(store->vectorFiles().allFiles().empty());
    EXPECT_EQ(markers(), 0);
    EXPECT_TRUE(hitIDs(QStringLiteral("zebra")).isEmpty());
    // Everything is pending again, and indexing starts afresh.
    EXPECT_EQ(runIndexer(), 3);
    EXPECT_EQ(rowsInFile(), 3);
}

} // namespace
} // namespace qm

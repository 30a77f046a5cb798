// The built-in embedding on the real word table (skipped where ./dev setup
// has not made it) and the word rule on its own.
#include "WordVectorBackend.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <thread>

using namespace qm;

namespace {

// Equals the cosine for unit-length vectors. The length comes from a, so b must be at least as
// long.
float dot(const std::vector<float>& a, const std::vector<float>& b)
{
    float s = 0;
    for (size_t i = 0; i < a.size(); ++i)
        s += a[i] * b[i];
    return s;
}

// Items as the indexer composes them: name words, folders, kind, metadata.
struct Item {
    const char* key;
    const char* text;
};
// The order matters in one place: the thread test takes the receipt as kItems[1].
const Item kItems[] = {
    {"dog photo", "IMG 0001. Photos, 2021. Image. 768 × 576 ¦ dog"},
    {"receipt", "Receipt 2023 04 12. Documents, Shopping, Receipts. PDF. Hardware store receipt, total paid by card"},
    {"beach photo", "DSC 4410. Photos, Holiday 2019, Beach. Image. 4032 × 3024 ¦ beach, sand, ocean"},
    {"tax return", "Tax Return 2022. Documents, Finance, Taxes. PDF. Federal income tax return, deductions and refund"},
    {"source code", "main. Projects, parser, src. Source Code. int main(int argc, char** argv) { return parse(argv[1]); }"},
    {"song", "Bohemian Rhapsody. Music, Queen, A Night at the Opera. Audio. Queen ¦ rock ¦ 5:55"},
};

class WordVectorNeighbours : public ::testing::Test {
protected:
    // Loads the table and embeds the items before each test. A skip here also keeps the test body
    // from running, so the tests may use backend without checking it.
    void SetUp() override
    {
        QString error;
        backend = WordVectorBackend::load(QStringLiteral(QM_WORD_VECTOR_TABLE), &error);
        if (!backend)
            GTEST_SKIP() << "no word table (run ./dev setup): " << error.toStdString();
        for (const Item& item : kItems) {
            auto v = backend->embed(QString::fromUtf8(item.text));
            ASSERT_TRUE(v.has_value()) << item.key;
            vectors[item.key] = *v;
        }
    }
    // The items by score against a query, best first.
    std::vector<std::pair<float, std::string>> ranking(const char* query)
    {
        // A query without any known word is reported as a failure and gives an empty ranking, so
        // callers check for that before they take the first entry.
        const auto q = backend->embedQuery(QString::fromUtf8(query));
        EXPECT_TRUE(q.has_value()) << query;
        std::vector<std::pair<float, std::string>> out;
        if (!q)
            return out;
        for (const auto& [key, v] : vectors)
            out.emplace_back(dot(*q, v), key);
        // Sorting through reverse iterators puts the highest score first. Equal scores fall back
        // to the key, later names first.
        std::sort(out.rbegin(), out.rend());
        return out;
    }
    // Ranks everything again for each call, which is fine for six items. The -2 for a missing item
    // lies below any cosine, which cannot go under -1.
    float score(const char* query, const std::string& item)
    {
        for (const auto& [s, key] : ranking(query))
            if (key == item)
                return s;
        return -2;
    }
    // Builds the text for failure messages, such as "receipt 0.500000; song 0.100000; ", so a
    // failed comparison shows the whole ranking.
    static std::string describe(const std::vector<std::pair<float, std::string>>& r)
    {
        std::string s;
        for (const auto& [score, key] : r)
            s += key + " " + std::to_string(score) + "; ";
        return s;
    }

    std::shared_ptr<WordVectorBackend> backend;
    std::map<std::string, std::vector<float>> vectors;
};

} // namespace

TEST_F(WordVectorNeighbours, RelatedWordsFindTheirItemFirst)
{
    // "puppy" and "seaside" occur in none of the item texts, so only the closeness of word vectors
    // can bring up the dog and the beach. "receipt" covers the literal match.
    const struct {
        const char* query;
        const char* first;
    } cases[] = {{"puppy", "dog photo"}, {"seaside", "beach photo"}, {"receipt", "receipt"}};
    for (const auto& c : cases) {
        const auto r = ranking(c.query);
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r.front().second, c.first) << c.query << ": " << describe(r);
        EXPECT_GE(r.front().first, 0.3f) << c.query << ": " << describe(r);
    }
}

TEST_F(WordVectorNeighbours, ReceiptWordsPutTheReceiptAbovePhotosSongsAndCode)
{
    // "invoice" appears in no item, so it has to reach the receipt by meaning. The tax return is
    // not among the items compared, as it is a finance text too.
    for (const char* query : {"receipt", "invoice"}) {
        const auto r = ranking(query);
        const float receipt = score(query, "receipt");
        EXPECT_GE(receipt, 0.3f) << query << ": " << describe(r);
        for (const char* other : {"dog photo", "beach photo", "song", "source code"})
            EXPECT_GT(receipt, score(query, other)) << query << " vs " << other << ": " << describe(r);
    }
}

TEST_F(WordVectorNeighbours, UnrelatedTextsScoreBelowTheMinimum)
{
    // The limit is the same 0.3 that the related pairs have to reach, so the two groups lie on
    // opposite sides of it.
    EXPECT_LT(score("invoice", "dog photo"), 0.3f) << describe(ranking("invoice"));
    EXPECT_LT(score("puppy", "tax return"), 0.3f) << describe(ranking("puppy"));
}

TEST_F(WordVectorNeighbours, VectorsAreUnitLengthAndBitIdenticalAcrossThreads)
{
    EXPECT_EQ(backend->dimension(), 100);
    EXPECT_EQ(backend->details(),
              QStringLiteral("Built into Quillmarsh (GloVe word vectors). No download, English text, 100 dimensions."));
    EXPECT_EQ(backend->displayName(), QStringLiteral("Built-in word vectors (English)"));
    EXPECT_EQ(backend->id(), QStringLiteral("quillmarsh.glove100.en.v1"));
    const QString text = QString::fromUtf8(kItems[1].text);
    const auto reference = backend->embed(text);
    ASSERT_TRUE(reference.has_value());
    // The dot product of a vector with itself is its squared length, so this is 1 for a unit
    // vector, give or take float rounding.
    EXPECT_NEAR(dot(*reference, *reference), 1.0f, 1e-5f);
    // Compares the floats exactly: a text gets the same vector whether it is embedded as an item
    // or as a query.
    EXPECT_EQ(backend->embedQuery(text), reference);
    // One slot per thread, made up front: the threads hold references into this vector, so it must
    // not grow while they run.
    std::vector<std::optional<std::vector<float>>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                result = backend->embed(text);
        });
    for (auto& t : threads)
        t.join();
    // Each slot holds the last of its thread's 50 results, and it must match the reference bit for
    // bit, not just nearly.
    for (const auto& result : results)
        EXPECT_EQ(result, reference);
    // Nothing known: no vector.
    EXPECT_FALSE(backend->embed(QStringLiteral("IMG_0001.JPG 2021")).has_value());
    EXPECT_FALSE(backend->embed(QString()).has_value());
}

TEST(EmbeddingWords, CaseFoldedLetterRunsWithoutBoilerplate)
{
    // Digits, punctuation and underscores end a word, single letters are dropped, and so are file
    // words such as "img", "image" and "jpeg". A change of case does not split, so
    // "MyHolidayPhoto" stays one word, while the plural "photos" is kept.
    const struct {
        const char* text;
        QStringList words;
    } cases[] = {
        {"IMG 0001. Photos, 2021. Image. 768 × 576 ¦ dog", {"photos", "dog"}},
        {"MyHolidayPhoto_2021.JPEG", {"myholidayphoto"}},
        {"a b cd 3x4", {"cd"}},
        {"Straße CAFÉ", {"straße", "café"}}, // simple case folding keeps ß
        {"cafe\u0301", {"café"}}, // decomposed, as some file systems store names
        {"DSC_0042 DCIM Source Code Spreadsheet pdf mp3", {}},
        {"naïve-résumé", {"naïve", "résumé"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(embeddingWords(QString::fromUtf8(c.text)), c.words) << c.text;
}

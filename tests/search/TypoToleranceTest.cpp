#include "SearchFixture.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using namespace qm::test;

class TypoToleranceTest : public ::testing::Test, public SearchFixture {
protected:
    // `count` items whose names hold `word`, so the vocabulary counts it in
    // that many documents.
    void addWord(const QString& word, int count)
    {
        QList<ItemRecord> records;
        for (int k = 0; k < count; ++k)
            records.append(fileRecord(QStringLiteral("V/%1/%2 %3").arg(word).arg(word).arg(k)));
        insert(records);
    }
};

TEST_F(TypoToleranceTest, AlternativesComeFromTheVocabularyMostWidespreadFirst)
{
    addWord("invoise", 1);
    addWord("invoices", 3);
    addWord("invoice", 2);
    addWord("photograph", 1);
    addWord("fotograph", 1);
    addWord("fotografh", 1);
    addWord("cat", 1);
    addWord("cot", 1);
    const CatalogSearch::Expansions x = search->fuzzyExpansions({"invoice", "fotograph", "cat", "nothingclose"});
    // The word itself is never its own alternative.
    EXPECT_EQ(x.value("invoice"), (QStringList{"invoices", "invoise"}));
    // Nine characters allow two edits.
    QStringList photo = x.value("fotograph");
    photo.sort();
    EXPECT_EQ(photo, (QStringList{"fotografh", "photograph"}));
    // Three characters or fewer are never expanded; words without any
    // alternative have no entry.
    EXPECT_FALSE(x.contains("cat"));
    EXPECT_FALSE(x.contains("nothingclose"));
    EXPECT_TRUE(search->fuzzyExpansions({}).isEmpty());
}

TEST_F(TypoToleranceTest, AtMostThirtyAlternativesByDocumentCount)
{
    // 35 words one substitution away from "kestrel", word k in k documents.
    const QString letters = QStringLiteral("abcdfghijmnopquvwxyz");
    QStringList variants;
    for (QChar c : letters)
        variants.append(QStringLiteral("kestre") + c);
    for (QChar c : letters.left(15))
        variants.append(QString(c) + QStringLiteral("estrel"));
    ASSERT_EQ(variants.size(), 35);
    for (int k = 0; k < variants.size(); ++k)
        addWord(variants[k], k + 1);
    const QStringList alternatives = search->fuzzyExpansions({"kestrel"}).value("kestrel");
    ASSERT_EQ(alternatives.size(), 30);
    for (int k = 0; k < 30; ++k)
        EXPECT_EQ(alternatives[k], variants[34 - k]);
}

TEST_F(TypoToleranceTest, OneScanServesEveryWord)
{
    addWord("harbour", 1);
    addWord("harbor", 1);
    addWord("arbour", 1);
    const CatalogSearch::Expansions x = search->fuzzyExpansions({"harbour", "harbor"});
    // Equal counts keep the order of the scan.
    EXPECT_EQ(x.value("harbour"), (QStringList{"arbour", "harbor"}));
    EXPECT_EQ(x.value("harbor"), QStringList{"harbour"});
}

} // namespace
} // namespace qm

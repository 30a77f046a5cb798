/*
 * Checks how vector files are found in a folder and how ids are turned into the parts of a file
 * name or a fixed hash. Listing and size both look at the folder itself and not below it, and a
 * missing folder counts as empty.
 */
#include "TempDir.h"
#include "VectorFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qm;

TEST(VectorFiles, TotalBytesCountsOnlyVectorFilesDirectlyInTheFolder)
{
    test::TempDir dir;
    test::writeFile(dir.file("Vectors/dev-model.vec"), 400);
    test::writeFile(dir.file("Vectors/other.vec"), 40);
    test::writeFile(dir.file("Vectors/notes.txt"), 7);
    test::writeFile(dir.file("Vectors/nested/deep.vec"), 1000);
    // 400 + 40; the text file and the nested file are left out.
    EXPECT_EQ((VectorFiles{dir.file("Vectors")}.totalBytes()), 440);
    EXPECT_EQ((VectorFiles{dir.file("NoVectors")}.totalBytes()), 0);
}

TEST(VectorFiles, AllFilesListsOnlyVecFilesOfTheFolderItself)
{
    test::TempDir dir;
    test::writeFile(dir.file("Vectors/a-1.vec"), 1);
    test::writeFile(dir.file("Vectors/b-2.vec"), 2);
    // The suffix must end the name, and the next file shows that its case matters.
    test::writeFile(dir.file("Vectors/c.vec.tmp"), 3);
    test::writeFile(dir.file("Vectors/d.VEC"), 4);
    test::writeFile(dir.file("Vectors/sub/e.vec"), 5);
    std::vector<QString> files = VectorFiles{dir.file("Vectors")}.allFiles();
    // Sorted first, so the test does not depend on the order of the listing.
    std::sort(files.begin(), files.end());
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(files, (std::vector<QString>{dir.file("Vectors/a-1.vec"), dir.file("Vectors/b-2.vec")}));
    EXPECT_TRUE(VectorFiles{dir.file("Missing")}.allFiles().empty());
}

TEST(VectorFiles, HashIsTheFixedFnvVariantInLowerCaseHex)
{
    // The empty id gives the starting value, which is not the usual 64-bit FNV basis, so a stock
    // FNV function would return other hashes.
    const struct {
        const char* model;
        const char* hash;
    } cases[] = {
        {"", "14650fb0739d0383"},
        {"abc", "e16801510db89efd"},
        {"apple.nl.sentence.en.v1", "77892c03ba0fbf2a"},
        {"quillmarsh.glove100.en.v1", "a88d1a7e94bccbc7"},
        {"embeddinggemma-2.q8.v1", "e9c3413db076c300"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VectorFiles::hash(QString::fromUtf8(c.model)), QLatin1String(c.hash)) << c.model;
}

TEST(VectorFiles, SafeNameKeepsLettersNumbersAndHyphens)
{
    // Each other character becomes one underscore and none is dropped. The emoji takes two UTF-16
    // units but gives a single underscore, so the replacement goes by code point. Dots are
    // replaced too, so ".." cannot come through as a folder reference.
    const struct {
        const char* id;
        const char* safe;
    } cases[] = {
        {"A1-b2:c/d e", "A1-b2_c_d_e"},
        {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"},
        {"..", "__"},
        {"Éé٣漢", "Éé٣漢"},     // letters and numbers of any script
        {"a\u00A0b\u2013c", "a_b_c"}, // no-break space, en dash
        {"\U0001D400x", "\U0001D400x"}, // a letter outside the BMP stays one character
        {"😀", "_"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VectorFiles::safeName(QString::fromUtf8(c.id)), QString::fromUtf8(c.safe)) << c.id;
}

#include "TempDir.h"
#include "VectorFiles.h"

#include <gtest/gtest.h>

using namespace qm;

TEST(VectorFiles, TotalBytesCountsOnlyVectorFilesDirectlyInTheFolder)
{
    test::TempDir dir;
    test::writeFile(dir.file("Vectors/dev-model.vec"), 400);
    test::writeFile(dir.file("Vectors/other.vec"), 40);
    test::writeFile(dir.file("Vectors/notes.txt"), 7);
    test::writeFile(dir.file("Vectors/nested/deep.vec"), 1000);
    EXPECT_EQ((VectorFiles{dir.file("Vectors")}.totalBytes()), 440);
    EXPECT_EQ((VectorFiles{dir.file("NoVectors")}.totalBytes()), 0);
}

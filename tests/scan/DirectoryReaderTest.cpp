/*
 * Checks DirectoryReader::list on a real folder of about five thousand entries, once by comparing
 * reads on several threads with a read on one, and once by comparing each entry with lstat. The
 * fixture builds the folder anew for each test. Paths are handled as raw bytes, because one of the
 * names is not valid UTF-8.
 */
#include "DirectoryReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;

namespace {

// Returns void because the ASSERT macros need it. A failed assertion leaves only this function,
// and the caller carries on.
void makeFile(const QByteArray& path, qsizetype size)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    const QByteArray content(size, 'x');
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

// A folder large enough to be read on several threads, with one entry of
// every sort the walk tells apart.
class LargeFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = QFile::encodeName(dir.path());
        // Sizes run from 0 to 6 and repeat, so neighbouring files differ and details attached to
        // the wrong entry would show.
        for (int i = 0; i < 5000; ++i)
            makeFile(folder + "/file " + QByteArray::number(i) + ".txt", i % 7);
        ASSERT_EQ(::mkdir(folder + "/sub folder", 0755), 0);
        ASSERT_EQ(::symlink("file 1.txt", folder + "/link"), 0);
        makeFile(folder + "/caf\xc3\xa9.md", 3);
        makeFile(folder + "/bad \xff name", 4); // not UTF-8
        makeFile(folder + "/.hidden", 5);
        // The access time is left as it is; only the modification time is set, with nanoseconds
        // finer than the milliseconds the listing is compared in.
        struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder + "/file 42.txt", times, AT_SYMLINK_NOFOLLOW), 0);
    }

    QTemporaryDir dir;
    QByteArray folder;
};

// Compares position by position, so the order must not depend on the number of threads. The size
// check has to stop the function first, or b could be indexed past its end.
void expectSameEntries(const DirListing& a, const DirListing& b)
{
    ASSERT_EQ(a.error, b.error);
    ASSERT_EQ(a.entries.size(), b.entries.size());
    for (qsizetype i = 0; i < a.entries.size(); ++i) {
        const DirEntry& x = a.entries[i];
        const DirEntry& y = b.entries[i];
        SCOPED_TRACE(x.nativeName.toStdString());
        EXPECT_EQ(x.nativeName, y.nativeName);
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.statOK, y.statOK);
        EXPECT_EQ(x.isDir, y.isDir);
        EXPECT_EQ(x.isSymlink, y.isSymlink);
        EXPECT_EQ(x.size, y.size);
        EXPECT_EQ(x.modified, y.modified);
        EXPECT_EQ(x.created, y.created);
        EXPECT_EQ(x.ino, y.ino);
        EXPECT_EQ(x.dev, y.dev);
    }
}

} // namespace

TEST_F(LargeFolder, ReadOnSeveralThreadsItListsWhatOneThreadLists)
{
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden entries listed" : "hidden entries left out");
        const DirListing one = DirectoryReader::list(folder, hidden, false, 1);
        // 5000 numbered files, the folder, the link and two oddly named files make 5004; the
        // hidden file is the one more.
        ASSERT_EQ(one.entries.size(), 5004 + (hidden ? 1 : 0));
        for (const int threads : {2, 4, 16})
            expectSameEntries(one, DirectoryReader::list(folder, hidden, false, threads));
    }
}

TEST_F(LargeFolder, EveryEntryHasItsOwnDetails)
{
    const DirListing listing = DirectoryReader::list(folder, true, false, 4);
    ASSERT_EQ(listing.error, 0);
    int checked = 0;
    for (const DirEntry& e : listing.entries) {
        SCOPED_TRACE(e.nativeName.toStdString());
        struct stat st {};
        // lstat describes the link itself, whereas stat would follow it to "file 1.txt".
        ASSERT_EQ(::lstat(folder + '/' + e.nativeName, &st), 0);
        ASSERT_TRUE(e.statOK);
        EXPECT_EQ(e.ino, uint64_t(st.st_ino));
        EXPECT_EQ(e.isDir, S_ISDIR(st.st_mode));
        EXPECT_EQ(e.isSymlink, S_ISLNK(st.st_mode));
        // Sizes are compared for regular files only.
        if (S_ISREG(st.st_mode))
            EXPECT_EQ(e.size, int64_t(st.st_size));
        ++checked;
    }
    // Shows that the loop saw everything, as an empty listing would pass it without a single
    // check.
    EXPECT_EQ(checked, 5005);
    const auto it = std::find_if(listing.entries.begin(), listing.entries.end(),
                                 [](const DirEntry& e) { return e.nativeName == "file 42.txt"; });
    ASSERT_NE(it, listing.entries.end());
    // 1700000000 s and 123456789 ns become 1700000000123 ms; the rest is cut off.
    EXPECT_EQ(it->modified, QDateTime::fromMSecsSinceEpoch(1700000000123, QTimeZone::utc()));
}

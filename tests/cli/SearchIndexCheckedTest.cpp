// The search index file is checked whole once for each file written: its
// writer records it beside it, and a search that finds the record naming
// the file as it lies (leased, so that nobody writes it meanwhile) uses the
// file unread. A file changed in any way since the record (a byte flipped
// in place, a copy renamed into place, a record of some other identity, a
// file someone holds open to write) is checked whole again and, damaged,
// not served: the command answers from the catalog. A search that checked
// a file whole records it for the next.
#include "RunCommand.h"
#include "SearchIndexWait.h"
#include "TempDir.h"

#include "AcceleratorIndexChecked.h"
#include "SQLiteConnection.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstring>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::test {
namespace {

using AcceleratorIndexChecked::Identity;

class SearchIndexCheckedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int k = 0; k < 40; ++k)
            writeFile(tree.file(QStringLiteral("Harbour/lighthouse %1.jpg").arg(k)), QByteArray(100 + k, 'x'));
        writeFile(tree.file("notes.txt"), QByteArray("n"));
        const CommandResult scan = runQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "quick"}, alone());
        ASSERT_EQ(scan.code, 0) << scan.err.toStdString();
        ASSERT_TRUE(waitForSearchIndex(folder));
        // A tag written behind the catalog's writer gives no new stamp: the
        // file still serves, and only the catalog's own rows know the tag.
        SQLiteConnection raw(folder + "/catalog.sqlite");
        raw.exec("UPDATE items_fts SET tags='walrus' WHERE name='notes.txt'");
        QFile f(indexPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        good = f.readAll();
        nameAt = good.indexOf("lighthouse 17.jpg");
        ASSERT_GT(nameAt, 128);
    }

    // Whether `search walrus` answered from the index file, which does not
    // know the tag; otherwise the catalog answered, and rightly.
    bool servedFromFile()
    {
        const CommandResult r = runQuillmarsh(home.path(), {"search", "walrus"}, alone());
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        if (r.out == "Total: 0\n")
            return true;
        EXPECT_TRUE(r.out.startsWith("notes.txt\t") && r.out.endsWith("Total: 1\n")) << r.out.toStdString();
        return false;
    }

    // The index file's identity as it lies now.
    Identity identityNow() const
    {
        const int fd = ::open(QFile::encodeName(indexPath).constData(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        uint64_t checksum = 0;
        EXPECT_EQ(::pread(fd, &checksum, sizeof checksum, 24), ssize_t(sizeof checksum));
        const std::optional<Identity> out = AcceleratorIndexChecked::identityOf(fd, checksum);
        ::close(fd);
        EXPECT_TRUE(out);
        return out.value_or(Identity{});
    }

    // Writes `bytes` at `at` of the file in place (same inode, same size),
    // and dates its last write `later` seconds after the one it had.
    void writeInPlace(qsizetype at, const QByteArray& bytes, int later = 1) const
    {
        const QByteArray native = QFile::encodeName(indexPath);
        struct stat before {};
        ASSERT_EQ(::stat(native.constData(), &before), 0);
        const int fd = ::open(native.constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, bytes.constData(), size_t(bytes.size()), off_t(at)), ssize_t(bytes.size()));
        struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
        times[1].tv_sec += later;
        EXPECT_EQ(::futimens(fd, times), 0);
        ::close(fd);
    }

    void flipInPlace() const { writeInPlace(nameAt, QByteArray(1, char(good[nameAt] ^ 0x20))); }

    // The file whole again, recorded as checked.
    void restore() const
    {
        writeInPlace(0, good);
        AcceleratorIndexChecked::record(indexPath, identityNow());
    }

    TempDir home;
    TempDir tree;
    const QString folder = home.path() + "/.local/share/Quillmarsh";
    const QString indexPath = folder + "/catalog.search-index";
    QByteArray good;
    qsizetype nameAt = -1;
};

TEST_F(SearchIndexCheckedTest, AFileChangedSinceItsRecordIsCheckedWholeAndNotServedDamaged)
{
    // As the renewer wrote and recorded it.
    EXPECT_TRUE(AcceleratorIndexChecked::isRecorded(indexPath, identityNow()));
    EXPECT_TRUE(servedFromFile());

    const QByteArray native = QFile::encodeName(indexPath);
    auto recordedOff = [&](std::function<void(Identity&)> off) {
        return [this, off] {
            flipInPlace();
            Identity other = identityNow();
            off(other);
            AcceleratorIndexChecked::record(indexPath, other);
        };
    };
    int writer = -1;
    struct Case {
        const char* what;
        std::function<void()> change;
        bool served;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, true},
        {"a byte of a name flipped in place, written later", [&] { flipInPlace(); }, false},
        // Only the change time, which no program can set, tells this one.
        {"a byte of a name flipped in place, its write time put back as it was",
         [&] {
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             writeInPlace(nameAt, QByteArray(1, char(good[nameAt] ^ 0x20)), 0);
         },
         false},
        {"a copy with that byte flipped renamed into place, with the recorded file's times",
         [&] {
             QByteArray bytes = good;
             bytes[nameAt] = char(bytes[nameAt] ^ 0x20);
             struct stat recorded {};
             ASSERT_EQ(::stat(native.constData(), &recorded), 0);
             const QString copy = indexPath + ".copy";
             writeFile(copy, bytes);
             const struct timespec times[2] = {recorded.st_atim, recorded.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(copy).constData(), times, 0), 0);
             ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), native.constData()), 0);
         },
         false},
        // The record decides: one of the file as it lies now is believed.
        {"a byte flipped in place, then recorded as it lies", recordedOff([](Identity&) {}), true},
        {"recorded with another device", recordedOff([](Identity& i) { ++i.device; }), false},
        {"recorded with another inode", recordedOff([](Identity& i) { ++i.inode; }), false},
        {"recorded with another size", recordedOff([](Identity& i) { ++i.bytes; }), false},
        {"recorded with another write time", recordedOff([](Identity& i) { ++i.writtenNs; }), false},
        {"recorded with another change time", recordedOff([](Identity& i) { ++i.changedNs; }), false},
        {"recorded with another checksum", recordedOff([](Identity& i) { ++i.checksum; }), false},
        {"recorded in another boot of the system", recordedOff([](Identity& i) { ++i.boot[1]; }), false},
        // No lease while another program holds the file open to write: the
        // file is read whole into memory of the search's own and checked.
        {"a byte flipped in place, recorded as it lies, open to write elsewhere",
         [&] {
             recordedOff([](Identity&) {})();
             writer = ::open(native.constData(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(writer, 0);
         },
         false},
        {"a byte flipped in place, recorded as it lies, the record cut short", [&] {
             recordedOff([](Identity&) {})();
             const QByteArray record = QFile::encodeName(AcceleratorIndexChecked::pathBeside(indexPath));
             ASSERT_EQ(::truncate(record.constData(), 40), 0);
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restore();
        c.change();
        EXPECT_EQ(servedFromFile(), c.served);
        if (writer >= 0)
            ::close(writer);
        writer = -1;
    }
}

TEST_F(SearchIndexCheckedTest, ASearchThatCheckedTheFileWholeRecordsIt)
{
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"no record", [&] { ASSERT_TRUE(QFile::remove(AcceleratorIndexChecked::pathBeside(indexPath))); }},
        {"the file rewritten in place, the same bytes", [&] { writeInPlace(0, good); }},
        {"a record of garbage", [&] {
             writeFile(AcceleratorIndexChecked::pathBeside(indexPath), QByteArray(64, 'g'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_FALSE(AcceleratorIndexChecked::isRecorded(indexPath, identityNow()));
        EXPECT_TRUE(servedFromFile());
        EXPECT_TRUE(AcceleratorIndexChecked::isRecorded(indexPath, identityNow()));
    }
}

} // namespace
} // namespace qm::test

/*
 * Builds small archives in memory, writes them to a temporary file and checks what MiniZip lists
 * and reads from them. The tests go from sound archives through size limits and faulty headers to
 * random damage. Two kinds of refusal are kept apart: an unusable archive gives no reader at all,
 * while an unusable member gives an empty result and leaves its neighbours readable. TestZip can
 * declare sizes and counts that differ from the real data, which is how most faulty cases are
 * made.
 */
#include "MiniZip.h"
#include "TempDir.h"
#include "TestZip.h"

#include <gtest/gtest.h>

#include <random>

using namespace qm;
using qm::test::TestZip;

namespace {

// Each call writes the same a.zip, so finish with one reader before opening the next in the same
// directory. An archive that MiniZip refuses comes back as an empty optional.
std::optional<MiniZip> openBytes(const qm::test::TempDir& dir, const QByteArray& bytes)
{
    const QString path = dir.file(QStringLiteral("a.zip"));
    EXPECT_TRUE(TestZip::writeBytes(path, bytes));
    return MiniZip::open(path);
}

} // namespace

TEST(MiniZip, ReadsStoredAndDeflatedMembers)
{
    qm::test::TempDir dir;
    const QByteArray text = QByteArray("<w:p>hello</w:p>").repeated(500);
    // The explicit length is needed because the data starts with a zero byte. Stored without
    // compression, its last four bytes put an end-record signature in the middle of the file,
    // which the reader must not take for the real one.
    const QByteArray binary("\x00\x01\xFF\xFEPK\x05\x06", 8);
    auto zip = openBytes(dir, TestZip().add("word/document.xml", text).add("bin", binary, false).bytes());
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->entries().size(), 2);
    EXPECT_EQ(zip->read(QStringLiteral("word/document.xml"), 8'000'000), text);
    EXPECT_EQ(zip->read(QStringLiteral("bin"), 8'000'000), binary);
    EXPECT_FALSE(zip->read(QStringLiteral("missing"), 8'000'000));
    EXPECT_FALSE(zip->read(QStringLiteral("WORD/document.xml"), 8'000'000)); // names are case-sensitive
}

TEST(MiniZip, ByteLimitAppliesToBothSizesBeforeReading)
{
    qm::test::TempDir dir;
    const QByteArray data(1000, 'x');
    auto zip = openBytes(dir, TestZip().add("d", data).add("s", data, false).bytes());
    ASSERT_TRUE(zip);
    // The compressed size has to be below 1000 for the check at 999 to mean anything: that limit
    // then admits the compressed bytes, and only the expanded size can cause the refusal.
    const int64_t compressed = zip->entries().value(QStringLiteral("d")).compressedSize;
    ASSERT_LT(compressed, 1000);
    EXPECT_EQ(zip->read(QStringLiteral("d"), 1000), data);  // exactly at the limit
    EXPECT_FALSE(zip->read(QStringLiteral("d"), 999));      // expanded size one over
    EXPECT_EQ(zip->read(QStringLiteral("s"), 1000), data);
    EXPECT_FALSE(zip->read(QStringLiteral("s"), 999));      // stored size one over
    EXPECT_FALSE(zip->read(QStringLiteral("d"), compressed - 1));
}

TEST(MiniZip, ArchiveLevelEdgeCases)
{
    qm::test::TempDir dir;
    const QByteArray member("content");
    struct Case {
        const char* name;
        QByteArray bytes;
        int entries; // -1: no reader
    };
    // Ten records counted, the fourth one's signature broken: three are read.
    QByteArray damaged = TestZip().add("a", member).add("b", member).add("c", member).add("d", member).declaredCount(10).bytes();
    // The last directory signature belongs to "d"; adding 3 reaches its fourth byte.
    damaged[damaged.lastIndexOf(QByteArray("PK\x01\x02", 4)) + 3] = '\x09';
    // 65,535 is the most a 16-bit comment length can state. With the 22 bytes of the end record,
    // the search has to reach 65,557 bytes back from the end of the file.
    const QByteArray maxComment(65535, 'c');
    // After the false signature 40 bytes follow, enough for the rest of a 22-byte end record, so
    // it cannot be dismissed for lack of room.
    QByteArray fakeEnd = TestZip().add("a", member).comment(QByteArray("PK\x05\x06", 4) + QByteArray(40, 'z')).bytes();
    const QByteArray valid = TestZip().add("a", member).bytes();
    // The last case removes 23 bytes: the whole 22-byte end record and one byte of the directory
    // before it.
    const Case cases[] = {
        {"only an end record", TestZip().bytes(), -1},
        {"shorter than 23 bytes", QByteArray(22, '\0'), -1},
        {"no end record", QByteArray(4096, 'x'), -1},
        {"maximum comment", TestZip().add("a", member).comment(maxComment).bytes(), 1},
        {"signature inside the comment", fakeEnd, -1},
        {"directory of 20,000,000 bytes", TestZip().add("a", member).declaredDirectorySize(20'000'000).bytes(), -1},
        {"ZIP64 placeholder directory size", TestZip().add("a", member).declaredDirectorySize(0xFFFFFFFF).bytes(), -1},
        {"directory size 0", TestZip().add("a", member).declaredDirectorySize(0).bytes(), -1},
        {"directory damaged after the third record", damaged, 3},
        {"record count 0", TestZip().add("a", member).declaredCount(0).bytes(), -1},
        {"truncated before the end record", valid.left(valid.size() - 23), -1},
    };
    for (const Case& c : cases) {
        auto zip = openBytes(dir, c.bytes);
        if (c.entries < 0) {
            EXPECT_FALSE(zip) << c.name;
            continue;
        }
        ASSERT_TRUE(zip) << c.name;
        EXPECT_EQ(zip->entries().size(), c.entries) << c.name;
    }
}

TEST(MiniZip, MemberLevelEdgeCases)
{
    qm::test::TempDir dir;
    TestZip::Member zeroSize {"zero", "abc", true};
    zeroSize.declaredSize = 0;
    TestZip::Member bzip {"bzip", "abc", false};
    bzip.method = 12;
    TestZip::Member extra {"extra", "moved by the local extra field", true};
    // Only the local header gets these 37 bytes. A reader that worked out the data's position from
    // the directory record alone would start 37 bytes too early.
    extra.localExtra = QByteArray(37, 'e');
    TestZip::Member placeholder {"zip64", "abc", false};
    placeholder.declaredSize = 0xFFFFFFFF;
    placeholder.declaredCompressedSize = 0xFFFFFFFF;
    TestZip::Member shortStream {"short", QByteArray(5000, 'q'), true};
    shortStream.declaredSize = 100; // output beyond the declared size is cut
    TestZip::Member longerDeclared {"longer", "tiny", true};
    longerDeclared.declaredSize = 4000; // shorter output is returned at its own length
    TestZip::Member overclaimed {"overclaimed", "abc", false};
    overclaimed.declaredCompressedSize = 50'000; // more than the file holds

    auto zip = openBytes(dir, TestZip()
                                  .add("dup", "first")
                                  .add("dup", "second")
                                  .add(zeroSize)
                                  .add(bzip)
                                  .add(extra)
                                  .add(placeholder)
                                  .add(shortStream)
                                  .add(longerDeclared)
                                  .add(overclaimed)
                                  .add(QByteArray("bad\xFFname"), "x")
                                  .bytes());
    ASSERT_TRUE(zip);
    // Of two members with one name, the later one wins.
    EXPECT_EQ(zip->read(QStringLiteral("dup"), 100), QByteArray("second"));
    EXPECT_FALSE(zip->read(QStringLiteral("zero"), 100));
    EXPECT_FALSE(zip->read(QStringLiteral("bzip"), 100));
    EXPECT_EQ(zip->read(QStringLiteral("extra"), 100), QByteArray("moved by the local extra field"));
    // The limit is one below the placeholder 0xFFFFFFFF (4,294,967,295), so the declared size is
    // over it by a single byte.
    EXPECT_FALSE(zip->read(QStringLiteral("zip64"), 4'294'967'294LL));
    EXPECT_EQ(zip->read(QStringLiteral("short"), 100'000), QByteArray(100, 'q'));
    EXPECT_EQ(zip->read(QStringLiteral("longer"), 100'000), QByteArray("tiny"));
    EXPECT_FALSE(zip->read(QStringLiteral("overclaimed"), 100'000));
    // A byte that is not valid UTF-8 becomes U+FFFD in the name, and the member can be read under
    // that name.
    EXPECT_EQ(zip->read(QStringLiteral("bad\uFFFDname"), 100), QByteArray("x"));
}

TEST(MiniZip, DamagedArchivesNeverCrash)
{
    // Every cut and many random byte flips of a real archive; under the
    // sanitizers this is where an out-of-range read would show.
    qm::test::TempDir dir;
    const QByteArray good = TestZip()
                                .add("word/document.xml", QByteArray("<w:p>text</w:p>").repeated(200))
                                .add("stored", "plain", false)
                                .add("ppt/slides/slide1.xml", "<a:p>slide</a:p>")
                                .bytes();
    // Damage may leave no reader or change the names, so the names are taken from what the reader
    // itself lists. The contents are ignored, since any answer is acceptable here.
    auto readAll = [](const std::optional<MiniZip>& zip) {
        if (!zip)
            return;
        for (const QString& name : zip->names())
            (void)zip->read(name, 1'000'000);
    };
    // Lengths grow in steps of 7, starting with an empty file.
    for (qsizetype cut = 0; cut <= good.size(); cut += 7)
        readAll(openBytes(dir, good.left(cut)));
    // The fixed seed repeats the same damage on every run, so a failure can be reproduced;
    // changing the number or order of the draws changes all later rounds.
    std::mt19937 random(42);
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = good;
        // Up to four bytes change per round, fewer if a position repeats or the new value equals
        // the old. Each round starts again from the good archive.
        for (int flips = 0; flips < 4; ++flips)
            bytes[qsizetype(random() % uint32_t(bytes.size()))] = char(random());
        readAll(openBytes(dir, bytes));
    }
    SUCCEED();
}

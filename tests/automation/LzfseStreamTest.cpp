// The LZFSE stream framing: exact round trips at the chunk edges, streams of
// the reference tool (whose blocks reach into earlier ones) and of ours read
// by it, every block kind, damaged streams, and memory that stays flat.
#include "BackupEngine.h"
#include "BackupError.h"
#include "LzfseStream.h"
#include "LzfseTestData.h"
#include "TempDir.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <random>

namespace qm {
namespace {

using LzfseStream::BlockKind;
using test::lzfseBlocks;
using test::lzfseDecode;
using test::lzfseEncode;

constexpr int64_t MiB = 1'048'576;

// A failed open is recorded as a test failure, and the caller goes on with the empty bytes that
// reading a closed file gives.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Runs the reference command-line tool; false when it fails or hangs.
bool runTool(const QString& mode, const QString& in, const QString& out)
{
    QProcess p;
    p.start(QStringLiteral("lzfse"), {mode, QStringLiteral("-i"), in, QStringLiteral("-o"), out});
    // Also false when the program could not be started, so a missing tool ends up here too. After
    // kill, the second wait lets the process end before its QProcess is destroyed.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Passes only if decoding throws a BackupError carrying the damaged text. Another exception type
// is not caught here and fails the test by itself.
void expectDamaged(const QByteArray& stream, const std::string& what)
{
    try {
        lzfseDecode(stream);
        ADD_FAILURE() << what << ": decoded without complaint";
    } catch (const BackupError& e) {
        EXPECT_EQ(e.text(), LzfseStream::damagedText) << what;
    }
}

struct RoundTrip {
    const char* name;
    int64_t size;
    // Chooses between noise and catalog-like text as the input.
    bool random;
};

class LzfseRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Goes through the file functions of BackupEngine, then reads the block list of the compressed
// file to check its structure as well as its content.
TEST_P(LzfseRoundTrip, FilesComeBackByteForByte)
{
    const RoundTrip& c = GetParam();
    const QByteArray data = c.random ? test::randomBytes(c.size) : test::catalogLikeText(c.size);
    test::TempDir dir;
    test::writeFile(dir.file("in"), data);
    BackupEngine::compressFile(dir.file("in"), dir.file("in.lzfse"));
    BackupEngine::decompressFile(dir.file("in.lzfse"), dir.file("out"));
    // Comparing inside EXPECT_TRUE keeps a failure from printing up to 64 MiB of bytes.
    EXPECT_TRUE(readAll(dir.file("out")) == data);

    const QList<LzfseStream::Block> blocks = lzfseBlocks(readAll(dir.file("in.lzfse")));
    // Has to stop the test here, because last() must not be called on an empty list.
    ASSERT_FALSE(blocks.isEmpty());
    EXPECT_EQ(blocks.last().kind, BlockKind::end);
    int64_t raw = 0;
    // No block may expand to more than one chunk, and together they must account for exactly the
    // input. The end block is summed too, so it has to count as 0 bytes.
    for (const auto& b : blocks) {
        EXPECT_LE(b.rawBytes, LzfseStream::chunkSize);
        raw += b.rawBytes;
    }
    EXPECT_EQ(raw, c.size);
}

// The sizes sit on both sides of 1 MiB, where one chunk gives way to two, plus the empty file and
// a long run of noise.
INSTANTIATE_TEST_SUITE_P(Sizes, LzfseRoundTrip,
                         ::testing::Values(RoundTrip{"empty", 0, false}, RoundTrip{"oneByte", 1, false},
                                           RoundTrip{"chunkLessOne", MiB - 1, false},
                                           RoundTrip{"chunk", MiB, false}, RoundTrip{"chunkPlusOne", MiB + 1, false},
                                           RoundTrip{"random64MiB", 64 * MiB, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LzfseStream, EmptyInputIsOnlyTheEndMarker)
{
    EXPECT_EQ(lzfseEncode(QByteArray()), QByteArray("bvx$"));
    EXPECT_EQ(lzfseDecode(QByteArray("bvx$")), QByteArray());
}

TEST(LzfseStream, IncompressibleChunksBecomeRawBlocksAndSmallInputsLzvn)
{
    const QByteArray random = test::randomBytes(2 * MiB + 100);
    const QByteArray coded = lzfseEncode(random);
    QList<BlockKind> kinds;
    for (const auto& b : lzfseBlocks(coded))
        kinds << b.kind;
    // The input of 2 MiB + 100 bytes splits into chunks of 1 MiB, 1 MiB and 100 bytes. Noise does
    // not shrink, so each one is stored raw, even the short tail that is below the LZVN size
    // limit.
    EXPECT_EQ(kinds, (QList<BlockKind>{BlockKind::raw, BlockKind::raw, BlockKind::raw, BlockKind::end}));
    EXPECT_TRUE(lzfseDecode(coded) == random);

    // The library codes inputs under 4096 bytes as LZVN.
    const QByteArray small = test::catalogLikeText(3000);
    const QByteArray smallCoded = lzfseEncode(small);
    EXPECT_EQ(lzfseBlocks(smallCoded).first().kind, BlockKind::lzvn);
    EXPECT_TRUE(lzfseDecode(smallCoded) == small);
}

TEST(LzfseStream, ReadsTheReferenceToolsBlocksThatReachIntoEarlierOnes)
{
    test::TempDir dir;
    const QByteArray text = test::catalogLikeText(3 * MiB);
    test::writeFile(dir.file("text"), text);
    ASSERT_TRUE(runTool(QStringLiteral("-encode"), dir.file("text"), dir.file("text.lzfse")));
    const QByteArray coded = readAll(dir.file("text.lzfse"));

    const QList<LzfseStream::Block> blocks = lzfseBlocks(coded);
    int v2 = 0;
    int dependent = 0;
    // Where the output of the current block starts in the text. It has to advance for every block,
    // whatever its kind, or the comparison below would look at the wrong part.
    int64_t rawOffset = 0;
    for (const auto& b : blocks) {
        if (b.kind == BlockKind::v2) {
            ++v2;
            // On its own, a block whose matches reach back cannot be decoded.
            const QByteArray alone = coded.mid(b.offset, b.length) + "bvx$";
            try {
                // Without the earlier output, a back reference may show up as wrong bytes or as an
                // error, so both count as dependent.
                if (lzfseDecode(alone) != text.mid(rawOffset, b.rawBytes))
                    ++dependent;
            } catch (const BackupError&) {
                ++dependent;
            }
        }
        rawOffset += b.rawBytes;
    }
    // These two checks guard the test itself: without several v2 blocks and at least one that
    // depends on an earlier one, the full decode below would prove nothing about such references.
    EXPECT_GE(v2, 3);
    EXPECT_GE(dependent, 1);
    EXPECT_TRUE(lzfseDecode(coded) == text);

    BackupEngine::decompressFile(dir.file("text.lzfse"), dir.file("back"));
    EXPECT_TRUE(readAll(dir.file("back")) == text);

    // Small inputs come from the tool as LZVN.
    test::writeFile(dir.file("small"), test::catalogLikeText(2000));
    ASSERT_TRUE(runTool(QStringLiteral("-encode"), dir.file("small"), dir.file("small.lzfse")));
    EXPECT_EQ(lzfseBlocks(readAll(dir.file("small.lzfse"))).first().kind, BlockKind::lzvn);
    EXPECT_TRUE(lzfseDecode(readAll(dir.file("small.lzfse"))) == test::catalogLikeText(2000));
}

TEST(LzfseStream, TheReferenceToolReadsOurStreams)
{
    // Not the empty stream: the tool never ends on one.
    const QList<QByteArray> inputs = {QByteArray("x"), test::catalogLikeText(3 * MiB + 17),
                                      test::randomBytes(MiB + 5) + test::catalogLikeText(MiB),
                                      test::catalogLikeText(3000)};
    test::TempDir dir;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        test::writeFile(dir.file("in"), inputs[i]);
        BackupEngine::compressFile(dir.file("in"), dir.file("in.lzfse"));
        // The file names are reused in each round, so a failed run must end the test before the
        // output of the previous round is read.
        ASSERT_TRUE(runTool(QStringLiteral("-decode"), dir.file("in.lzfse"), dir.file("out"))) << i;
        EXPECT_TRUE(readAll(dir.file("out")) == inputs[i]) << i;
    }
}

class LzfseDamage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One chunk of text, one of noise and a short tail: compressed, raw
        // and LZVN blocks.
        data_ = test::catalogLikeText(MiB) + test::randomBytes(MiB) + test::catalogLikeText(2000, 9);
        // The offsets in blocks_ refer to coded_, so the tests damage copies and leave both
        // members as they are.
        coded_ = lzfseEncode(data_);
        blocks_ = lzfseBlocks(coded_);
    }
    QByteArray data_;
    QByteArray coded_;
    QList<LzfseStream::Block> blocks_;
};

TEST_F(LzfseDamage, StreamsCutAnywhereAreRefused)
{
    QList<BlockKind> kinds;
    for (const auto& b : blocks_)
        kinds << b.kind;
    for (BlockKind k : {BlockKind::v2, BlockKind::raw, BlockKind::lzvn, BlockKind::end})
        ASSERT_TRUE(kinds.contains(k)) << "the fixture should hold every kind we write";
    // The intact stream has to decode, so that the refusals below can be put down to the cuts.
    ASSERT_TRUE(lzfseDecode(coded_) == data_);
    for (const auto& b : blocks_) {
        // At the boundary (for the end marker: the marker missing), inside
        // the header and inside the payload.
        for (int64_t cut : {b.offset, b.offset + 2, b.offset + 6, b.offset + b.length / 2, b.offset + b.length - 1}) {
            // The end marker is only 4 bytes long, so the cut at offset + 6 lies beyond it.
            // Without this check left() would return the whole stream, which decodes, and the test
            // would fail.
            if (cut < b.offset + b.length)
                expectDamaged(coded_.left(cut), "cut at " + std::to_string(cut));
        }
    }
}

TEST_F(LzfseDamage, BytesAfterTheEndMarkerAreRefused)
{
    // The marker must be the last thing in the stream; even a second, well-formed marker counts as
    // damage.
    expectDamaged(coded_ + 'x', "one stray byte");
    expectDamaged(coded_ + "bvx$", "a second end marker");
    expectDamaged(coded_ + QByteArray(5000, '\0'), "zeros");
}

TEST_F(LzfseDamage, FlippedHeaderBytesAreRefused)
{
    for (const auto& b : blocks_) {
        // Every byte of the magic, and the output size of each block (which
        // for a raw block is also its length).
        QList<int64_t> positions = {b.offset, b.offset + 1, b.offset + 2, b.offset + 3};
        // The end marker has no size field, and positions past its 4 bytes would lie outside the
        // stream.
        if (b.kind != BlockKind::end)
            positions << b.offset + 4 << b.offset + 5 << b.offset + 6;
        for (int64_t at : positions) {
            QByteArray bad = coded_;
            // XOR with a nonzero value always changes the byte: 'b' (0x62) becomes '#' (0x23).
            bad[at] = char(bad[at] ^ 0x41);
            expectDamaged(bad, "flip at " + std::to_string(at));
        }
    }
}

TEST_F(LzfseDamage, FlippedPayloadBytesNeverCrash)
{
    // A fixed seed, so each run flips the same 300 bytes and a failure can be repeated.
    std::mt19937 rng(5);
    const auto& first = blocks_.first();
    for (int i = 0; i < 300; ++i) {
        QByteArray bad = coded_;
        // Picks a position from byte 32 of the first block to its last byte. The block has to be
        // longer than 32 bytes, or the modulus would be zero.
        const int64_t at = first.offset + 32 + int64_t(rng() % uint32_t(first.length - 32));
        // The mask lies between 1 and 255, never 0, so each round really damages the stream.
        bad[at] = char(bad[at] ^ (1 + rng() % 255));
        try {
            const QByteArray out = lzfseDecode(bad);
            EXPECT_EQ(out.size(), data_.size()); // a flip may go unseen, never change the length
        } catch (const BackupError&) {
        }
    }
}

TEST_F(LzfseDamage, ACompressedBlockClaimingMoreThanTheLimitIsRefused)
{
    const auto& b = blocks_.first();
    QByteArray bad = coded_;
    const uint32_t claimed = uint32_t(LzfseStream::maxBlockOutput + 1);
    // Overwrites the size field right after the magic, lowest byte first: 0x12345678 would be
    // stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        bad[b.offset + 4 + i] = char(claimed >> (8 * i));
    expectDamaged(bad, "oversized block");
}

// A stream of `copies` times the blocks of one compressed chunk.
void writeRepeatedStream(const QString& path, int copies)
{
    QByteArray chunk = lzfseEncode(test::catalogLikeText(MiB, 3));
    // Drops the 4-byte end marker so the blocks can be repeated back to back. Left in, it would
    // end the stream after the first copy and turn the rest into refused trailing bytes.
    chunk.chop(4);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < copies; ++i)
        ASSERT_EQ(f.write(chunk), chunk.size());
    f.write("bvx$");
}

// The -1 values stand for a child that failed, timed out or printed something unexpected.
struct ChildDecode {
    int64_t bytes = -1;
    int64_t peakKiB = -1;
};

ChildDecode decodeInChild(const QString& path)
{
    // A separate process is used because a peak figure covers the whole life of a process;
    // measured here, it would include what earlier tests allocated.
    QProcess p;
    p.start(QStringLiteral(QM_LZFSE_DECODE_CHILD), {path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    // The child is expected to print two numbers with one space between them: the decoded bytes
    // and its peak memory in KiB.
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 2)
        return {};
    return {parts[0].toLongLong(), parts[1].toLongLong()};
}

TEST(LzfseMemory, DecodingFourTimesMoreDataTakesNoMoreMemory)
{
    test::TempDir dir;
    writeRepeatedStream(dir.file("100"), 100);
    writeRepeatedStream(dir.file("400"), 400);
    const ChildDecode small = decodeInChild(dir.file("100"));
    const ChildDecode large = decodeInChild(dir.file("400"));
    // The byte counts must be checked first. If both children failed, both peaks would be -1,
    // their difference 0, and the memory check would pass.
    ASSERT_EQ(small.bytes, 100 * MiB);
    ASSERT_EQ(large.bytes, 400 * MiB);
    // The output grows by 300 MiB while the peak may move by less than 4 MiB, so a decoder that
    // held on to its output would be caught.
    EXPECT_LT(std::abs(large.peakKiB - small.peakKiB), 4096) << small.peakKiB << " KiB against " << large.peakKiB;
}

} // namespace
} // namespace qm

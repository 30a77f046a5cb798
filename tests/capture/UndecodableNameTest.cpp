// Files whose names are not valid UTF-8 reach capture under the scanner's
// text for them, with each invalid byte escaped. Every reader must open
// them by their real bytes: Qt's own conversion of such a text names a file
// that does not exist, so before the readers learnt the escape nothing of
// these files' content was read.
#include "ArchiveLister.h"
#include "CaptureFixtures.h"
#include "CaptureReaders.h"
#include "FileNames.h"
#include "MetadataExtractor.h"
#include "ProcessRunner.h"
#include "ScanOptions.h"
#include "TempDir.h"
#include "TestPdf.h"
#include "TestZip.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <fcntl.h>
#include <unistd.h>

using namespace qm;

namespace {

// Writes `bytes` under a name given as raw bytes and returns the path as the
// scanner catalogues it. QTemporaryDir could not remove such a name, so the
// caller unlinks what it wrote (`written`).
QString putNative(const qm::test::TempDir& dir, const QByteArray& name, const QByteArray& bytes,
                  QList<QByteArray>& written)
{
    // The raw name is joined on as bytes, since a trip through QString would lose the invalid
    // byte.
    const QByteArray native = QFile::encodeName(dir.path()) + '/' + name;
    // Recorded before the file is opened, so TearDown also tries to unlink it when a later step
    // fails.
    written.append(native);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << native.toStdString();
    if (fd >= 0) {
        EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    }
    // The next checks guard the fixture itself: if the text had no escape, or Qt could open it
    // directly, the tests would pass without touching the case they are for.
    const QString path = FileNames::fromNative(native);
    EXPECT_TRUE(FileNames::hasEscapes(path));
    EXPECT_FALSE(QFile::exists(path)) << "the name must be one Qt cannot open by itself";
    return path;
}

// A colour gradient. At 64 x 48 the largest values are 252, 235 and 220, so no channel wraps; a
// picture wider than 64 would wrap its red back to 0.
QByteArray jpegBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x + y) * 2));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG", 90));
    return bytes;
}

// One second of 8 kHz mono silence.
QByteArray wavBytes()
{
    // Two bytes a sample, so one second is 16000 bytes of data.
    const int rate = 8000;
    const QByteArray samples(rate * 2, '\0');
    // Writes the lowest n bytes of v, low byte first: le(8000, 4) gives 40 1f 00 00.
    auto le = [](uint32_t v, int n) {
        QByteArray out;
        for (int i = 0; i < n; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
        return out;
    };
    // The RIFF length leaves out its own 8-byte start: 36 + 16000 = 16036 for a file of 16044
    // bytes. The format chunk says PCM, one channel, 8000 samples and 16000 bytes a second, 2
    // bytes a frame, 16 bits.
    return "RIFF" + le(36 + uint32_t(samples.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2)
        + le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(uint32_t(samples.size()), 4) + samples;
}

// Gives each test the standard readers and a directory of its own. A test writes its file with
// put(), which returns the escaped path, and hands that path to capture().
class UndecodableNameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The installed readers are static state that outlives the test, so the old set is saved
        // before the new one replaces it and TearDown puts it back.
        previous_ = CaptureReaders::installed();
        CaptureReaders::install(CaptureReaders::standard());
        // Content text and perceptual hashes are switched on because the tests below check
        // contentText, dhash and phash.
        options.indexContent = true;
        options.classifyImages = false;
        options.perceptualHashes = true;
        options.placeNames = false;
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so these names are gone by the
        // time `dir` removes its directory.
        for (const QByteArray& native : written)
            ::unlink(native.constData());
        CaptureReaders::install(previous_);
    }
    QString put(const QByteArray& name, const QByteArray& bytes) { return putNative(dir, name, bytes, written); }

    ExtractionResult capture(const QString& path, const QString& ext, ItemKind kind, int64_t size)
    {
        return MetadataExtractor::extract(path, ext, kind, size, options, false, false);
    }

    qm::test::TempDir dir;
    // Native paths, not catalogue texts, because unlink() needs the real bytes.
    QList<QByteArray> written;
    ScanOptions options;

private:
    CaptureReaders previous_;
};

} // namespace

TEST_F(UndecodableNameTest, PhotoIsHashedMeasuredAndShown)
{
    // The picture's size must match the "64 x 48" expected further down.
    const QByteArray jpeg = jpegBytes(64, 48);
    const QString path = put("photo\xff.jpg", jpeg);
    const ExtractionResult result = capture(path, QStringLiteral("jpg"), ItemKind::image, jpeg.size());

    EXPECT_TRUE(result.hash && !result.hash->isEmpty());
    EXPECT_EQ(result.groups.value(QStringLiteral("Image")).value(QStringLiteral("Dimensions")), QStringLiteral("64 x 48"));
    EXPECT_EQ(result.groups.value(QStringLiteral("Image")).value(QStringLiteral("Color Model")), QStringLiteral("RGB"));
    EXPECT_TRUE(result.groups.value(QStringLiteral("File")).contains(QStringLiteral("Permissions")));
    // ASSERT rather than EXPECT, as the next line dereferences the thumbnail.
    ASSERT_TRUE(result.thumbnail);
    EXPECT_FALSE(result.thumbnail->isEmpty());
    EXPECT_TRUE(result.derived.dhash && result.derived.phash);
}

TEST_F(UndecodableNameTest, DocumentsGiveTheirText)
{
    // In these names the escaped byte is followed by a dot or a space. A hex escape takes in all
    // hex digits after it, so a name such as "\xfeed" would not mean one byte and two letters.
    const struct {
        QByteArray name;
        QString ext;
        ItemKind kind;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"note\xfe.txt", "txt", ItemKind::text, "Quarterly figures\n", "Quarterly figures"},
        {"caf\xe9 menu.docx", "docx", ItemKind::document,
         qm::test::TestZip().add("word/document.xml", "<w:document><w:p><w:t>Harbour</w:t></w:p></w:document>").bytes(),
         "Harbour"},
        {"report\xfd.pdf", "pdf", ItemKind::pdf, qm::test::makeTextPdf({{QStringLiteral("Tidal survey")}}),
         "Tidal survey"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = put(c.name, c.bytes);
        const ExtractionResult result = capture(path, c.ext, c.kind, c.bytes.size());
        EXPECT_TRUE(result.hash && !result.hash->isEmpty());
        // Ends the whole test, so the cases after a failing one are not run; the trace above names
        // the one that failed.
        ASSERT_TRUE(result.contentText);
        EXPECT_TRUE(result.contentText->contains(c.text)) << result.contentText->toStdString();
        // Page count and thumbnail are checked for the PDF case alone.
        if (c.kind == ItemKind::pdf) {
            EXPECT_EQ(result.groups.value(QStringLiteral("PDF")).value(QStringLiteral("Pages")), QStringLiteral("1"));
            EXPECT_TRUE(result.thumbnail);
        }
    }
}

TEST_F(UndecodableNameTest, AudioIsMeasured)
{
    const QByteArray wav = wavBytes();
    const QString path = put("tone\xfc.wav", wav);
    const ExtractionResult result = capture(path, QStringLiteral("wav"), ItemKind::audio, wav.size());
    // The check is that a duration was read at all; its value is not compared.
    EXPECT_TRUE(result.hash);
    EXPECT_TRUE(result.groups.value(QStringLiteral("Audio")).contains(QStringLiteral("Duration")));
}

TEST_F(UndecodableNameTest, LinkTargetKeepsItsBytes)
{
    // The link's own name is plain, so it needs no entry in `written`; the invalid byte is in its
    // target alone.
    const QByteArray link = QFile::encodeName(dir.path()) + "/link";
    // No file of the target's name is created: the link dangles, and its target can still be read
    // as bytes.
    ASSERT_EQ(::symlink("target\xfa.txt", link.constData()), 0);
    const ExtractionResult result = MetadataExtractor::extract(FileNames::fromNative(link), QString(), ItemKind::other,
                                                               0, options, true, false);
    const QString target = result.groups.value(QStringLiteral("File")).value(QStringLiteral("Symlink Target"));
    // Compares bytes and not texts: the escaped target must turn back into exactly what symlink()
    // was given.
    EXPECT_EQ(FileNames::toNative(target), QByteArray("target\xfa.txt"));
}

TEST_F(UndecodableNameTest, ArchiveIsListed)
{
    if (!ProcessRunner::isExecutableFile(QStringLiteral("/usr/bin/unzip")))
        GTEST_SKIP() << "unzip is not installed";
    const QString path = put("bundle\xfb.zip", qm::test::TestZip().add("inside.txt", "hello\n").bytes());
    const QList<ArchiveEntry> entries = ArchiveLister::list(path, 100);
    // Stops here on an empty list, before first() would be called on it.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().path, QStringLiteral("inside.txt"));
}

// File capture with the real readers plugged in: a document gives its text,
// a screenshot its recognised words and a photo with a position its place.
#include "CaptureFixtures.h"
#include "CaptureReaders.h"
#include "MetadataExtractor.h"
#include "PlaceNamer.h"
#include "ProcessRunner.h"
#include "ScanOptions.h"
#include "TempDir.h"
#include "TestZip.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>

using namespace qm;

namespace {

// The installed readers are shared by the whole process. SetUp therefore keeps the current set
// before installing the standard one, and TearDown puts it back, so that tests which run later
// find what was there before.
class StandardReadersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = CaptureReaders::installed();
        CaptureReaders::install(CaptureReaders::standard());
    }
    void TearDown() override { CaptureReaders::install(previous_); }

    // The suffix and size are taken from the path, so the file must be fully written before this
    // is called. The suffix is lower-cased here, as extract receives it separately from the path.
    ExtractionResult capture(const QString& path, ItemKind kind, const ScanOptions& options)
    {
        const QFileInfo info(path);
        return MetadataExtractor::extract(path, info.suffix().toLower(), kind, info.size(), options, false, false);
    }

    qm::test::TempDir dir;

private:
    CaptureReaders previous_;
};

} // namespace

TEST_F(StandardReadersTest, DocumentScreenshotAndPhoto)
{
    ScanOptions options;
    options.indexContent = true;

    const QString docx = dir.file(QStringLiteral("report.docx"));
    // A single document.xml is all this docx archive holds. Its two paragraphs are expected as one
    // line, joined by a space.
    ASSERT_TRUE(qm::test::TestZip()
                    .add("word/document.xml", "<w:document><w:p><w:t>Quarterly</w:t></w:p><w:p><w:t>figures</w:t></w:p></w:document>")
                    .write(docx));
    const ExtractionResult document = capture(docx, ItemKind::document, options);
    EXPECT_EQ(document.contentText, QStringLiteral("Quarterly figures"));
    EXPECT_EQ(document.contentState, ContentState::fullText);

    // A screenshot (by its name) with two lines of text drawn by ffmpeg.
    const QString shot = dir.file(QStringLiteral("Screenshot 2024-05-01 at 10.00.00.png"));
    const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // Without ffmpeg or the font just this block is left out; the photo part below still runs.
    if (qm::test::ffmpegProgram() && QFileInfo::exists(font)) {
        // Draws 40-pixel black text on a plain white 800 by 160 picture, and one frame makes it a
        // still image. Large, clean lettering keeps the recognised words predictable.
        ASSERT_TRUE(qm::test::runFfmpeg(
            {"-f", "lavfi", "-i", "color=c=white:s=800x160", "-vf",
             QStringLiteral("drawtext=fontfile=%1:text='Invoice number 4711':fontsize=40:fontcolor=black:x=20:y=50").arg(font),
             "-frames:v", "1", shot}));
        const ExtractionResult screenshot = capture(shot, ItemKind::image, options);
        ASSERT_TRUE(screenshot.derived.ocr);
        EXPECT_TRUE(screenshot.derived.ocr->contains(QStringLiteral("Invoice number 4711")))
            << screenshot.derived.ocr->toStdString();
        // Besides the text itself, the result must record that images were searched for text.
        EXPECT_TRUE(screenshot.captured.contains(CaptureSignal(CaptureSignal::textInImages)));
    }

    // A photo taken in Oslo, named with the bundled gazetteer.
    const auto places = PlaceNamer::bundledDataPath();
    if (!places)
        GTEST_SKIP() << "no Places.tsv was built (run ./dev setup)";
    // Has to come before the capture below, which looks the position up while it extracts.
    PlaceNamer::setDataPath(places);
    const QString photo = dir.file(QStringLiteral("oslo.jpg"));
    QImage pixels(64, 48, QImage::Format_RGB32);
    pixels.fill(Qt::darkCyan);
    ASSERT_TRUE(qm::test::saveImage(pixels, photo));
    // Exif keeps degrees, minutes and seconds as fractions: 59 + 54/60 + 50.04/3600 is about
    // 59.9139 north, and 10 + 45/60 + 7.92/3600 about 10.7522 east, which lies in Oslo.
    ASSERT_TRUE(qm::test::writeMetadata(photo, {{"Exif.GPSInfo.GPSLatitudeRef", "N"},
                                                {"Exif.GPSInfo.GPSLatitude", "59/1 54/1 5004/100"},
                                                {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                                                {"Exif.GPSInfo.GPSLongitude", "10/1 45/1 792/100"}}));
    const ExtractionResult image = capture(photo, ItemKind::image, options);
    ASSERT_TRUE(image.derived.place);
    // Only the start and the end of the name are fixed, so a region between city and country may
    // vary with the gazetteer.
    EXPECT_TRUE(image.derived.place->startsWith(QStringLiteral("Oslo"))) << image.derived.place->toStdString();
    EXPECT_TRUE(image.derived.place->endsWith(QStringLiteral(", Norway"))) << image.derived.place->toStdString();
    // The place is stored twice, as a derived value and in the Image group, and both must agree.
    EXPECT_EQ(image.groups.value(QStringLiteral("Image")).value(QStringLiteral("Place")), *image.derived.place);
}

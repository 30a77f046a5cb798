// The capture dispatch: which readers run for which kind and wanted signals,
// which signals come back, and the content states, against stub readers.
#include "CaptureFixtures.h"
#include "MetadataExtractor.h"
#include "StubReaders.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace qm;

namespace {

// Raw bit values, so that table rows can combine signals with | and compare the sum with rawValue.
// Where a test passes 2047 it sets the eleven lowest bits, which asks for more than the file can
// give, and the captured set shows what was eligible.
constexpr int64_t H = CaptureSignal::hash, M = CaptureSignal::metadata, T = CaptureSignal::thumbnail,
                  S = CaptureSignal::textSnippet, F = CaptureSignal::fullText, L = CaptureSignal::imageLabels,
                  O = CaptureSignal::textInImages, P = CaptureSignal::similarPhotos, N = CaptureSignal::placeNames,
                  A = CaptureSignal::audioTranscripts;

// Red grows with x and green with y, while blue stays at 128. Brightness therefore rises from left
// to right, on which the difference hash test relies. Integer division keeps each channel below
// 255: at width 120 the last column has 119 * 255 / 120 = 252.
QImage gradientImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    return image;
}

// Gives each test a directory with one file or folder per kind. Many of the files are deliberately
// not what their name says, because the tests are about which readers run and what is reported,
// also when reading fails.
class FileCaptureTest : public ::testing::Test {
protected:
    // A failed ASSERT in here ends the setup, and GoogleTest then does not run the test body, so
    // no test works on half-made files.
    void SetUp() override
    {
        // Runs before every test and so many times in one process; the call has to stand being
        // repeated.
        MetadataExtractor::initialize();
        test::writeFile(dir.file("notes.txt"), "hello world");
        test::writeFile(dir.file("empty.txt"), "");
        test::writeFile(dir.file("broken.jpg"), "this is not an image");
        test::writeFile(dir.file("clip.mp4"), "not a movie either");
        test::writeFile(dir.file("song.mp3"), "not a song");
        test::writeFile(dir.file("report.docx"), "PK not really");
        ASSERT_TRUE(test::saveImage(gradientImage(120, 90), dir.file("photo.jpg")));
        // Degrees, minutes and seconds as fractions: 48 + 51/60 = 48.85 north and 2 + 17/60 =
        // 2.28333 east. The fields go into a file that must already exist, hence after saving the
        // image.
        ASSERT_TRUE(test::writeMetadata(dir.file("photo.jpg"), {{"Exif.Image.Make", "ACME"},
                                                                {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                                                                {"Exif.GPSInfo.GPSLatitude", "48/1 51/1 0/1"},
                                                                {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                                                                {"Exif.GPSInfo.GPSLongitude", "2/1 17/1 0/1"}}));
        // The same picture without any metadata, for the case of a photo that has no position.
        ASSERT_TRUE(test::saveImage(gradientImage(120, 90), dir.file("plain.png")));
        test::PdfSpec pdf;
        pdf.pages = 2;
        pdf.title = QStringLiteral("Report");
        test::writeFile(dir.file("doc.pdf"), test::makePdf(pdf));
        QDir(dir.path()).mkpath(QStringLiteral("Folder"));
        // The three packages hold the same Info.plist, so differences in the results come from the
        // extension, the kind and the package flag and not from the contents.
        for (const char* name : {"Tool.app", "Tool2.APP", "Thing.bundle"}) {
            QDir(dir.path()).mkpath(QString::fromLatin1(name) + QStringLiteral("/Contents"));
            test::writeFile(dir.file(QString::fromLatin1(name) + QStringLiteral("/Contents/Info.plist")),
                      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                      "<key>CFBundleIdentifier</key><string>com.example.tool</string></dict></plist>");
        }
    }

    // Runs one capture on a file of the fixture. `only` holds raw signal bits; without it no
    // wanted set is passed and the one from the options applies. The file is always announced as
    // not being a symbolic link, so the link test calls the extractor directly.
    ExtractionResult capture(const QString& name, const QString& ext, ItemKind kind, std::optional<int64_t> only,
                             const ScanOptions& options = {}, bool isPackage = false)
    {
        const QString path = dir.file(name);
        // Folders and packages are given size 0, whatever the file system reports for the
        // directory. For files the true size matters: an empty one loses all signals but metadata.
        const int64_t size = QFileInfo(path).isDir() ? 0 : QFileInfo(path).size();
        std::optional<CaptureSignal> wanted;
        if (only)
            wanted = CaptureSignal(*only);
        return MetadataExtractor::extract(path, ext, kind, size, options, false, isPackage, wanted);
    }

    test::TempDir dir;
};

// One row of the matrix: the file and what the caller says about it, the signals asked for, and
// the outcome. The kind and package flag are the caller's word, not found out from the file.
struct MatrixCase {
    const char* label;
    const char* file;
    const char* ext;
    ItemKind kind;
    bool isPackage;
    // Signals asked for, as raw bits; may include ones the kind is not eligible for.
    int64_t only;
    bool ocrAllImages;
    // Signals that must come back, compared exactly, so an extra one fails the row as much as a
    // missing one.
    int64_t expected;
    // 0: document text was not read; 1: full text; 2: read, but nothing found; 3: snippet only.
    // The matrix uses 0, 1 and 3, and ReaderWithoutTextGivesStateTwo covers 2.
    int64_t contentState;
    // Names in the order keys() returns them, so "Application" stands before "File".
    QStringList groups;
};

TEST_F(FileCaptureTest, KindTimesWantedSignalsMatrix)
{
    test::StubAnswers answers;
    answers.documentText = QStringLiteral("Body text");
    answers.place = QStringLiteral("Paris, Île-de-France, FR");
    answers.transcript = QList<TranscriptSegment>{{0.5, 1.5, QStringLiteral("hello there")}};
    // Must stay alive for the whole loop, since the rows get their document text, place and
    // transcript from it.
    test::ScopedStubReaders stubs(answers);

    // A captured signal means that the question was settled, not that a value was found: the
    // undecodable image still reports O without any recognised text. P is different for images, as
    // hashes need the decoded picture, so that row loses it. The packages show that metadata is
    // the one signal they can give: asked for H | T, the application returns nothing at all.
    const MatrixCase cases[] = {
        {"text, fingerprint, metadata and full text", "notes.txt", "txt", ItemKind::text, false, H | M | S | F, false, H | M | S | F, 1, {"File"}},
        {"text, snippet only", "notes.txt", "txt", ItemKind::text, false, S, false, S, 3, {}},
        {"empty text file: only metadata is eligible", "empty.txt", "txt", ItemKind::text, false, 2047, false, M, 0, {"File"}},
        {"document of a content extension", "report.docx", "docx", ItemKind::document, false, 2047, false, H | M | S | F, 1, {"File"}},
        {"photo with metadata, thumbnail and places", "photo.jpg", "jpg", ItemKind::image, false, M | T | N, false, M | T | N, 0, {"File", "Image"}},
        {"photo, places only: no groups", "photo.jpg", "jpg", ItemKind::image, false, N, false, N, 0, {}},
        {"photo, hashes: decode works", "photo.jpg", "jpg", ItemKind::image, false, P, false, P, 0, {}},
        {"photo, text in images not eligible", "photo.jpg", "jpg", ItemKind::image, false, O, false, 0, 0, {}},
        {"undecodable image, text and hashes", "broken.jpg", "jpg", ItemKind::image, false, O | P, true, O, 0, {}},
        {"unreadable video, metadata and thumbnail", "clip.mp4", "mp4", ItemKind::video, false, M | T, false, M | T, 0, {"File"}},
        {"video, similar-photo fingerprints with key frames off", "clip.mp4", "mp4", ItemKind::video, false, P, false, P, 0, {}},
        {"video, transcript only", "clip.mp4", "mp4", ItemKind::video, false, A, false, A, 0, {}},
        {"unreadable audio, metadata", "song.mp3", "mp3", ItemKind::audio, false, M | T | P, false, M, 0, {"File"}},
        {"pdf, thumbnail only: no PDF group", "doc.pdf", "pdf", ItemKind::pdf, false, T, false, T, 0, {}},
        {"pdf, metadata and thumbnail", "doc.pdf", "pdf", ItemKind::pdf, false, M | T, false, M | T, 0, {"File", "PDF"}},
        {"folder", "Folder", "", ItemKind::folder, false, 2047, false, M, 0, {"File"}},
        {"application package", "Tool.app", "app", ItemKind::application, true, 2047, false, M, 0, {"Application", "File"}},
        {"application package, upper-case extension", "Tool2.APP", "APP", ItemKind::application, true, 2047, false, M, 0, {"Application", "File"}},
        {"other package", "Thing.bundle", "bundle", ItemKind::other, true, 2047, false, M, 0, {"File"}},
        {"package without metadata wanted", "Tool.app", "app", ItemKind::application, true, H | T, false, 0, 0, {}},
    };
    for (const MatrixCase& c : cases) {
        // Adds the row's label to any failure below; without it a failing comparison would not
        // tell which row it belongs to.
        SCOPED_TRACE(c.label);
        ScanOptions options;
        options.ocrAllImages = c.ocrAllImages;
        const ExtractionResult r =
            capture(QString::fromLatin1(c.file), QString::fromLatin1(c.ext), c.kind, c.only, options, c.isPackage);
        EXPECT_EQ(r.captured.rawValue, c.expected);
        EXPECT_EQ(r.contentState, c.contentState);
        EXPECT_EQ(QStringList(r.groups.keys()), c.groups);
        // Text is present exactly in the two states that promise it, so a caller may rely on the
        // state alone.
        EXPECT_EQ(r.contentText.has_value(), c.contentState == 1 || c.contentState == 3);
        // The fingerprint and its signal must agree in both directions: no value without the bit
        // and no bit without the value.
        EXPECT_EQ(r.hash.has_value(), (c.expected & H) != 0);
        EXPECT_FALSE(r.groups.contains(QStringLiteral("Spotlight")));
    }
}

TEST_F(FileCaptureTest, SymbolicLinkRecordsOnlyItsTargetAndTheOptionsWantedSet)
{
    test::ScopedStubReaders stubs;
    // The target does not exist in the directory, so its name can be obtained from the link itself
    // and not by following it. "sub/notes.txt" has 13 characters, the size passed below, as lstat
    // reports it for a link.
    ASSERT_EQ(::symlink("sub/notes.txt", QFile::encodeName(dir.file("link")).constData()), 0);
    ScanOptions options;
    const ExtractionResult r = MetadataExtractor::extract(dir.file("link"), "", ItemKind::text, 13, options, true,
                                                          false, CaptureSignal(H));
    // The caller asked for the fingerprint alone, yet a link reports everything the options want.
    // The explicit set is not consulted for links.
    EXPECT_EQ(r.captured, CaptureSignal::wanted(options));
    // Pins the number behind the default options: 1024 + 256 + 64 + 32 + 8 + 4 + 2 + 1. A changed
    // default or a renumbered signal shows up here.
    EXPECT_EQ(r.captured.rawValue, 1391);
    ASSERT_EQ(QStringList(r.groups.keys()), QStringList{"File"});
    EXPECT_EQ(r.groups["File"], (QMap<QString, QString>{{"Symlink Target", "sub/notes.txt"}}));
    EXPECT_FALSE(r.hash);
    EXPECT_TRUE(r.tags.isEmpty());
    EXPECT_EQ(r.contentState, 0);
    // The kind says text, but the link flag wins and no document reader is asked.
    EXPECT_EQ(stubs.calls().documentText, 0);

    // The stored form escapes the slash of the target.
    EXPECT_EQ(AttributeGroupsJSON::encode(r.groups), QStringLiteral(R"({"File":{"Symlink Target":"sub\/notes.txt"}})"));

    // A target that cannot be read leaves the groups empty; the signals stay.
    const ExtractionResult unreadable = MetadataExtractor::extract(dir.file("notes.txt"), "txt", ItemKind::text, 11,
                                                                   options, true, false, std::nullopt);
    // notes.txt is an ordinary file announced as a link, so reading its target fails.
    EXPECT_TRUE(unreadable.groups.isEmpty());
    EXPECT_EQ(unreadable.captured.rawValue, 1391);
    // Empty groups are encoded as no value and not as an empty JSON object.
    EXPECT_EQ(AttributeGroupsJSON::encode(unreadable.groups), std::nullopt);
}

TEST_F(FileCaptureTest, DocumentTextEligibilityAndBudgets)
{
    test::StubAnswers answers;
    answers.documentText = QStringLiteral("Body");
    test::ScopedStubReaders stubs(answers);
    const QString path = dir.file("notes.txt");
    ScanOptions options;
    // Exactly the length of "hello world", the content of notes.txt.
    options.contentMaxFileBytes = 11;

    // The size in each row is what the caller passes; the file stays the same, so the limit is
    // checked against the argument. The last two rows show that the file's extension is lowered
    // before the lookup while the list is taken as it is: an entry "TXT" matches no file.
    struct Case {
        const char* label;
        QString ext;
        QStringList extensions;
        int64_t size;
        bool eligible;
    } cases[] = {
        {"size exactly the limit", "txt", {"txt"}, 11, true},
        {"one byte over the limit", "txt", {"txt"}, 12, false},
        {"upper-case extension, lower-case list", "TXT", {"txt"}, 11, true},
        {"lower-case extension, upper-case list", "txt", {"TXT"}, 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        options.contentExtensions = c.extensions;
        const ExtractionResult r =
            MetadataExtractor::extract(path, c.ext, ItemKind::text, c.size, options, false, false, CaptureSignal(S | F));
        // A file that is not eligible reports neither signal and state 0, which keeps it apart
        // from a file that was read without finding text (state 2).
        EXPECT_EQ(r.captured.rawValue, c.eligible ? S | F : 0);
        EXPECT_EQ(r.contentState, c.eligible ? 1 : 0);
    }

    // The snippet asks for at least 500 characters; full text uses the options as they are.
    options.contentExtensions = {"txt"};
    // The reader receives the larger of 500 and the option: 200 is raised to 500, 800 stays. The
    // stub records the budget it was given, so the check does not depend on the length of the
    // text.
    for (const auto& [snippetChars, expected] : {std::pair<int64_t, int64_t>{200, 500}, {800, 800}}) {
        options.snippetChars = snippetChars;
        const ExtractionResult r = MetadataExtractor::extract(path, "txt", ItemKind::text, 11, options, false, false, CaptureSignal(S));
        EXPECT_EQ(stubs.calls().lastMaxChars, expected);
        EXPECT_EQ(r.contentState, 3);
        EXPECT_EQ(r.contentText, QStringLiteral("Body"));
    }
    // Taken as a difference because the stub keeps counting across the captures above.
    const int callsBefore = stubs.calls().documentText;
    const ExtractionResult both = MetadataExtractor::extract(path, "txt", ItemKind::text, 11, options, false, false, CaptureSignal(S | F));
    EXPECT_EQ(stubs.calls().documentText, callsBefore + 1); // read once, never twice
    EXPECT_EQ(stubs.calls().lastMaxChars, options.contentMaxChars);
    // When both signals are wanted, the full text decides: the budget is the full one and the
    // state is 1, not 3.
    EXPECT_EQ(both.contentState, 1);
}

TEST_F(FileCaptureTest, ReaderWithoutTextGivesStateTwo)
{
    test::ScopedStubReaders stubs; // the document reader finds nothing
    // State 2 does not tell a snippet from full text; the captured signals do. They come back
    // although nothing was found.
    for (const int64_t only : {S, S | F}) {
        const ExtractionResult r = capture("notes.txt", "txt", ItemKind::text, only);
        EXPECT_EQ(r.contentState, 2);
        EXPECT_EQ(r.captured.rawValue, only);
        EXPECT_FALSE(r.contentText);
    }
}

TEST_F(FileCaptureTest, FingerprintIsPartialWhenTheOptionsSayNone)
{
    test::ScopedStubReaders stubs;
    ScanOptions options;
    // Asking for H explicitly overrides the mode "none": the caller gets the partial fingerprint
    // instead of nothing.
    options.hashMode = HashMode::none;
    const ExtractionResult r = capture("notes.txt", "txt", ItemKind::text, H, options);
    ASSERT_TRUE(r.hash);
    EXPECT_TRUE(r.hash->startsWith(QLatin1String("p256:")));
    options.hashMode = HashMode::full;
    // The prefix tells the two kinds of fingerprint apart, so a partial one can never equal a full
    // one.
    EXPECT_TRUE(capture("notes.txt", "txt", ItemKind::text, H, options).hash->startsWith(QLatin1String("sha256:")));
    // Without `only` the options' own wanted set applies: none wants no fingerprint.
    options.hashMode = HashMode::none;
    EXPECT_FALSE(capture("notes.txt", "txt", ItemKind::text, std::nullopt, options).captured.contains(CaptureSignal(H)));
}

TEST_F(FileCaptureTest, PhotoPositionPlaceAndLabels)
{
    // The place name is the stub's answer, while the coordinates are read from the photo itself.
    test::StubAnswers answers;
    answers.place = QStringLiteral("Paris, Île-de-France, FR");
    answers.labels = {"tower", "sky"};
    test::ScopedStubReaders stubs(answers);

    const ExtractionResult full = capture("photo.jpg", "jpg", ItemKind::image, M | N | L);
    // Stops the test before the dereferences below if either coordinate is missing.
    ASSERT_TRUE(full.derived.lat && full.derived.lon);
    EXPECT_NEAR(*full.derived.lat, 48.85, 1e-9);
    // The expected value is 2 + 17/60 rounded to nine decimals, hence the wider tolerance than for
    // the latitude, which 48.85 states exactly.
    EXPECT_NEAR(*full.derived.lon, 2.283333333, 1e-6);
    EXPECT_EQ(full.derived.place, answers.place);
    EXPECT_EQ(full.groups["Image"]["Place"], *answers.place);
    // The group holds text with five decimals; the full precision stays in the derived numbers.
    EXPECT_EQ(full.groups["Image"]["GPS"], QStringLiteral("48.85000, 2.28333"));
    EXPECT_EQ(full.derived.labels, QStringLiteral("tower, sky"));
    EXPECT_EQ(full.groups["Vision"]["Labels"], QStringLiteral("tower, sky"));

    // Without M no group is built, but the derived fields are still filled: finding a place needs
    // the position, so the coordinates come along.
    const ExtractionResult placeOnly = capture("photo.jpg", "jpg", ItemKind::image, N);
    EXPECT_TRUE(placeOnly.groups.isEmpty());
    EXPECT_EQ(placeOnly.derived.place, answers.place);
    EXPECT_TRUE(placeOnly.derived.lat.has_value());
    EXPECT_FALSE(placeOnly.derived.labels); // labels were not captured, so not read
    // Still the one call made by the first capture.
    EXPECT_EQ(stubs.calls().labels, 1);

    // A photo without a position counts as done for place names, although it gives neither
    // coordinates nor a place.
    const ExtractionResult noPosition = capture("plain.png", "png", ItemKind::image, N);
    EXPECT_EQ(noPosition.captured.rawValue, N);
    EXPECT_FALSE(noPosition.derived.lat);
    EXPECT_FALSE(noPosition.derived.place);
}

TEST_F(FileCaptureTest, LabelerWithoutAnswerLeavesNoVisionGroup)
{
    test::ScopedStubReaders stubs;
    const ExtractionResult r = capture("photo.jpg", "jpg", ItemKind::image, M | L);
    // The signal says the labeller was asked. Its lack of an answer leaves both the derived field
    // and the group out, not an empty text in either.
    EXPECT_TRUE(r.captured.contains(CaptureSignal(L)));
    EXPECT_FALSE(r.derived.labels);
    EXPECT_FALSE(r.groups.contains(QStringLiteral("Vision")));
}

TEST_F(FileCaptureTest, HashesOfAPhoto)
{
    test::ScopedStubReaders stubs;
    const ExtractionResult r = capture("photo.jpg", "jpg", ItemKind::image, P);
    EXPECT_TRUE(r.derived.dhash);
    EXPECT_TRUE(r.derived.phash);
    // The gradient rises left to right in every row.
    EXPECT_EQ(r.derived.dhash, ~uint64_t(0));
}

TEST_F(FileCaptureTest, TextInImagesDecodeSizeAndRecognitionMode)
{
    test::StubAnswers answers;
    answers.ocr = QStringLiteral("recognised words");
    test::ScopedStubReaders stubs(answers);
    // Two identical pictures under different names: what separates the screenshot from the photo
    // in this test is the name.
    ASSERT_TRUE(test::saveImage(gradientImage(3000, 300), dir.file("Screenshot wide.png")));
    ASSERT_TRUE(test::saveImage(gradientImage(3000, 300), dir.file("wide.png")));

    ScanOptions options; // text in screenshots on, in all images off
    ExtractionResult r = MetadataExtractor::extract(dir.file("Screenshot wide.png"), "png", ItemKind::image, 1, options,
                                                    false, false, CaptureSignal(O));
    EXPECT_EQ(r.captured.rawValue, O);
    EXPECT_EQ(r.derived.ocr, answers.ocr);
    // The longer side is brought down to 2000 pixels and the shape kept: 3000 x 300 becomes 2000 x
    // 200. Screenshots use the fast recognition mode.
    EXPECT_EQ(stubs.calls().ocrImageSize, QSize(2000, 200));
    EXPECT_FALSE(stubs.calls().ocrAccurate);
    EXPECT_TRUE(r.groups.isEmpty()); // recognised text goes into no group

    r = MetadataExtractor::extract(dir.file("wide.png"), "png", ItemKind::image, 1, options, false, false, CaptureSignal(O));
    EXPECT_EQ(r.captured.rawValue, 0); // a photo is not eligible

    options.ocrAllImages = true;
    r = MetadataExtractor::extract(dir.file("wide.png"), "png", ItemKind::image, 1, options, false, false, CaptureSignal(O));
    EXPECT_EQ(r.captured.rawValue, O);
    // With text wanted from all images the picture is decoded larger, at 2600 pixels on the longer
    // side, and the accurate mode is used.
    EXPECT_EQ(stubs.calls().ocrImageSize, QSize(2600, 260));
    EXPECT_TRUE(stubs.calls().ocrAccurate);

    // A caller that knows the answer is believed without asking.
    const int tests = stubs.calls().screenshotTests;
    options.ocrAllImages = false;
    // The last argument states that the image is a screenshot. It makes wide.png eligible, which
    // was refused above with the same options, and the counter shows that the extractor did not
    // test for itself.
    r = MetadataExtractor::extract(dir.file("wide.png"), "png", ItemKind::image, 1, options, false, false, CaptureSignal(O), true);
    EXPECT_EQ(r.captured.rawValue, O);
    EXPECT_EQ(stubs.calls().screenshotTests, tests);
}

TEST_F(FileCaptureTest, ImagesUnder64PixelsOnTheShorterSideGetNoLabelsAndNoRecognisedText)
{
    // Icons: classifying or reading them costs more than a photo's worth of
    // work and yields nonsense, so both are skipped; the signals still count
    // as captured so that no later scan asks again. Thumbnail, hashes and
    // the image group stay.
    test::StubAnswers answers;
    answers.labels = {"tv"};
    answers.ocr = QStringLiteral("some text");
    test::ScopedStubReaders stubs(answers);
    // Rows with 63 and 64 pixels mark the limit on either side. Each is tried as width and as
    // height, because the shorter side decides: 63 x 400 is passed over although it is long.
    const struct {
        int width;
        int height;
        bool analysed;
    } cases[] = {
        {16, 16, false}, {63, 400, false}, {400, 63, false}, {1, 1, false},
        {64, 64, true},  {64, 400, true},  {400, 64, true},  {120, 90, true},
    };
    ScanOptions options;
    options.ocrAllImages = true;
    for (const auto& c : cases) {
        // The size is part of the name, so the rows do not overwrite each other and the name
        // identifies the row in a failure. The 16 x 16 file is used once more after the loop.
        const QString name = QStringLiteral("icon-%1x%2.png").arg(c.width).arg(c.height);
        ASSERT_TRUE(test::saveImage(gradientImage(c.width, c.height), dir.file(name)));
        // One set of stubs serves all rows and its counters keep rising, so each row looks at the
        // increase.
        const int labelsBefore = stubs.calls().labels;
        const int ocrBefore = stubs.calls().ocr;
        const ExtractionResult r = capture(name, "png", ItemKind::image, M | T | L | O | P, options);
        const std::string row = name.toStdString();
        // Equal for icons and larger images: skipping the analysis must not remove a signal.
        EXPECT_EQ(r.captured.rawValue, M | T | L | O | P) << row;
        EXPECT_EQ(stubs.calls().labels - labelsBefore, c.analysed ? 1 : 0) << row;
        EXPECT_EQ(stubs.calls().ocr - ocrBefore, c.analysed ? 1 : 0) << row;
        EXPECT_EQ(r.derived.labels.has_value(), c.analysed) << row;
        EXPECT_EQ(r.derived.ocr.has_value(), c.analysed) << row;
        EXPECT_EQ(r.groups.contains(QStringLiteral("Vision")), c.analysed) << row;
        EXPECT_TRUE(r.thumbnail) << row;
        EXPECT_TRUE(r.derived.dhash) << row;
        // The true size of the image, also for icons that were not analysed.
        EXPECT_EQ(r.groups["Image"]["Dimensions"], QStringLiteral("%1 x %2").arg(c.width).arg(c.height)) << row;
    }
    // Asked for labels alone, as an enrichment pass does, an icon is still
    // passed over.
    const int labelsBefore = stubs.calls().labels;
    const ExtractionResult alone = capture("icon-16x16.png", "png", ItemKind::image, L, options);
    EXPECT_EQ(alone.captured.rawValue, L);
    EXPECT_EQ(stubs.calls().labels, labelsBefore);
}

TEST_F(FileCaptureTest, TranscriptSignalOnlyWhenTheTranscriberAnswers)
{
    {
        test::StubAnswers answers;
        // An empty list is an answer: the file was transcribed and nothing was said. That differs
        // from no value, which the second block uses. The two blocks give each set of stubs its
        // own lifetime.
        answers.transcript = QList<TranscriptSegment>{};
        test::ScopedStubReaders stubs(answers);
        const ExtractionResult r = capture("song.mp3", "mp3", ItemKind::audio, A);
        EXPECT_EQ(r.captured.rawValue, A); // an empty transcript still counts
        EXPECT_TRUE(r.derived.transcript.isEmpty());
        EXPECT_EQ(stubs.calls().transcriptions, 1);
        EXPECT_FALSE(stubs.calls().transcriptionHint); // no duration from an unreadable file
    }
    {
        test::ScopedStubReaders stubs; // not transcribed
        const ExtractionResult r = capture("clip.mp4", "mp4", ItemKind::video, A | M);
        // Without an answer the transcript signal is left out, unlike labels or places, which
        // count as captured even without a result. Metadata wanted in the same call is not
        // affected.
        EXPECT_EQ(r.captured.rawValue, M);
    }
}

TEST_F(FileCaptureTest, NothingOutsideTheCapturedSetIsRead)
{
    test::StubAnswers answers;
    answers.documentText = QStringLiteral("Body");
    test::ScopedStubReaders stubs(answers);
    ScanOptions options;
    options.ocrAllImages = true;
    // The photo has a position and the options allow text from all images, so other readers would
    // have work to do; the wanted set alone holds them back.
    const ExtractionResult r = capture("photo.jpg", "jpg", ItemKind::image, H, options);
    EXPECT_EQ(r.captured.rawValue, H);
    EXPECT_TRUE(r.groups.isEmpty());
    EXPECT_FALSE(r.thumbnail);
    EXPECT_FALSE(r.derived.lat);
    const test::StubCalls& calls = stubs.calls();
    // Counters cannot be negative, so a sum of zero proves that none of the five was called.
    EXPECT_EQ(calls.documentText + calls.labels + calls.places + calls.ocr + calls.transcriptions, 0);
}

// A pipe with an image, PDF or video name is never opened by the content
// readers, so it cannot hold up the capture.
TEST_F(FileCaptureTest, PipesGetOnlyTheirAttributes)
{
    test::ScopedStubReaders stubs;
    const struct {
        const char* name;
        ItemKind kind;
    } cases[] = {{"pipe.jpg", ItemKind::image}, {"pipe.pdf", ItemKind::pdf}, {"pipe.mp4", ItemKind::video}, {"pipe.txt", ItemKind::text}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(c.name);
        // Opening a pipe for reading waits until somebody writes to it, and nobody does here. A
        // reader that opened it would make this test hang instead of fail.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // The size of 10 is made up: with 0 the text row would be passed over as an empty file and
        // would prove nothing about pipes.
        const ExtractionResult r = MetadataExtractor::extract(path, QFileInfo(path).suffix(), c.kind, 10, ScanOptions{},
                                                              false, false, CaptureSignal(2047));
        // All signals were asked for, and even the fingerprint is left out, since computing it
        // would mean reading the pipe.
        EXPECT_EQ(r.captured.rawValue, M);
        EXPECT_EQ(QStringList(r.groups.keys()), QStringList{"File"});
    }
}

TEST_F(FileCaptureTest, FinderTagsFromTheAttributeOfTheOtherPlatform)
{
    test::ScopedStubReaders stubs;
    // A tag is stored as its name, optionally followed by a line break and a number. "Red\n6" must
    // come back as "Red", while "Work" has no number to remove.
    if (!test::setAttribute(dir.file("notes.txt"), "user.com.apple.metadata:_kMDItemUserTags",
                            test::binaryPlist(QStringList{"Red\n6", "Work"})))
        GTEST_SKIP() << "the file system keeps no user attributes";
    const ExtractionResult r = capture("notes.txt", "txt", ItemKind::text, M);
    EXPECT_EQ(r.tags, (QStringList{"Red", "Work"}));
    // The same tags as one text for display, in stored order.
    EXPECT_EQ(r.groups["Finder"]["Tags"], QStringLiteral("Red, Work"));
}

} // namespace

// The "Image" group from camera metadata written by exiv2 into JPEGs made
// here, the photo's position, and upright thumbnails.
#include "CaptureFixtures.h"
#include "MetadataExtractor.h"
#include "TempDir.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

using namespace qm;

namespace {

// Builds small pictures with known pixels and tags, runs MetadataExtractor::imageInfo on them and
// compares the texts, coordinates and thumbnails it returns. Tests that need tags save the picture
// first and write the tags into the saved file, then the extractor fills an ExtractionResult:
// texts under "Image", coordinates in derived, and JPEG bytes in thumbnail when asked for.
// GoogleTest makes a new fixture for each test, so file names have to differ only within one test.
// Tests that change the time zone or the locale change it for the whole process, so they put it
// back before they check anything.
class ImagePropertiesTest : public ::testing::Test {
protected:
    void SetUp() override { MetadataExtractor::initialize(); }

    // A fresh 400 x 300 JPEG with the given metadata; its stored top-left
    // quarter is red and the rest blue.
    QString photo(const QString& name, const QList<QPair<QString, QString>>& fields)
    {
        // The red part is 200 x 150 pixels in one corner, so a turned picture can be told from an
        // unturned one by looking at two pixels.
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(qRgb(0, 0, 255));
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                image.setPixel(x, y, qRgb(255, 0, 0));
        const QString path = dir.file(name);
        EXPECT_TRUE(test::saveImage(image, path));
        // An empty list leaves the file exactly as the image writer made it, with no attempt to
        // add tags.
        if (!fields.isEmpty()) {
            EXPECT_TRUE(test::writeMetadata(path, fields));
        }
        return path;
    }

    // Returns the group by value, and an empty map when the extractor made none. Callers keep it
    // const, so looking up a missing key gives an empty text and adds nothing; absence is tested
    // with contains().
    QMap<QString, QString> imageGroup(const QString& path)
    {
        ExtractionResult r;
        MetadataExtractor::imageInfo(path, false, r);
        return r.groups.value(QStringLiteral("Image"));
    }

    test::TempDir dir;
};

TEST_F(ImagePropertiesTest, CameraExposureDateAndDimensions)
{
    // The values are chosen to show a conversion: 28/10 becomes f/2.8, the first of the two ISO
    // numbers wins, and the date's colons turn into dashes. The keyword tag appears twice on
    // purpose, which a list of pairs can hold and a map could not; both must come out joined in
    // order.
    const QString path = photo("camera.jpg", {{"Exif.Image.Make", "ACME"},
                                              {"Exif.Image.Model", "ACME X100"},
                                              {"Exif.Image.Software", "Firmware 1.2"},
                                              {"Exif.Photo.DateTimeOriginal", "2021:05:03 14:22:01"},
                                              {"Exif.Photo.ExposureTime", "1/250"},
                                              {"Exif.Photo.FNumber", "28/10"},
                                              {"Exif.Photo.ISOSpeedRatings", "100 200"},
                                              {"Exif.Photo.FocalLength", "26/1"},
                                              {"Exif.Photo.LensModel", "ACME 26mm f/2.8"},
                                              {"Iptc.Application2.Caption", "At the pier"},
                                              {"Iptc.Application2.Keywords", "sea"},
                                              {"Iptc.Application2.Keywords", "boats"}});
    const auto group = imageGroup(path);
    // The model already begins with the make, so the make is not put in front a second time.
    EXPECT_EQ(group["Camera"], QStringLiteral("ACME X100"));
    EXPECT_EQ(group["Software"], QStringLiteral("Firmware 1.2"));
    EXPECT_EQ(group["Date Taken"], QStringLiteral("2021-05-03 14:22:01"));
    EXPECT_EQ(group["Exposure"], QStringLiteral("1/250 s"));
    EXPECT_EQ(group["Aperture"], QStringLiteral("f/2.8"));
    EXPECT_EQ(group["ISO"], QStringLiteral("100"));
    EXPECT_EQ(group["Focal Length"], QStringLiteral("26 mm"));
    EXPECT_EQ(group["Lens"], QStringLiteral("ACME 26mm f/2.8"));
    EXPECT_EQ(group["Dimensions"], QStringLiteral("400 x 300"));
    // 400 x 300 is 120,000 pixels, or 0.12 megapixels, shown with one decimal.
    EXPECT_EQ(group["Megapixels"], QStringLiteral("0.1"));
    EXPECT_EQ(group["Color Model"], QStringLiteral("RGB"));
    EXPECT_EQ(group["Bit Depth"], QStringLiteral("8"));
    EXPECT_EQ(group["Caption"], QStringLiteral("At the pier"));
    EXPECT_EQ(group["Keywords"], QStringLiteral("sea, boats"));
    EXPECT_FALSE(group.contains(QStringLiteral("GPS")));
}

TEST_F(ImagePropertiesTest, CameraNameFromMakeAndModel)
{
    // The make is left out only when the model starts with the whole of it. "ACME CORPORATION" is
    // no prefix of "ACME X100", so both are joined although they share a word. The last row shows
    // trailing blanks trimmed and a make standing alone.
    struct Case {
        QString make, model, camera;
    } cases[] = {
        {"ACME", "ACME X100", "ACME X100"},
        {"ACME CORPORATION", "ACME X100", "ACME CORPORATION ACME X100"},
        {"", "X100", "X100"},
        {"ACME  ", "", "ACME"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera.toStdString());
        QList<QPair<QString, QString>> fields;
        // An empty string in the table means that the tag is absent from the file, not that it is
        // present with an empty value.
        if (!c.make.isEmpty())
            fields.append({"Exif.Image.Make", c.make});
        if (!c.model.isEmpty())
            fields.append({"Exif.Image.Model", c.model});
        EXPECT_EQ(imageGroup(photo(QStringLiteral("cam%1.jpg").arg(n++), fields))["Camera"], c.camera);
    }
}

TEST_F(ImagePropertiesTest, ExposureTexts)
{
    // Short times are shown as one over the rounded reciprocal: 4/1000 is 0.004 s, giving 1/250,
    // and 3/10 gives 3.33, hence 1/3. The times of two seconds and more are shown in seconds with
    // one decimal. A zero time has no reciprocal and gives no entry; nullptr marks that row.
    const std::pair<const char*, const char*> cases[] = {
        {"4/1000", "1/250 s"}, {"3/10", "1/3 s"}, {"2/1", "2.0 s"}, {"5/2", "2.5 s"}, {"30/1", "30.0 s"}, {"0/1", nullptr},
    };
    int n = 0;
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(value);
        const auto group = imageGroup(photo(QStringLiteral("exp%1.jpg").arg(n++), {{"Exif.Photo.ExposureTime", value}}));
        if (text) {
            EXPECT_EQ(group["Exposure"], QString::fromLatin1(text));
        } else {
            EXPECT_FALSE(group.contains(QStringLiteral("Exposure")));
        }
    }
}

TEST_F(ImagePropertiesTest, GpsPositionSignsAndAltitude)
{
    // 33.85678 S, 151.2153 E as degrees, minutes and seconds.
    const QList<QPair<QString, QString>> south = {{"Exif.GPSInfo.GPSLatitudeRef", "S"},
                                                  {"Exif.GPSInfo.GPSLatitude", "33/1 51/1 24408/1000"},
                                                  {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                                                  {"Exif.GPSInfo.GPSLongitude", "151/1 12/1 5508/100"},
                                                  {"Exif.GPSInfo.GPSAltitude", "35/1"}};
    ExtractionResult r;
    MetadataExtractor::imageInfo(photo("sydney.jpg", south), false, r);
    EXPECT_EQ(r.groups["Image"]["GPS"], QStringLiteral("-33.85678, 151.21530"));
    EXPECT_EQ(r.groups["Image"]["Altitude"], QStringLiteral("35 m"));
    // Stops the test here if either coordinate is missing, because the next lines dereference
    // both. The tight tolerance checks the numbers themselves and not the five-decimal text.
    ASSERT_TRUE(r.derived.lat && r.derived.lon);
    EXPECT_NEAR(*r.derived.lat, -33.85678, 1e-9);
    EXPECT_NEAR(*r.derived.lon, 151.2153, 1e-9);

    // Only a capital S makes the latitude negative; with "s" the same fractions come out as north.
    auto lowerCase = south;
    lowerCase[0].second = "s";
    ExtractionResult north;
    MetadataExtractor::imageInfo(photo("lower.jpg", lowerCase), false, north);
    EXPECT_EQ(north.groups["Image"]["GPS"], QStringLiteral("33.85678, 151.21530"));

    // Latitude and altitude without a longitude. Half a position counts as none: neither text
    // appears, not even the altitude, and no latitude is derived.
    ExtractionResult half;
    MetadataExtractor::imageInfo(photo("half.jpg", {south[0], south[1], south[4]}), false, half);
    EXPECT_FALSE(half.groups["Image"].contains(QStringLiteral("GPS")));
    EXPECT_FALSE(half.groups["Image"].contains(QStringLiteral("Altitude")));
    EXPECT_FALSE(half.derived.lat);
}

TEST_F(ImagePropertiesTest, DateTakenThatDoesNotParseIsKept)
{
    EXPECT_EQ(imageGroup(photo("slashes.jpg", {{"Exif.Photo.DateTimeOriginal", "2021/05/03 14:22:01"}}))["Date Taken"],
              QStringLiteral("2021/05/03 14:22:01"));
    // The camera clock is local time, written back in local time.
    const QByteArray zone = qgetenv("TZ");
    // Berlin is two hours ahead of UTC in May, so mixing up local time and UTC on the way in or
    // out would shift the hour, for example to 16:22:01. tzset() makes the C library take up the
    // changed variable.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const QString taken = imageGroup(photo("berlin.jpg", {{"Exif.Photo.DateTimeOriginal", "2021:05:03 14:22:01"}}))["Date Taken"];
    qputenv("TZ", zone);
    tzset();
    EXPECT_EQ(taken, QStringLiteral("2021-05-03 14:22:01"));
}

TEST_F(ImagePropertiesTest, RotatedPhotoHasUprightThumbnailAndStoredDimensions)
{
    // The stored 400 x 300 picture stands upright as 300 x 400. Scaled by 0.4 so that the long
    // side is 160, it becomes 120 x 160, while the Dimensions text keeps the stored order.
    const QString path = photo("portrait.jpg", {{"Exif.Image.Orientation", "6"}});
    ExtractionResult r;
    MetadataExtractor::imageInfo(path, true, r);
    EXPECT_EQ(r.groups["Image"]["Dimensions"], QStringLiteral("400 x 300"));
    ASSERT_TRUE(r.thumbnail);
    const QImage thumb = QImage::fromData(*r.thumbnail, "JPEG");
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.size(), QSize(120, 160));
    // Orientation 6 turns the picture a quarter clockwise: the red corner
    // stored top-left is shown top-right.
    const QColor topRight = thumb.pixelColor(100, 20);
    // After the turn the red area covers x from 60 to 120 and y from 0 to 80 in the thumbnail.
    // Both sample points lie well away from its edge, and the limits are loose because JPEG does
    // not keep colours exactly.
    const QColor topLeft = thumb.pixelColor(20, 20);
    EXPECT_GT(topRight.red(), 200);
    EXPECT_LT(topRight.blue(), 60);
    EXPECT_GT(topLeft.blue(), 200);
}

TEST_F(ImagePropertiesTest, ImageWithoutMetadataAndFilesThatCannotBeRead)
{
    QImage gray(64, 32, QImage::Format_Grayscale8);
    gray.fill(128);
    ASSERT_TRUE(test::saveImage(gray, dir.file("gray.png")));
    ExtractionResult r;
    MetadataExtractor::imageInfo(dir.file("gray.png"), true, r);
    EXPECT_EQ(r.groups["Image"]["Dimensions"], QStringLiteral("64 x 32"));
    EXPECT_EQ(r.groups["Image"]["Color Model"], QStringLiteral("Gray"));
    EXPECT_EQ(r.groups["Image"]["Bit Depth"], QStringLiteral("8"));
    EXPECT_FALSE(r.derived.lat);
    ASSERT_TRUE(r.thumbnail);
    EXPECT_EQ(QImage::fromData(*r.thumbnail).size(), QSize(64, 32)); // small images are not enlarged

    QFile junk(dir.file("junk.jpg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("no picture here");
    // Closing writes out the buffered bytes before the extractor opens the file by its path.
    junk.close();
    ExtractionResult untouched;
    // A marker value: a file that cannot be decoded must leave the caller's result as it was,
    // neither clearing the thumbnail nor adding an empty group.
    untouched.thumbnail = QByteArray("previous");
    MetadataExtractor::imageInfo(dir.file("junk.jpg"), true, untouched);
    EXPECT_TRUE(untouched.groups.isEmpty());
    EXPECT_EQ(untouched.thumbnail, QByteArray("previous"));
}

TEST_F(ImagePropertiesTest, ColourProfileNameAndResolution)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    // 11811 x 0.0254 is 299.9994, which is why the text read from the PNG says 299 and not 300.
    image.setDotsPerMeterX(11811); // 300 dpi
    image.setDotsPerMeterY(11811);
    ASSERT_TRUE(test::saveImage(image, dir.file("profiled.png")));
    const auto group = imageGroup(dir.file("profiled.png"));
    // Looks only for the name inside the text, in any case, so a longer profile description passes
    // too.
    EXPECT_TRUE(group.value("Color Profile").contains(QLatin1String("sRGB"), Qt::CaseInsensitive)) << group.value("Color Profile").toStdString();
    EXPECT_EQ(group["Resolution"], QStringLiteral("299 dpi")); // 11811 per metre, cut toward zero

    // A JPEG's JFIF density, and the camera's own resolution over it.
    ASSERT_TRUE(test::saveImage(image, dir.file("dense.jpg")));
    EXPECT_EQ(imageGroup(dir.file("dense.jpg"))["Resolution"], QStringLiteral("300 dpi"));
    // Unit 2 means inches in Exif. The tags go into the same file, which had just given 300 dpi,
    // so reading 72 shows which source wins.
    ASSERT_TRUE(test::writeMetadata(dir.file("dense.jpg"), {{"Exif.Image.XResolution", "72/1"}, {"Exif.Image.ResolutionUnit", "2"}}));
    EXPECT_EQ(imageGroup(dir.file("dense.jpg"))["Resolution"], QStringLiteral("72 dpi"));
}

// A value exactly halfway between two texts rounds to the even last digit,
// as C's printf writes it: 0.25 megapixels read 0.2, a 4.5 mm lens 4 mm.
TEST_F(ImagePropertiesTest, HalfwayNumbersRoundToEven)
{
    // 500 x 500 is exactly 0.25 megapixels. Like 9/4, 9/2 and 69/2 below, it has an exact binary
    // value and so is a true tie; a decimal such as 2.35 would already lie slightly to one side.
    QImage image(500, 500, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const QString path = dir.file("halfway.jpg");
    ASSERT_TRUE(test::saveImage(image, path));
    // The position is here for the altitude's sake, since an altitude is reported only together
    // with a full position. 69/2 is 34.5 and rounds to the even 34.
    ASSERT_TRUE(test::writeMetadata(path, {{"Exif.Photo.FNumber", "9/4"},
                                           {"Exif.Photo.FocalLength", "9/2"},
                                           {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                                           {"Exif.GPSInfo.GPSLatitude", "48/1 51/1 0/1"},
                                           {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                                           {"Exif.GPSInfo.GPSLongitude", "2/1 17/1 0/1"},
                                           {"Exif.GPSInfo.GPSAltitude", "69/2"}}));
    const auto group = imageGroup(path);
    EXPECT_EQ(group["Megapixels"], QStringLiteral("0.2"));
    EXPECT_EQ(group["Aperture"], QStringLiteral("f/2.2"));
    EXPECT_EQ(group["Focal Length"], QStringLiteral("4 mm"));
    EXPECT_EQ(group["Altitude"], QStringLiteral("34 m"));
}

// Number texts keep their decimal point whatever the user's locale says.
TEST_F(ImagePropertiesTest, NumberTextsIgnoreTheUserLocale)
{
    const QString path = photo("locale.jpg", {{"Exif.Photo.ExposureTime", "2/1"},
                                              {"Exif.Photo.FNumber", "28/10"},
                                              {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                                              {"Exif.GPSInfo.GPSLatitude", "48/1 51/1 0/1"},
                                              {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                                              {"Exif.GPSInfo.GPSLongitude", "2/1 17/1 0/1"}});
    // Compiles a German locale into the temporary directory, so the test does not depend on which
    // locales the system has installed. If the tool cannot run or fails, the test goes on with
    // Qt's locale alone.
    QProcess localedef;
    const QString locales = dir.file("locales");
    QDir().mkpath(locales);
    localedef.start("localedef", {"-i", "de_DE", "-f", "UTF-8", locales + "/de_DE.UTF-8"});
    const bool made = localedef.waitForFinished(60000) && localedef.exitCode() == 0;
    const QByteArray previousPath = qgetenv("LOCPATH");
    // The C library looks for locales in this directory, so it must be set before setlocale() is
    // called.
    qputenv("LOCPATH", QFile::encodeName(locales));
    const bool german = made && std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // Both locales are switched because number formatting can go through either the C library or
    // Qt. German writes a decimal comma, so a text that followed the locale would read "2,0 s".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto group = imageGroup(path);
    std::setlocale(LC_ALL, "C.UTF-8");
    QLocale::setDefault(QLocale::c());
    qputenv("LOCPATH", previousPath);
    EXPECT_EQ(group["Exposure"], QStringLiteral("2.0 s"));
    EXPECT_EQ(group["Aperture"], QStringLiteral("f/2.8"));
    EXPECT_EQ(group["Megapixels"], QStringLiteral("0.1"));
    EXPECT_EQ(group["GPS"], QStringLiteral("48.85000, 2.28333"));
    // Skips only after the checks above have run, so a failure under Qt's German locale is still
    // reported.
    if (!german)
        GTEST_SKIP() << "no German C locale could be made; only Qt's default locale was German";
}

TEST_F(ImagePropertiesTest, HeifPhotoThroughLibheif)
{
    QImage image(128, 96, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 40));
    const QString path = dir.file("phone.heic");
    if (!test::writeHeic(image, path, {{"Exif.Image.Make", "ACME"}, {"Exif.Image.Model", "Phone 3"}}))
        GTEST_SKIP() << "no HEVC encoder to make a HEIC file with";
    ExtractionResult r;
    MetadataExtractor::imageInfo(path, true, r);
    EXPECT_EQ(r.groups["Image"]["Dimensions"], QStringLiteral("128 x 96"));
    // "Phone 3" does not start with the make, so the two are joined.
    EXPECT_EQ(r.groups["Image"]["Camera"], QStringLiteral("ACME Phone 3"));
    ASSERT_TRUE(r.thumbnail);
    const QImage thumb = QImage::fromData(*r.thumbnail, "JPEG");
    EXPECT_EQ(thumb.size(), QSize(128, 96));
    // The colour has been through two lossy encoders, HEVC and then JPEG, so the limit lies well
    // below the original red of 200.
    EXPECT_GT(thumb.pixelColor(64, 48).red(), 150);
}

TEST(JpegData, EncodesOpaqueAndTransparentImages)
{
    QImage transparent(10, 10, QImage::Format_ARGB32);
    // Transparent pixels hold black underneath, and JPEG has no alpha channel. Merely dropping the
    // alpha would give black, so a light result shows that the image was blended over white.
    transparent.fill(Qt::transparent);
    const auto bytes = MetadataExtractor::jpegData(transparent, 0.7);
    ASSERT_TRUE(bytes);
    const QImage decoded = QImage::fromData(*bytes, "JPEG");
    ASSERT_EQ(decoded.size(), QSize(10, 10));
    EXPECT_GT(decoded.pixelColor(5, 5).lightness(), 245); // transparent over white
    // An image without pixels gives no bytes at all.
    EXPECT_FALSE(MetadataExtractor::jpegData(QImage(), 0.7));
}

} // namespace

// Icons and cut-outs keep their transparent parts white in the thumbnail,
// as they are seen on a page, not black.
TEST(TransparentThumbnails, TransparentPartsAreWhite)
{
    // This test does not use the fixture, whose SetUp() would otherwise make this call.
    MetadataExtractor::initialize();
    test::TempDir dir;
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    for (int y = 24; y < 40; ++y)
        for (int x = 24; x < 40; ++x)
            icon.setPixel(x, y, qRgba(0, 0, 200, 255));
    ASSERT_TRUE(icon.save(dir.file("icon.png")));
    QFile svg(dir.file("icon.svg"));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    // Draws the same picture as the PNG, a 16 x 16 square of blue 200 in the middle, and paints no
    // background, so both files can share the checks below.
    svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
              "<rect x=\"24\" y=\"24\" width=\"16\" height=\"16\" fill=\"#0000c8\"/></svg>");
    svg.close();
    for (const char* name : {"icon.png", "icon.svg"}) {
        ExtractionResult r;
        MetadataExtractor::imageInfo(dir.file(name), true, r);
        ASSERT_TRUE(r.thumbnail) << name;
        const QImage thumb = QImage::fromData(*r.thumbnail, "JPEG");
        ASSERT_FALSE(thumb.isNull()) << name;
        EXPECT_GT(thumb.pixelColor(2, 2).lightness(), 245) << name;
        // The centre is taken from the thumbnail's own size, so this check does not depend on the
        // scale at which the picture was rendered.
        EXPECT_GT(thumb.pixelColor(thumb.width() / 2, thumb.height() / 2).blue(), 150) << name;
    }
}

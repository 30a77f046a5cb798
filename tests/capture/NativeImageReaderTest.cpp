// The image reader capture uses must answer exactly as a QImageReader over
// the file itself, whether it reads a small file from memory or a larger one
// from the file: same size, same decoder choice (by content or by the name's
// suffix), same pixels, same errors, for every format Qt reads here and for
// the files that trip decoders up.
#include "CaptureFixtures.h"
#include "ImageLoader.h"
#include "NativeFile.h"
#include "TempDir.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <random>

using namespace qm;

namespace {

// A 240 x 180 picture with distinct corners, so a turned, mirrored or
// wrongly scaled result differs from the right one.
QImage picture()
{
    QImage image(240, 180, QImage::Format_RGB32);
    image.fill(qRgb(20, 60, 200));
    QPainter painter(&image);
    painter.fillRect(0, 0, 120, 60, qRgb(230, 30, 30));
    painter.fillRect(180, 120, 60, 60, qRgb(40, 220, 60));
    painter.drawLine(0, 179, 239, 0);
    return image;
}

// Noise compresses badly: its PNG is far larger than what is read into memory.
QImage noise()
{
    QImage image(400, 400, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(int(random() % 256), int(random() % 256), int(random() % 256)));
    return image;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    return writer.write(image) ? bytes : QByteArray();
}

// A 1 x 1 GIF (Qt reads GIF but cannot write it).
const QByteArray kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00"
                      ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                      43);

const QByteArray kSvg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"90\" height=\"40\">"
                      "<rect x=\"5\" y=\"5\" width=\"50\" height=\"20\" fill=\"#c03\"/></svg>");

// Everything a capture asks of one reader, in the order it asks.
struct Answers {
    QSize size;
    bool canRead = false;
    QImage::Format imageFormat = QImage::Format_Invalid;
    QImage image;
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
};

enum class Ask {
    sizeByContent,        // the stored size
    formatByContent,      // colour model and depth of other formats
    thumbnailByContent,   // thumbnails, hashes and text recognition
    labelThumbBySuffix,   // the labeler's own reader
};

const Ask kAsks[] = {Ask::sizeByContent, Ask::formatByContent, Ask::thumbnailByContent, Ask::labelThumbBySuffix};

Answers ask(QImageReader& reader, Ask what)
{
    Answers a;
    switch (what) {
    case Ask::sizeByContent:
        reader.setDecideFormatFromContent(true);
        a.size = reader.size();
        break;
    case Ask::formatByContent:
        reader.setDecideFormatFromContent(true);
        a.canRead = reader.canRead();
        a.imageFormat = reader.imageFormat();
        break;
    case Ask::thumbnailByContent:
        reader.setAutoTransform(true);
        reader.setDecideFormatFromContent(true);
        a.size = reader.size();
        if (a.size.isValid() && (a.size.width() > 160 || a.size.height() > 160))
            reader.setScaledSize(a.size.scaled(160, 160, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        a.image = reader.read();
        break;
    case Ask::labelThumbBySuffix:
        reader.setAutoTransform(true);
        a.size = reader.size();
        if (a.size.isValid() && std::max(a.size.width(), a.size.height()) > 100)
            reader.setScaledSize(a.size.scaled(100, 100, Qt::KeepAspectRatio));
        a.image = reader.read();
        break;
    }
    a.error = reader.error();
    return a;
}

// The reader capture used before: Qt's own file device over a descriptor,
// the lower-case suffix as format hint.
Answers askFile(const QString& path, Ask what)
{
    QFile file;
    QImageReader reader;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        reader.setDevice(&file);
        reader.setFormat(QFileInfo(path).suffix().toLower().toLatin1());
    }
    return ask(reader, what);
}

Answers askNative(const QString& path, Ask what)
{
    NativeFile::ImageReader opened(path);
    return ask(opened.reader(), what);
}

struct Case {
    const char* name;
    std::function<QByteArray()> bytes;
    bool large = false; // above what is read into memory
};

class NativeImageReaderTest : public ::testing::TestWithParam<Case> {
protected:
    test::TempDir dir;
    QByteArray bytes;
    QString path; // the case's file, written with its bytes

    void SetUp() override
    {
        const Case& c = GetParam();
        bytes = c.bytes();
        if (bytes.isEmpty() && QByteArray(c.name) != "empty.png")
            GTEST_SKIP() << "Qt cannot write the format of " << c.name << " here";
        path = dir.file(QString::fromUtf8(c.name));
        test::writeFile(path, bytes);
    }
};

TEST_P(NativeImageReaderTest, AnswersAsAReaderOverTheFile)
{
    const Case& c = GetParam();
    // Both ways of reading must be covered, or the comparison proves nothing.
    EXPECT_EQ(bytes.size() > NativeFile::inMemoryBytes, c.large) << bytes.size() << " bytes";

    for (const Ask what : kAsks) {
        SCOPED_TRACE(int(what));
        const Answers expected = askFile(path, what);
        const Answers got = askNative(path, what);
        EXPECT_EQ(got.size, expected.size);
        EXPECT_EQ(got.canRead, expected.canRead);
        EXPECT_EQ(got.imageFormat, expected.imageFormat);
        EXPECT_EQ(got.image.isNull(), expected.image.isNull());
        EXPECT_EQ(got.image.size(), expected.image.size());
        EXPECT_TRUE(got.image == expected.image) << "the decoded pixels differ";
        EXPECT_EQ(got.error, expected.error);
    }
}

// A file none of Qt's readers recognises by its content is left alone by the
// callers that read only through Qt: it must be one that no reader decodes,
// by content or by its suffix, and every file some reader decodes must be
// recognised. Asked with and without the capture's memo.
TEST_P(NativeImageReaderTest, OnlyFilesNoReaderDecodesAreUnrecognised)
{
    const Case& c = GetParam();
    const bool recognised = ImageLoader::qtRecognises(path);
    {
        const ImageLoader::SizeMemoScope memo;
        EXPECT_EQ(ImageLoader::storedSize(path), ImageLoader::storedSize(path));
        EXPECT_EQ(ImageLoader::qtRecognises(path), recognised);
    }
    const bool decoded = !askFile(path, Ask::labelThumbBySuffix).image.isNull()
                         || !askFile(path, Ask::thumbnailByContent).image.isNull();
    if (decoded)
        EXPECT_TRUE(recognised);
    const bool text = QByteArray(c.name).startsWith("notes") || QByteArray(c.name) == "empty.png";
    EXPECT_EQ(recognised, !text) << "only the files of text are unknown to every reader";
}

QByteArray rotatedJpeg()
{
    // A temporary file, because exiv2 writes the orientation into a file.
    test::TempDir scratch;
    const QString path = scratch.file("turned.jpg");
    if (!test::saveImage(picture(), path) || !test::writeMetadata(path, {{"Exif.Image.Orientation", "6"}}))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const Case kCases[] = {
    {"photo.png", [] { return encoded(picture(), "png"); }},
    {"photo.jpg", [] { return encoded(picture(), "jpg"); }},
    {"photo.gif", [] { return kGif; }},
    {"photo.bmp", [] { return encoded(picture().scaled(120, 90), "bmp"); }},
    {"photo.webp", [] { return encoded(picture(), "webp"); }},
    {"photo.tiff", [] { return encoded(picture().scaled(60, 45), "tiff"); }},
    {"photo.ico", [] { return encoded(picture().scaled(48, 36), "ico"); }},
    {"photo.ppm", [] { return encoded(picture().scaled(60, 45), "ppm"); }},
    {"photo.xpm", [] { return encoded(picture().scaled(24, 18), "xpm"); }},
    {"drawing.svg", [] { return kSvg; }},
    {"turned.jpg", rotatedJpeg},
    {"notes.jpg", [] { return QByteArray("12345"); }},
    {"notes.png", [] { return QByteArray("just some text\n"); }},
    {"empty.png", [] { return QByteArray(); }},
    {"png-inside.jpg", [] { return encoded(picture(), "png"); }},
    {"jpeg-inside.png", [] { return encoded(picture(), "jpg"); }},
    {"gif-inside.jpg", [] { return kGif; }},
    {"svg-inside.png", [] { return kSvg; }},
    {"no-suffix", [] { return encoded(picture(), "png"); }},
    {"UPPER.JPG", [] { return encoded(picture(), "jpg"); }},
    {"cut.jpg", [] { const QByteArray b = encoded(picture(), "jpg"); return b.left(b.size() / 2); }},
    {"cut.png", [] { const QByteArray b = encoded(picture(), "png"); return b.left(b.size() / 2); }},
    {"header-only.png", [] { return encoded(picture(), "png").left(40); }},
    {"noise.png", [] { return encoded(noise(), "png"); }, true},
    {"noise-cut.png", [] { const QByteArray b = encoded(noise(), "png"); return b.left(b.size() / 2); }, true},
    {"noise-inside.jpg", [] { return encoded(noise(), "png"); }, true},
};

INSTANTIATE_TEST_SUITE_P(Files, NativeImageReaderTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             QString name = QString::fromUtf8(info.param.name);
                             for (QChar& ch : name)
                                 if (!ch.isLetterOrNumber())
                                     ch = QLatin1Char('_');
                             return name.toStdString();
                         });

} // namespace

// What a scan captures from real files, seen the way a user sees it: files
// made here with the usual Debian tools (ffmpeg, heif-enc, exiftool, bsdtar)
// are scanned with the command line, and searches for what the files say
// about themselves must find them.
#include "../capture/TestPdf.h"
#include "RunCommand.h"
#include "TempDir.h"
#include "TestTools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <sys/xattr.h>

namespace qm::test {
namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class CaptureSearchTest : public ::testing::Test {
protected:
    CommandResult quillmarsh(const QStringList& args) { return runQuillmarsh(home.path(), args); }

    // The names the search prints, without the total line.
    QStringList found(const QString& query) { return searchNames(home.path(), query); }

    QString file(const QString& name) const { return tree.file(name); }

    TempDir home;
    TempDir tree;
};

// One folder of real files, one standard scan, then the searches a user
// types for what each file says about itself.
TEST_F(CaptureSearchTest, SearchesFindWhatRealFilesSay)
{
    QStringList missing;

    // Phone photos, HEIC and AVIF, whose Exif is big-endian as phones write it.
    const QString png = home.file("frame.png");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=128x96", "-frames:v", "1", png}));
    if (tool("heif-enc", {"-q", "80", png, "-o", file("phone.heic")})) {
        ASSERT_TRUE(tool("exiftool", {"-q", "-overwrite_original", "-ExifByteOrder=Big-endian", "-Make=Apple",
                                      "-Model=iPhone 12", "-DateTimeOriginal=2023:04:05 10:11:12",
                                      "-GPSLatitude=41.9028", "-GPSLatitudeRef=N", "-GPSLongitude=12.4964",
                                      "-GPSLongitudeRef=E", file("phone.heic")}));
        ASSERT_TRUE(tool("heif-enc", {"-A", "-q", "60", png, "-o", file("street.avif")}));
        ASSERT_TRUE(tool("exiftool", {"-q", "-overwrite_original", "-ExifByteOrder=Big-endian", "-Make=Apple",
                                      "-Model=iPhone 15", "-GPSLatitude=52.3676", "-GPSLatitudeRef=N",
                                      "-GPSLongitude=4.9041", "-GPSLongitudeRef=E", file("street.avif")}));
    } else {
        missing << "heif-enc";
    }
    // A camera JPEG: the maker is only the start of the combined camera name.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=128x96", "-frames:v", "1", file("canon.jpg")}));
    ASSERT_TRUE(tool("exiftool", {"-q", "-overwrite_original", "-Make=Canon", "-Model=Canon EOS 5D", file("canon.jpg")}));

    // Vorbis and Opus keep their tags on the stream; FLAC and Matroska give
    // only the file's bit rate.
    const QStringList tags{"-metadata", "title=Harbour Lights", "-metadata", "artist=Mira Sol", "-metadata",
                           "album=Tidewater"};
    const QStringList tone{"-f", "lavfi", "-i", "sine=frequency=440:duration=2"};
    ASSERT_TRUE(ffmpeg(tone + QStringList{"-c:a", "libvorbis"} + tags + QStringList{file("song.ogg")}));
    ASSERT_TRUE(ffmpeg(tone + QStringList{"-c:a", "libopus"} + tags + QStringList{file("voice.opus")}));
    ASSERT_TRUE(ffmpeg(tone + QStringList{"-c:a", "flac", file("tone.flac")}));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:duration=2", "-f", "lavfi", "-i",
                        "sine=duration=2", "-c:v", "mpeg4", "-c:a", "libvorbis", "-shortest", file("clip.mkv")}));

    // A spreadsheet whose text is kept in its cells, with no shared strings.
    const QString sheet = home.file("sheet");
    ASSERT_TRUE(QDir().mkpath(sheet + "/xl/worksheets"));
    ASSERT_TRUE(QDir().mkpath(sheet + "/_rels"));
    writeFile(sheet + "/[Content_Types].xml",
              "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
              "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>");
    writeFile(sheet + "/xl/workbook.xml", "<?xml version=\"1.0\"?><workbook><sheets><sheet name=\"Stock\" "
                                          "sheetId=\"1\"/></sheets></workbook>");
    writeFile(sheet + "/xl/worksheets/sheet1.xml",
              "<?xml version=\"1.0\"?><worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>"
              "Axolotl</t></is></c><c r=\"B1\"><v>42</v></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is>"
              "<r><t>Quetzal</t></r><r><t> feathers</t></r></is></c></row></sheetData></worksheet>");
    ASSERT_TRUE(tool("bsdtar", {"--format", "zip", "-cf", file("stock.xlsx"), "[Content_Types].xml", "xl"}, sheet));

    // A PDF that opens only with its password.
    writeFile(file("locked.pdf"), makeTextPdf({{"one"}, {"two"}, {"three"}}, 24, QByteArray("secret")));

    // The attributes Linux file managers and browsers write.
    writeFile(file("tagged.txt"), "notes");
    const QByteArray tagged = QFile::encodeName(file("tagged.txt"));
    const auto setAttr = [&](const char* name, const QByteArray& value) {
        return ::lsetxattr(tagged.constData(), name, value.constData(), size_t(value.size()), 0) == 0;
    };
    const bool attributes = setAttr("user.xdg.tags", "red, Work") && setAttr("user.xdg.comment", "draft for review")
        && setAttr("user.xdg.origin.url", "https://downloads.example.org/tagged.txt");
    if (!attributes)
        missing << "user extended attributes";

    // Document text is found only when asked for.
    writeFile(file("plain.txt"), "a quokka crossed the road");

    const CommandResult scan = quillmarsh({"scan", tree.path(), "--profile", "standard"});
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString() << scan.out.toStdString();

    struct Case {
        QString query;
        QStringList names;
        QString needs; // a tool or facility the fixture needs; empty: none
    } cases[] = {
        {"camera:iphone", {"phone.heic", "street.avif"}, "heif-enc"},
        {"camera:\"iphone 12\"", {"phone.heic"}, "heif-enc"},
        {"taken:2023", {"phone.heic"}, "heif-enc"},
        {"has:gps", {"phone.heic", "street.avif"}, "heif-enc"},
        {"make:apple", {"phone.heic", "street.avif"}, "heif-enc"},
        {"rome", {"phone.heic"}, "heif-enc"},
        {"camera:\"iphone 15\"", {"street.avif"}, "heif-enc"},
        {"amsterdam", {"street.avif"}, "heif-enc"},
        {"make:canon", {"canon.jpg"}, {}},
        {"camera:canon", {"canon.jpg"}, {}},
        {"make:eos", {}, {}},
        {"title:harbour", {"song.ogg", "voice.opus"}, {}},
        {"artist:mira", {"song.ogg", "voice.opus"}, {}},
        {"album:tidewater", {"song.ogg", "voice.opus"}, {}},
        {"codec:vorbis", {"clip.mkv", "song.ogg"}, {}},
        {"bitrate:>0 kind:audio", {"song.ogg", "tone.flac", "voice.opus"}, {}},
        {"bitrate:>0 kind:video", {"clip.mkv"}, {}},
        {"content:axolotl", {"stock.xlsx"}, {}},
        {"content:quetzal", {"stock.xlsx"}, {}},
        {"pages:3", {"locked.pdf"}, {}},
        {"tag:red", {"tagged.txt"}, "user extended attributes"},
        {"tag:work", {"tagged.txt"}, "user extended attributes"},
        {"has:tags", {"tagged.txt"}, "user extended attributes"},
        {"comment:draft", {"tagged.txt"}, "user extended attributes"},
        {"downloads.example.org", {"tagged.txt"}, "user extended attributes"},
        {"quokka", {}, {}},
        {"content:quokka", {"plain.txt"}, {}},
    };
    for (const Case& c : cases) {
        if (!c.needs.isEmpty() && missing.contains(c.needs))
            continue;
        EXPECT_EQ(found(c.query).join(", "), c.names.join(", ")) << c.query.toStdString();
    }
    if (!missing.isEmpty())
        std::cout << "[   NOTE   ] not tried for want of: " << missing.join(", ").toStdString() << std::endl;
}

// The help says where plain words look and that document text needs content:.
TEST_F(CaptureSearchTest, HelpSaysWhereWordsLook)
{
    const CommandResult help = quillmarsh({"search", "--help"});
    ASSERT_EQ(help.code, 0);
    EXPECT_FALSE(help.out.contains("captured text")) << help.out.toStdString();
    for (const char* text : {"names, paths, metadata", "labels and places", "document text and transcripts only with content:",
                             "content:invoice"})
        EXPECT_TRUE(help.out.simplified().contains(QString::fromUtf8(text))) << text << "\n" << help.out.toStdString();
}

} // namespace
} // namespace qm::test

// What a deep scan sees in phone photos, and what an import keeps of what a
// scan saw, the way a user meets both: real files made here with Debian's
// tools (heif-enc, exiftool, ffmpeg) are scanned with the command line, the
// catalog is exported and imported into another, and searches run as the
// user types them.
#include "../capture/TestPdf.h"
#include "RunCommand.h"
#include "TempDir.h"
#include "TestTools.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace qm::test {
namespace {

QString found(const QString& home, const QString& query)
{
    return searchNames(home, query).join(", ");
}

QString samplePhoto(const char* name)
{
    return QStringLiteral(QM_TEST_PHOTOS "/") + QLatin1String(name);
}

// A deep scan labels a photo whatever image kind holds it: the same picture
// as JPEG, HEIC and AVIF gets the same labels. The file names say nothing
// of what the photo shows, so only the labels can find it.
TEST(CapturedFigures, PhoneFormatsGetImageLabels)
{
    if (!QFileInfo::exists(samplePhoto("dog.jpg")))
        GTEST_SKIP() << "the sample photos are missing; run ./dev setup";
    if (QStandardPaths::findExecutable("heif-enc").isEmpty())
        GTEST_SKIP() << "heif-enc is missing; run ./dev setup";
    TempDir home, tree;
    ASSERT_TRUE(QFile::copy(samplePhoto("dog.jpg"), tree.file("walk.jpg")));
    ASSERT_TRUE(tool("heif-enc", {"-q", "80", "-o", tree.file("walk.heic"), tree.file("walk.jpg")}));
    ASSERT_TRUE(tool("heif-enc", {"-A", "-q", "80", "-o", tree.file("walk.avif"), tree.file("walk.jpg")}));

    const CommandResult scan = runQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "deep"});
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString() << scan.out.toStdString();

    const QString all = "walk.avif, walk.heic, walk.jpg";
    EXPECT_EQ(found(home.path(), "has:labels"), all);
    EXPECT_EQ(found(home.path(), "dog"), all);
}

// An import brings the numeric columns a scan derived: taken, duration,
// pixel size and pages find the imported items exactly as they find the
// scanned ones, right after the import and before the window ever ran.
TEST(CapturedFigures, ImportedItemsAnswerNumericFilters)
{
    TempDir scanned, imported, tree, work;
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", tree.file("holiday.jpg")}));
    ASSERT_TRUE(tool("exiftool", {"-q", "-overwrite_original", "-Make=Canon", "-Model=Canon EOS 5D",
                                  "-DateTimeOriginal=2019:07:14 09:30:00", tree.file("holiday.jpg")}));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=75", "-c:a", "libvorbis",
                        tree.file("tune.ogg")}));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:duration=3", "-c:v", "mpeg4",
                        tree.file("clip.mp4")}));
    {
        QFile pdf(tree.file("report.pdf"));
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        pdf.write(makeTextPdf({{"one"}, {"two"}, {"three"}}));
    }

    const CommandResult scan = runQuillmarsh(scanned.path(), {"scan", tree.path(), "--profile", "standard"});
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString() << scan.out.toStdString();
    const QString json = work.file("export.json");
    const CommandResult ex = runQuillmarsh(scanned.path(), {"export", json});
    ASSERT_EQ(ex.code, 0) << ex.err.toStdString();
    const CommandResult im = runQuillmarsh(imported.path(), {"import", json});
    ASSERT_EQ(im.code, 0) << im.err.toStdString();

    struct Case {
        QString query;
        QString names;
    } cases[] = {
        {"taken:2019", "holiday.jpg"},
        {"camera:canon", "holiday.jpg"},
        {"width:320", "holiday.jpg"},
        {"height:>=120 kind:video", "clip.mp4"},
        {"duration:>1m", "tune.ogg"},
        {"duration:<10", "clip.mp4"},
        {"bitrate:>0 kind:audio", "tune.ogg"},
        {"pages:3", "report.pdf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(found(scanned.path(), c.query), c.names) << "scanned: " << c.query.toStdString();
        EXPECT_EQ(found(imported.path(), c.query), c.names) << "imported: " << c.query.toStdString();
    }
}

// A camera named only in XMP, as editors write it into a PNG, is the photo's
// camera.
TEST(CapturedFigures, CameraNamedOnlyInXmp)
{
    TempDir home, tree;
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=128x96", "-frames:v", "1", tree.file("edited.png")}));
    ASSERT_TRUE(tool("exiftool", {"-q", "-overwrite_original", "-XMP-tiff:Make=FUJIFILM", "-XMP-tiff:Model=X-T4",
                                  tree.file("edited.png")}));
    const CommandResult scan = runQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "standard"});
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString() << scan.out.toStdString();
    EXPECT_EQ(found(home.path(), "camera:fujifilm"), "edited.png");
    EXPECT_EQ(found(home.path(), "camera:\"x-t4\""), "edited.png");
}

} // namespace
} // namespace qm::test

// The command-line scan, run as the user would run it: in a private home
// folder, twice over the same tree.
#include "Device.h"
#include "RegistryStore.h"
#include "RunCommand.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace qm::test {
namespace {

// The first half of a real PNG of noise: its header reads, its pixels do not.
QByteArray damagedPng()
{
    QImage image(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, (x ^ y) & 255));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data().left(buffer.data().size() / 2);
}

class ScanCommandTest : public ::testing::Test {
protected:
    CommandResult quillmarsh(const QStringList& args) { return runQuillmarsh(home.path(), args); }
    void file(const QString& rel)
    {
        QFile f(tree.file(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("content");
    }

    TempDir home;
    TempDir tree;
};

TEST_F(ScanCommandTest, secondScanOfAnUnchangedFolderReportsNothingNew)
{
    ASSERT_TRUE(QDir(tree.path()).mkpath("music/live"));
    file("music/live/one.txt");
    file("music/two.txt");
    file("notes.md");

    const CommandResult first = quillmarsh({"scan", tree.path(), "--profile", "quick"});
    ASSERT_EQ(first.code, 0) << first.err.toStdString() << first.out.toStdString();
    EXPECT_TRUE(first.out.contains("Scanning " + QDir(tree.path()).canonicalPath())) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains("Scan completed: 5 new, 0 changed, 0 removed")) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains("3 files, 2 folders")) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(" | Scanning | ")) << first.out.toStdString(); // a progress line

    const CommandResult second = quillmarsh({"scan", tree.path(), "--profile=quick"});
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.contains("Device: ")) << second.out.toStdString(); // matched, not registered again
    EXPECT_TRUE(second.out.contains("Scan completed: 0 new, 0 changed, 0 removed")) << second.out.toStdString();

    // The device the first scan registered was connected once, as an added
    // one is (the dashboard's "only ever connected once" counts on it).
    {
        RegistryStore registry(home.file(".local/share/Quillmarsh"), RegistryStore::OpenMode::readOnly);
        const QList<Device*> devices = registry.fetch<Device>();
        ASSERT_EQ(devices.size(), 1);
        EXPECT_EQ(devices.front()->connectCount(), 1);
    }

    const CommandResult info = quillmarsh({"info"});
    EXPECT_EQ(info.code, 0);
    // The five, and the folders from the volume root down to the scanned one.
    const auto onTheWay = QDir(tree.path()).canonicalPath().count(QLatin1Char('/'));
    EXPECT_TRUE(info.out.contains("Items: " + QString::number(5 + onTheWay))) << info.out.toStdString();
}

TEST_F(ScanCommandTest, badArgumentsAreRefused)
{
    struct Case {
        QStringList args;
        int code;
        QString text;
    };
    const QList<Case> cases = {
        {{"scan", "--profile", "quick"}, 2, "no folder given"},
        {{"scan", tree.path(), "--drive", "Shelf"}, 2, "unexpected"},
        {{"scan", tree.path(), "--profile", "custom"}, 2, "unknown profile \"custom\""},
        {{"scan", tree.path() + "/missing"}, 1, "not a folder"},
        {{"frobnicate"}, 2, "unknown command"},
    };
    for (const Case& c : cases) {
        const CommandResult r = quillmarsh(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.text)) << r.err.toStdString();
    }
}

// A damaged PNG makes the image library complain through Qt; that belongs
// in the debug log, not on the user's terminal, unless --verbose.
TEST_F(ScanCommandTest, libraryMessagesGoToTheDebugLog)
{
    const QByteArray png = damagedPng();
    QFile f(tree.file("cut.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(png);
    f.close();

    const CommandResult quiet = quillmarsh({"scan", tree.path(), "--profile", "standard"});
    ASSERT_EQ(quiet.code, 0) << quiet.err.toStdString() << quiet.out.toStdString();
    EXPECT_FALSE(quiet.err.contains("libpng")) << quiet.err.toStdString();
    EXPECT_FALSE(quiet.out.contains("libpng")) << quiet.out.toStdString();
    QFile log(home.path() + "/.cache/Quillmarsh/debug.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("libpng")) << "the message reached the log";

    // A new damaged image, since the rescan reads only what is new.
    QFile again(tree.file("cut2.png"));
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.write(png);
    again.close();
    const CommandResult verbose = quillmarsh({"scan", tree.path(), "--profile", "standard", "--verbose"});
    ASSERT_EQ(verbose.code, 0);
    EXPECT_TRUE(verbose.err.contains("libpng")) << verbose.err.toStdString();
}

// An SVG image with text in it: Qt's reader lays the text out with the
// font database, which ends the process when there is no GUI application.
TEST_F(ScanCommandTest, anImageWithTextIsCapturedWithoutAWindowSystem)
{
    QFile f(tree.file("label.svg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"40\">"
            "<text x=\"4\" y=\"24\" font-size=\"16\">Shelf 12</text></svg>");
    f.close();

    const CommandResult r = quillmarsh({"scan", tree.path(), "--profile", "standard"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Scan completed: 1 new")) << r.out.toStdString();
    const CommandResult found = quillmarsh({"search", "label"});
    EXPECT_EQ(found.code, 0) << found.err.toStdString();
    EXPECT_TRUE(found.out.contains("label.svg")) << found.out.toStdString();
}

// Gives a folder and everything under it to the user `uid`.
void giveTo(const QString& path, uid_t uid)
{
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid, uid), 0);
    for (const QFileInfo& e : QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (e.isDir() && !e.isSymLink())
            giveTo(e.filePath(), uid);
        else
            ASSERT_EQ(::lchown(QFile::encodeName(e.filePath()).constData(), uid, uid), 0);
    }
}

// What a user meets scanning files that are not theirs to read: root may
// read anything, so the scans run as nobody there.
TEST_F(ScanCommandTest, filesThisUserMayNotReadAreProblemsAndKeepWhatWasRead)
{
    constexpr uid_t nobody = 65534;
    ASSERT_TRUE(QDir(tree.path()).mkpath("locked"));
    file("locked/kept.txt");
    file("open.txt");
    file("secret.txt");
    const bool root = ::geteuid() == 0;
    if (root) {
        giveTo(home.path(), nobody);
        giveTo(tree.path(), nobody);
    }
    const auto scanAs = [&](const QString& profile) {
        return runQuillmarshAs(nobody, home.path(), {"scan", tree.path(), "--profile", profile});
    };
    const CommandResult first = scanAs("quick");
    if (first.code == kCouldNotDropPrivileges || first.err.contains("Permission denied"))
        GTEST_SKIP() << "an unprivileged user cannot reach " << qPrintable(tree.path()) << ": "
                     << first.err.toStdString();
    ASSERT_EQ(first.code, 0) << first.err.toStdString() << first.out.toStdString();

    ASSERT_EQ(::chmod(QFile::encodeName(tree.file("locked")).constData(), 0644), 0); // no search permission
    ASSERT_EQ(::chmod(QFile::encodeName(tree.file("secret.txt")).constData(), 0), 0);
    const CommandResult second = scanAs("deep");
    ::chmod(QFile::encodeName(tree.file("locked")).constData(), 0755);
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    // Both are named, whichever the walk met first.
    const QString keptPath = tree.file("locked/kept.txt");
    const QString secret = tree.file("secret.txt");
    EXPECT_TRUE(second.out.contains("  2 items could not be read (permission denied): " + keptPath + ", " + secret + "\n")
                || second.out.contains("  2 items could not be read (permission denied): " + secret + ", " + keptPath + "\n"))
        << second.out.toStdString();
    EXPECT_TRUE(second.out.contains(", 0 removed")) << second.out.toStdString();

    // The file behind the folder keeps the size the first scan read.
    const CommandResult kept = quillmarsh({"search", "kept"});
    EXPECT_TRUE(kept.out.contains("kept.txt\t")) << kept.out.toStdString();
    EXPECT_TRUE(kept.out.contains("\t7 bytes\t")) << kept.out.toStdString();
}

} // namespace
} // namespace qm::test

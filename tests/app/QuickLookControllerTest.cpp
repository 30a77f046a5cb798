// The preview controller keeps the files that exist, in order, and closes
// the window only for a volume that holds one of them.
#include "FakePreviewPresenter.h"
#include "QuickLookController.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Previews real small files in a temporary folder through a fake window that records what it is
// shown and how often it is closed. The controller filters the paths it is given, keeps the
// remaining list and passes it to the window. releaseFiles() drops the list and closes the window
// when a previewed file lies in the given folder, as pathIsWithin() judges it. The folders "Photo"
// and "Photo 2" share a prefix, to catch a plain text comparison.
class QuickLookControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"Photo/a.jpg", "Photo/b.jpg", "Photo 2/c.jpg"})
            test::writeFile(dir.file(QString::fromLatin1(name)), QByteArray("x"));
        controller.setPresenter(&window);
    }
    QString photo(const char* name) { return dir.file(QStringLiteral("Photo/") + QString::fromLatin1(name)); }

    test::TempDir dir;
    // The controller is given a pointer to this window, so the window is declared first and
    // destroyed after it.
    test::FakePreviewPresenter window;
    QuickLookController controller;
};

TEST_F(QuickLookControllerTest, KeepsTheFilesThatExistInOrder)
{
    controller.preview({photo("b.jpg"), photo("gone.jpg"), photo("a.jpg")});
    EXPECT_EQ(controller.urls(), (QStringList{photo("b.jpg"), photo("a.jpg")}));
    // The window gets the filtered list in a single call, in the order asked for, not sorted by
    // name.
    EXPECT_EQ(window.shown, (QList<QStringList>{{photo("b.jpg"), photo("a.jpg")}}));
    EXPECT_EQ(controller.numberOfPreviewItems(), 2);
    EXPECT_EQ(controller.previewItemAt(1), photo("a.jpg"));
    // Two items are held, so 1 is the last valid index. Both 2 and -1 give an empty string.
    EXPECT_EQ(controller.previewItemAt(2), QString());
    EXPECT_EQ(controller.previewItemAt(-1), QString());

    // Only missing files (an offline volume): nothing changes.
    controller.preview({photo("gone.jpg"), dir.file(QStringLiteral("Offline/x.jpg"))});
    EXPECT_EQ(controller.urls(), (QStringList{photo("b.jpg"), photo("a.jpg")}));
    // The count of 1 shows that the window was not called again, and the earlier preview stays
    // open.
    EXPECT_EQ(window.shown.size(), 1);
    EXPECT_TRUE(window.visible);
}

TEST_F(QuickLookControllerTest, ReleasingClosesOnlyForTheVolumeThatHoldsAFile)
{
    controller.preview({dir.file(QStringLiteral("Photo 2/c.jpg"))});
    // "Photo" is not a folder of "Photo 2".
    controller.releaseFiles(dir.file(QStringLiteral("Photo")));
    EXPECT_EQ(window.closed, 0);
    EXPECT_EQ(controller.urls().size(), 1);

    controller.releaseFiles(dir.file(QStringLiteral("Photo 2")));
    EXPECT_EQ(window.closed, 1);
    EXPECT_TRUE(controller.urls().isEmpty());

    // Headless there is no window; the list is still kept and released.
    QuickLookController headless;
    headless.preview({photo("a.jpg")});
    EXPECT_EQ(headless.urls(), QStringList{photo("a.jpg")});
    // The trailing slash must make no difference to which files the folder holds.
    headless.releaseFiles(dir.file(QStringLiteral("Photo/")));
    EXPECT_TRUE(headless.urls().isEmpty());
}

TEST(PathIsWithin, ComparesWholeComponents)
{
    struct Case {
        const char* path;
        const char* folder;
        bool within;
    };
    // A folder is within itself, a slash at its end is ignored, and the root holds any absolute
    // path. "Photos" and "Photo 2" begin with "Photo" but are other components. An empty folder
    // holds nothing, so releasing an empty path closes no preview.
    const Case cases[] = {
        {"/media/u/Photo/a.jpg", "/media/u/Photo", true},
        {"/media/u/Photo", "/media/u/Photo", true},
        {"/media/u/Photo 2/a.jpg", "/media/u/Photo", false},
        {"/media/u/Photos", "/media/u/Photo", false},
        {"/media/u/Photo/a.jpg", "/media/u/Photo/", true},
        {"/anything", "/", true},
        {"/media/u/Photo", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathIsWithin(QString::fromLatin1(c.path), QString::fromLatin1(c.folder)), c.within)
            << c.path << " in " << c.folder;
}

} // namespace
} // namespace qm

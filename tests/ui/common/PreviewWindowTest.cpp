// The preview window: what it shows for images (turned as their EXIF says),
// PDFs, text and anything else, stepping with Left and Right, and letting
// go of everything when the controller closes it.
#include "PreviewWindow.h"
#include "QuickLookController.h"
#include "TempDir.h"

#include <QApplication>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Makes the sample files in a folder of the test's own. The helpers return paths and check with
// EXPECT, since ASSERT needs a void function.
class PreviewWindowTest : public ::testing::Test {
protected:
    QString picture(const QString& name, std::optional<QImageIOHandler::Transformation> turn = std::nullopt)
    {
        const QString path = dir.file(name);
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        QImageWriter writer(path);
        // JPEG stores the turn as orientation metadata and leaves the pixels at 40 x 20, so a
        // reader has to apply it. Without `turn` nothing is set.
        if (turn)
            writer.setTransformation(*turn);
        EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        return path;
    }
    QString pdf(const QString& name)
    {
        const QString path = dir.file(name);
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A5));
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), QStringLiteral("first page"));
        writer.newPage();
        painter.drawText(QPointF(100, 100), QStringLiteral("second page"));
        // Ending the painter completes the PDF, so the file is whole when its path is returned.
        painter.end();
        return path;
    }

    test::TempDir dir;
};

TEST_F(PreviewWindowTest, ShowsEachKindOfFileAsItsContentAllows)
{
    const QString turned = picture(QStringLiteral("turned.jpg"), QImageIOHandler::TransformationRotate90);
    const QString plain = picture(QStringLiteral("plain.png"));
    const QString document = pdf(QStringLiteral("doc.pdf"));
    const QString notes = dir.file(QStringLiteral("notes.txt"));
    // 500 bytes over the limit, so the check below can tell a cut text from a whole one. The
    // content is ASCII, so bytes and characters count alike.
    test::writeFile(notes, QByteArray(PreviewContent::textLimit + 500, 'a'));
    const QString blob = dir.file(QStringLiteral("data.bin"));
    // The length is passed because the data starts with a zero byte, at which a plain C string
    // would end.
    test::writeFile(blob, QByteArray("\x00\x01\x02\x03\xff", 5));
    const QString folder = dir.file(QStringLiteral("Folder"));
    QDir().mkpath(folder);

    const PreviewContent t = PreviewContent::load(turned);
    ASSERT_EQ(t.kind, PreviewContent::Kind::image);
    // Stored 40 x 20 with the orientation "turned a quarter": shown upright.
    EXPECT_EQ(t.image.size(), QSize(20, 40));
    EXPECT_EQ(PreviewContent::load(plain).image.size(), QSize(40, 20));

    const PreviewContent p = PreviewContent::load(document);
    ASSERT_EQ(p.kind, PreviewContent::Kind::pdfPage);
    EXPECT_FALSE(p.image.isNull());
    EXPECT_LT(p.image.width(), p.image.height()); // an A5 page, portrait

    const PreviewContent n = PreviewContent::load(notes);
    ASSERT_EQ(n.kind, PreviewContent::Kind::text);
    EXPECT_EQ(n.text.size(), PreviewContent::textLimit);

    // A file of unknown content and a folder both fall back to details, whose first line is the
    // name.
    for (const QString& other : {blob, folder}) {
        const PreviewContent d = PreviewContent::load(other);
        EXPECT_EQ(d.kind, PreviewContent::Kind::details) << other.toStdString();
        EXPECT_TRUE(d.text.startsWith(QFileInfo(other).fileName() + QLatin1Char('\n'))) << d.text.toStdString();
    }
    EXPECT_TRUE(PreviewContent::load(blob).text.contains(QStringLiteral("5 bytes")))
        << PreviewContent::load(blob).text.toStdString();
}

TEST_F(PreviewWindowTest, LeftAndRightStepThroughTheListAndClosingLetsGo)
{
    const QStringList files{picture(QStringLiteral("a.png")), pdf(QStringLiteral("b.pdf")),
                            picture(QStringLiteral("c.png"))};
    // The window is declared before the controller it is handed to, so it is destroyed after it.
    PreviewWindow window;
    QuickLookController controller;
    controller.setPresenter(&window);
    controller.preview(files);
    ASSERT_TRUE(window.isPreviewVisible());
    EXPECT_EQ(window.currentPath(), files[0]);

    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_EQ(window.currentPath(), files[1]);
    EXPECT_EQ(window.content().kind, PreviewContent::Kind::pdfPage);
    QTest::keyClick(&window, Qt::Key_Right);
    // The list has three files, so this third press has nowhere to go and the index stays at 2.
    QTest::keyClick(&window, Qt::Key_Right); // stays on the last
    EXPECT_EQ(window.currentIndex(), 2);
    QTest::keyClick(&window, Qt::Key_Left);
    EXPECT_EQ(window.currentPath(), files[1]);

    // A new list starts from its first file in the open window.
    controller.preview({files[2]});
    EXPECT_EQ(window.currentPath(), files[2]);

    // The folder is named here, not the file shown: releasing it has to close the preview of a
    // file inside, and the path and picture must be gone too.
    controller.releaseFiles(dir.path());
    EXPECT_FALSE(window.isPreviewVisible());
    EXPECT_EQ(window.currentPath(), QString());
    EXPECT_TRUE(window.content().image.isNull());
}

TEST_F(PreviewWindowTest, SpaceAndEscapeCloseItAsSpaceOpenedIt)
{
    const QString file = picture(QStringLiteral("a.png"));
    // Each key gets a fresh window and controller, so the second round does not depend on how the
    // first one closed.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Escape}) {
        PreviewWindow window;
        QuickLookController controller;
        controller.setPresenter(&window);
        controller.preview({file});
        // Without this check a window that never opened would pass the closing test below.
        ASSERT_TRUE(window.isPreviewVisible());
        QTest::keyClick(&window, key);
        EXPECT_FALSE(window.isPreviewVisible()) << key;
        EXPECT_EQ(window.currentPath(), QString()) << key;
    }
}

TEST_F(PreviewWindowTest, OpensCentredOnItsScreenAndNoLargerThanFits)
{
    struct Case {
        QRect available;
        QSize size;
    };
    // The expected sizes equal the smaller of 960 x 760 and 90% by 85% of the available area,
    // rounded down. For 1024 x 768 that is 921 x 652 (from 921.6 and 652.8); for 1280 x 1000 the
    // shares are 1152 x 850, so the full size holds.
    const Case cases[] = {
        {QRect(0, 0, 1920, 1080), QSize(960, 760)},
        // The small screen the window used to run off.
        {QRect(0, 0, 1280, 1000), QSize(960, 760)},
        {QRect(0, 0, 1024, 768), QSize(921, 652)},
        // A second screen to the right, below a panel.
        {QRect(1920, 32, 800, 568), QSize(720, 482)},
    };
    for (const Case& c : cases) {
        const QRect r = PreviewWindow::placement(c.available);
        EXPECT_EQ(r.size(), c.size) << c.available.width();
        // The last case does not start at (0, 0), so a placement that ignored the screen's offset
        // would fail here.
        EXPECT_TRUE(c.available.contains(r)) << c.available.width();
        // Centres are whole pixels: 921 in 1024 leaves 103, which cannot be split evenly, so one
        // pixel off is allowed.
        EXPECT_LE((r.center() - c.available.center()).manhattanLength(), 1) << c.available.width();
    }
}

TEST_F(PreviewWindowTest, APictureLargerThanTheWindowIsScaledIntoIt)
{
    const QString path = dir.file(QStringLiteral("wide.png"));
    QImage big(3000, 1500, QImage::Format_RGB32);
    big.fill(Qt::blue);
    ASSERT_TRUE(big.save(path));
    PreviewWindow window;
    window.showFiles({path});
    ASSERT_TRUE(window.isPreviewVisible());
    // Lets the pending show and resize events run before the picture's size is read.
    QApplication::processEvents();
    const QSize shown = window.shownPictureSize();
    EXPECT_LE(shown.width(), window.width());
    EXPECT_LE(shown.height(), window.height());
    // The upper limits alone would also accept a tiny picture; this asks that it fills more than
    // half the width.
    EXPECT_GT(shown.width(), window.width() / 2);
    // 3000 x 1500 is 2:1, and the tolerance covers rounding to whole pixels.
    EXPECT_NEAR(double(shown.width()) / shown.height(), 2.0, 0.02);
    // Made smaller, the window scales the picture again.
    window.resize(500, 400);
    QApplication::processEvents();
    EXPECT_LE(window.shownPictureSize().width(), 500);
    window.closePreview();
}

} // namespace
} // namespace qm

/*
 * Checks the two ways ScreenshotDetector::isScreenshot can say yes: the file name starts with a
 * known prefix, or the file at the given location carries a marker attribute. The attribute test
 * uses names without such a prefix, so that only the marker can turn the answer.
 */
#include "ScreenshotDetector.h"
#include "TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

using namespace qm;

TEST(ScreenshotDetector, NamePrefixes)
{
    struct Case {
        QString name;
        bool expected;
    };
    // Matching ignores case and accepts an umlaut in composed or decomposed form. It is anchored
    // at the start, so "My screenshot.png" fails, and a partial prefix such as "Scree" is not
    // enough.
    const Case cases[] = {
        {"Screenshot 2024-01-01 at 10.00.00.png", true},
        {"SCREEN SHOT 2019.png", true},
        {"sCrEeNsHoT.png", true},
        {"Simulator Screenshot - iPhone.png", true},
        {"CleanShot 2023.png", true},
        {"Bildschirmfoto 2020.png", true},
        {QStringLiteral("Capture d\u2019\u00E9cran 2021.png"), true},
        {"Captura de pantalla.png", true},
        {QStringLiteral("Sk\u00E4rmavbild 2022.png"), true},
        {QStringLiteral("Ska\u0308rmavbild 2022.png"), true},  // decomposed a-umlaut
        {QStringLiteral("SKA\u0308RMAVBILD.png"), true},
        {QStringLiteral("\u30B9\u30AF\u30EA\u30FC\u30F3\u30B7\u30E7\u30C3\u30C8 1.png"), true},
        {QStringLiteral("\u5C4F\u5E55\u622A\u56FE.png"), true},
        {"My screenshot.png", false},
        {"Scree.png", false},
        {"capture.png", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenshotDetector::isScreenshot(c.name), c.expected) << c.name.toStdString();
    EXPECT_EQ(ScreenshotDetector::prefixes().size(), 14);
}

TEST(ScreenshotDetector, MarkerAttributeOnTheFileNotThroughLinks)
{
    test::TempDir dir;
    const QString marked = dir.file("IMG_1.png");
    const QString plain = dir.file("IMG_2.png");
    const QString link = dir.file("IMG_3.png");
    for (const QString& p : {marked, plain}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("png");
    }
    ASSERT_EQ(::symlink(QFile::encodeName(marked).constData(), QFile::encodeName(link).constData()), 0);

    EXPECT_FALSE(ScreenshotDetector::isScreenshot("IMG_1.png", dir.file("missing.png")));
    EXPECT_FALSE(ScreenshotDetector::isScreenshot("IMG_2.png", plain));

    const char* attr = "user.com.apple.metadata:kMDItemIsScreenCapture";
    // Setting the attribute comes after the checks that don't need it, so these still run where
    // the file system refuses it and the test is skipped.
    if (::setxattr(QFile::encodeName(marked).constData(), attr, "\x01", 1, 0) != 0)
        GTEST_SKIP() << "this file system holds no user attributes";
    EXPECT_TRUE(ScreenshotDetector::isScreenshot("IMG_1.png", marked));
    // The link's target was just marked, so a lookup that followed links would answer true here.
    EXPECT_FALSE(ScreenshotDetector::isScreenshot("IMG_3.png", link));
    // Without a location only the name counts.
    EXPECT_FALSE(ScreenshotDetector::isScreenshot("IMG_1.png"));
}

/*
 * Tests text recognition in two parts: whole pictures, drawn by FFmpeg at run time and read by the
 * real engine, and the rules that join recognised lines into one text, fed with hand-made
 * observations. The picture tests skip themselves when FFmpeg or the font is missing; the joining
 * rules need neither an image nor an engine.
 */
#include "ProcessRunner.h"
#include "TempDir.h"
#include "VisionOCR.h"

#include <gtest/gtest.h>

#include <QImage>

#include <limits>
#include <thread>

using namespace qm;
using VisionOCR::Observation;

namespace {

const QString fontFile = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// A screenshot-like picture of two lines of dark text on white, drawn by
// FFmpeg's text filter with an installed font (Qt's own text drawing needs a
// GUI application, which the tests do not have).
std::optional<QImage> renderText(const qm::test::TempDir& dir, const QString& first, const QString& second)
{
    if (!ProcessRunner::isExecutableFile(QStringLiteral("/usr/bin/ffmpeg")) || !QFile::exists(fontFile))
        return std::nullopt;
    const QString out = dir.file(QStringLiteral("text.png"));
    // The texts go between single quotes without escaping, so they must not contain a quote
    // themselves. The three-argument arg() fills all places in one step, so a percent sign in a
    // text is not taken for a placeholder.
    const QString filter = QStringLiteral("drawtext=fontfile=%1:text='%2':fontsize=44:fontcolor=black:x=30:y=40,"
                                          "drawtext=fontfile=%1:text='%3':fontsize=44:fontcolor=black:x=30:y=110")
                               .arg(fontFile, first, second);
    const auto run = ProcessRunner::runProcess(
        QStringLiteral("/usr/bin/ffmpeg"),
        {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=white:s=900x200", "-vf", filter,
         "-frames:v", "1", "-y", out},
        std::nullopt, 60);
    // An FFmpeg built without the text filter ends up here too, so the caller skips instead of
    // failing.
    if (!run || run->status != 0)
        return std::nullopt;
    QImage image(out);
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

TEST(VisionOCR, RecognisesRenderedText)
{
    qm::test::TempDir dir;
    const auto image = renderText(dir, QStringLiteral("The quick brown fox"), QStringLiteral("jumps over the lazy dog"));
    if (!image)
        GTEST_SKIP() << "ffmpeg with its text filter or the DejaVu font is missing";
    // Both modes must read the same words.
    for (bool accurate : {true, false}) {
        const auto text = VisionOCR::text(*image, accurate, 4000);
        ASSERT_TRUE(text) << accurate;
        EXPECT_TRUE(text->contains(QStringLiteral("quick brown fox"))) << text->toStdString();
        EXPECT_TRUE(text->contains(QStringLiteral("lazy dog"))) << text->toStdString();
        EXPECT_FALSE(text->contains(u'\n')) << "lines are joined with spaces";
    }
    // Engines belong to their thread; another thread gets its own.
    std::optional<QString> fromThread;
    // Joined at once, so the captured references outlive the thread and the result can be read on
    // the next line. The sentence has 43 characters, so a limit of 10 cuts it.
    std::thread([&] { fromThread = VisionOCR::text(*image, false, 10); }).join();
    ASSERT_TRUE(fromThread);
    EXPECT_EQ(fromThread->size(), 10);

    QImage blank(400, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // Nothing found is no value, not an empty text; a null image gives the same.
    EXPECT_FALSE(VisionOCR::text(blank, false, 4000));
    EXPECT_FALSE(VisionOCR::text(QImage(), false, 4000));
}

TEST(VisionOCR, TransparentBackgroundIsReadAsWhite)
{
    qm::test::TempDir dir;
    const auto image = renderText(dir, QStringLiteral("Transparent background"), QStringLiteral("stays readable"));
    if (!image)
        GTEST_SKIP() << "ffmpeg with its text filter or the DejaVu font is missing";
    // Black text on fully transparent black: read naively as grey it is black on black.
    QImage clear = image->convertToFormat(QImage::Format_ARGB32);
    // Darkness becomes opacity: white paper (255) gets alpha 0, black ink (0) gets 255, and an
    // edge pixel of 100 gets 155, so the smooth letter edges survive.
    for (int y = 0; y < clear.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(clear.scanLine(y));
        for (int x = 0; x < clear.width(); ++x)
            row[x] = qRgba(0, 0, 0, 255 - qGray(row[x]));
    }
    const auto text = VisionOCR::text(clear, true, 4000);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(QStringLiteral("readable"))) << text->toStdString();
}

TEST(VisionOCR, AssemblyRules)
{
    // "ab" is too short, but "a" and "b" pass as "a b": the joining space counts towards the three
    // characters.
    const struct {
        const char* name;
        QList<Observation> lines;
        std::optional<QString> expected;
    } cases[] = {
        {"confidence 0.29 is left out, 0.3 passes", {{"low", 0.29f}, {"kept", 0.3f}, {"also", 0.95f}}, QStringLiteral("kept also")},
        {"two characters are nothing", {{"ab", 0.9f}}, std::nullopt},
        {"three characters are text", {{"abc", 0.9f}}, QStringLiteral("abc")},
        {"two characters around a space", {{"a", 0.9f}, {"b", 0.9f}}, QStringLiteral("a b")},
        {"white space only", {{"  ", 0.9f}, {"\t", 0.9f}}, std::nullopt},
        {"trimmed at both ends", {{" lead", 0.9f}, {"trail ", 0.9f}}, QStringLiteral("lead trail")},
        {"nothing recognised", {}, std::nullopt},
        {"not a number is not confident", {{"nan", std::numeric_limits<float>::quiet_NaN()}}, std::nullopt},
    };
    // NaN compares false with any number, so the rule has to accept what reaches the floor;
    // rejecting what lies below it would let NaN through.
    for (const auto& c : cases)
        EXPECT_EQ(VisionOCR::assemble(c.lines, 4000), c.expected) << c.name;

    // Lines of 150 characters: the 27th brings the running total (length + 1
    // each) to 4077, so reading stops there and the result is cut to 4000.
    QList<Observation> many;
    for (int i = 0; i < 40; ++i)
        many.append({QString(150, QChar(u'a' + i % 26)), 0.9f});
    // Index 27 is the 28th line, the first one past the stopping point.
    many[27].text = QStringLiteral("MARKER");
    const auto text = VisionOCR::assemble(many, 4000);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 4000);
    EXPECT_FALSE(text->contains(QStringLiteral("MARKER")));
    // 26 x 151 = 3926, which leaves 4000 - 3926 = 74 characters of that line. Its letter is "a"
    // again, since 26 % 26 is 0.
    EXPECT_TRUE(text->endsWith(u' ' + QString(74, u'a'))); // the 27th line starts at 26 x 151
}

// The treemap's layout and colours as pure functions, and the canvas's
// pointer rules on a real widget offscreen.
#include "TreemapCanvas.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace qm {
namespace {

QList<FolderAggregate> folders(const QList<int64_t>& sizes)
{
    QList<FolderAggregate> out;
    for (int i = 0; i < sizes.size(); ++i)
        out << FolderAggregate{"D", QString("f%1").arg(i), QString("f%1").arg(i), sizes[i], 1, 0};
    return out;
}

void expectRects(const QList<QRectF>& got, const QList<QRectF>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (int i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x(), want[i].x(), 1e-9) << what << " tile " << i;
        EXPECT_NEAR(got[i].y(), want[i].y(), 1e-9) << what << " tile " << i;
        EXPECT_NEAR(got[i].width(), want[i].width(), 1e-9) << what << " tile " << i;
        EXPECT_NEAR(got[i].height(), want[i].height(), 1e-9) << what << " tile " << i;
    }
}

TEST(TreemapLayout, PlacesRowsAsTheSquarifiedRulesSay)
{
    const QRectF none(0, 0, 0, 0);
    struct Case {
        const char* what;
        QList<int64_t> sizes;
        QSizeF size;
        QList<QRectF> want;
    } cases[] = {
        {"600/300/100 on 300x200", {600, 300, 100}, {300, 200},
         {{0, 0, 180, 200}, {180, 0, 120, 150}, {180, 150, 120, 50}}},
        {"all zero", {0, 0}, {300, 200}, {none, none}},
        {"negative total", {-5, 2}, {300, 200}, {none, none}},
        {"one point wide", {10, 20}, {1, 200}, {none, none}},
        {"one point high", {10, 20}, {200, 1}, {none, none}},
        {"one folder covers all", {42}, {300, 200}, {{0, 0, 300, 200}}},
        // Square: the row runs down the left edge (width == height is vertical).
        {"square starts vertical", {50, 50}, {100, 100}, {{0, 0, 100, 50}, {0, 50, 100, 50}}},
        // Two halves on 200x100: one alone fits exactly (mismatch 0), both in
        // one row of side 100 would have mismatch 150, so each gets a row.
        {"wide canvas splits", {50, 50}, {200, 100}, {{0, 0, 100, 100}, {100, 0, 100, 100}}},
        // A zero-byte folder starting a row gets an empty tile; its
        // neighbours keep their areas.
        {"zero starts a row", {100, 0, 100}, {200, 100},
         {{0, 0, 100, 100}, {100, 0, 0, 0}, {100, 0, 100, 100}}},
    };
    for (const Case& c : cases)
        expectRects(TreemapCanvas::layout(folders(c.sizes), c.size), c.want, c.what);
}

TEST(TreemapLayout, AFolderLeavingTheMismatchUnchangedJoinsTheRow)
{
    // Four equal folders on 200x100. The first vertical row (side 100):
    // one tile t=50, length 100, mismatch 50; two tiles t=100, lengths 50,
    // mismatch 50: a tie, so the second joins. Three: t=150, length 33.3,
    // mismatch 116.7: closed. The rest fill the right half the same way.
    const QList<QRectF> got = TreemapCanvas::layout(folders({1, 1, 1, 1}), {200, 100});
    expectRects(got, {{0, 0, 100, 50}, {0, 50, 100, 50}, {100, 0, 100, 50}, {100, 50, 100, 50}}, "tie joins");
}

TEST(TreemapLayout, AZeroByteFolderJoiningARowHasZeroLength)
{
    // 100x100 with 2500, 0 and 7500 points of area: the first alone has
    // thickness 25 and mismatch 75; the empty one adds a mismatch of 25, so
    // it joins with length 0; the third would raise it to 100 and starts the
    // next row, keeping its whole area.
    expectRects(TreemapCanvas::layout(folders({1, 0, 3}), {100, 100}),
                {{0, 0, 25, 100}, {0, 100, 25, 0}, {25, 0, 75, 100}}, "zero joins");
    // When it cannot join it starts a row of its own and gets an empty tile.
    const QList<QRectF> alone = TreemapCanvas::layout(folders({5, 0}), {200, 100});
    EXPECT_EQ(alone[0], QRectF(0, 0, 200, 100));
    EXPECT_EQ(alone[1].size(), QSizeF(0, 0));
}

TEST(TreemapColour, HashesTheUtf8BytesWithWrap)
{
    struct Case {
        QString name;
        int64_t hash;
        int index;
    } cases[] = {
        {"abc", 96354, 2},
        {"", 0, 0},
        // "é" is two bytes, 0xC3 0xA9: (0*31+195)*31+169.
        {QString::fromUtf8("é"), 195 * 31 + 169, (195 * 31 + 169) % 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TreemapCanvas::nameHash(c.name), c.hash) << c.name.toStdString();
        EXPECT_EQ(TreemapCanvas::colorIndex(c.name), c.index) << c.name.toStdString();
    }
    // A long name wraps around 64 bits the two's-complement way.
    const QString longName(40, QLatin1Char('z'));
    uint64_t h = 0;
    for (int i = 0; i < 40; ++i)
        h = h * 31 + 'z';
    EXPECT_EQ(TreemapCanvas::nameHash(longName), int64_t(h));
    EXPECT_EQ(TreemapCanvas::color("abc"), QColor::fromRgbF(0.55f, 0.38f, 0.22f));
    EXPECT_EQ(TreemapCanvas::color("Photos"), TreemapCanvas::color("Photos"));
}

TEST(TreemapLabels, OnlyStrictlyLargerThan56By28)
{
    EXPECT_FALSE(TreemapCanvas::hasLabel(QRectF(0, 0, 56, 100)));
    EXPECT_FALSE(TreemapCanvas::hasLabel(QRectF(0, 0, 100, 28)));
    EXPECT_TRUE(TreemapCanvas::hasLabel(QRectF(0, 0, 56.5, 28.5)));
    const FolderAggregate one{"D", "a", "a", 2'000'000, 1, 0};
    EXPECT_EQ(TreemapCanvas::tooltip(one), QString("a\n2 MB · 1 files\nDouble-click to open"));
}

TEST(TreemapCanvasPointer, HoverSelectAndOpen)
{
    TreemapCanvas canvas;
    canvas.setMinimumHeight(0); // the screen's own minimum aside
    canvas.resize(300, 200);
    canvas.setFolders(folders({600, 300, 100}));
    canvas.show();
    QSignalSpy entered(&canvas, &TreemapCanvas::tileEntered);
    QSignalSpy left(&canvas, &TreemapCanvas::tileLeft);
    QSignalSpy selected(&canvas, &TreemapCanvas::selectRequested);
    QSignalSpy opened(&canvas, &TreemapCanvas::openRequested);

    QTest::mouseMove(&canvas, QPoint(50, 50));
    QTest::mouseMove(&canvas, QPoint(250, 50)); // straight onto the neighbour
    ASSERT_EQ(entered.size(), 2);
    EXPECT_EQ(entered[1][0].toString(), QString("D|f1"));
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0][0].toString(), QString("D|f0"));

    QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(250, 180));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0][0].toString(), QString("D|f2"));
    QTest::mouseDClick(&canvas, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].value<FolderAggregate>().path, QString("f0"));

    // Nothing to hit on an all-zero level.
    canvas.setFolders(folders({0, 0}));
    EXPECT_FALSE(canvas.tileAt(QPointF(10, 10)));
}

} // namespace
} // namespace qm

// The wrapping layout measures and places as the dashboard and the tag
// chips rely on: width includes the trailing spacing, nothing is shrunk.
#include "FlowLayout.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

using namespace qm;

// Checks the wrapping arithmetic on plain sizes first, then the same rules on real labels in a
// widget. A child wraps when its own right edge passes the width; the spacing after it does not
// count for that, only for the reported width, which is capped at the width given.
TEST(FlowLayoutMeasure, followsTheWrappingRules)
{
    struct Case {
        const char* name;
        QList<QSize> sizes;
        std::optional<int> width;
        QSize expected;
    };
    // Without a width, 250 + 6 + 250 + 6 gives 512; the third child would end at 762, past 600, so
    // it starts a second line and the height is 10 + 6 + 10.
    const Case cases[] = {
        {"no children take no space", {}, 300, {0, 0}},
        {"no proposed width wraps at 600", {{250, 10}, {250, 10}, {250, 10}}, std::nullopt, {512, 26}},
        {"one child reports its width plus spacing", {{100, 20}}, 300, {106, 20}},
        {"the spacing is capped at the width", {{298, 20}}, 300, {300, 20}},
        {"a child wider than the width sits alone", {{50, 10}, {400, 30}, {50, 10}}, 300, {300, 10 + 6 + 30 + 6 + 10}},
        {"the first child of a line is never moved", {{400, 30}}, 300, {300, 30}},
        {"ending exactly at the edge stays", {{144, 10}, {150, 10}}, 300, {300, 10}},
        {"next line below the tallest", {{100, 40}, {100, 10}, {200, 5}}, 250, {212, 40 + 6 + 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlowLayout::measure(c.sizes, 6, c.width), c.expected);
    }
}

TEST(FlowLayoutPlace, breaksLinesAsTheMeasurementDoes)
{
    // The right edge is 10 + 250 = 260. The third child would span 222 to 422, so it moves down to
    // 20 + 40 + 6 = 66.
    const QList<QSize> sizes = {{100, 40}, {100, 10}, {200, 5}, {500, 8}};
    const QList<QRect> places = FlowLayout::place(sizes, 6, QRect(10, 20, 250, 500));
    ASSERT_EQ(places.size(), 4);
    EXPECT_EQ(places[0], QRect(10, 20, 100, 40));
    EXPECT_EQ(places[1], QRect(116, 20, 100, 10)) << "tops aligned within the line";
    EXPECT_EQ(places[2], QRect(10, 66, 200, 5)) << "below the tallest plus spacing";
    EXPECT_EQ(places[3], QRect(10, 77, 500, 8)) << "not shrunk, alone on its line";
}

TEST(FlowLayoutWidget, givesItsChildrenTheirSizeHintsAndHeightForWidth)
{
    QWidget host;
    auto* flow = new FlowLayout(6, &host);
    QList<QLabel*> labels;
    for (int i = 0; i < 5; ++i) {
        auto* l = new QLabel(QStringLiteral("tag number %1").arg(i));
        l->setFixedSize(80, 20);
        flow->addWidget(l);
        labels << l;
    }
    EXPECT_TRUE(flow->hasHeightForWidth());
    // Two labels end at 166 and a third would end at 252, so five labels need three lines.
    EXPECT_EQ(flow->heightForWidth(200), 20 + 6 + 20 + 6 + 20);
    EXPECT_EQ(flow->sizeHint(), QSize(5 * 86, 20));
    flow->setGeometry(QRect(0, 0, 200, 100));
    EXPECT_EQ(labels[2]->geometry(), QRect(0, 26, 80, 20));
    delete labels[0];
    EXPECT_EQ(flow->count(), 4) << "a deleted child leaves the layout";
}

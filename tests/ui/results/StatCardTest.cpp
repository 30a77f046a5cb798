// The stat card shrinks a long value before it cuts it, and never below 60 %.
#include "StatCard.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace qm;

TEST(StatCard, shrinksALongValueDownTo60PercentBeforeCuttingIt)
{
    // A short value at a generous width gives the unshrunk size that the tight card is compared
    // with.
    StatCard wide("Devices", "12", "externaldrive", "3 online", nullptr);
    wide.resize(400, 140);
    wide.show();
    const int full = wide.valuePixelSize();

    StatCard tight("Catalogued", "1,234,567,890 files", "doc", "across every device", nullptr);
    tight.resize(200, 140);
    tight.show();
    EXPECT_LT(tight.valuePixelSize(), full);
    // Sizes are whole pixels, so one pixel is allowed for rounding: at a scale of 0.6, a full size
    // of 30 gives 18, and 17 still passes.
    EXPECT_GE(tight.valuePixelSize(), int(full * StatCard::leastValueScale) - 1);

    StatCard tiny("Catalogued", "1,234,567,890 files", "doc", "", nullptr);
    tiny.resize(90, 140);
    tiny.show();
    QStringList shown;
    for (QLabel* l : tiny.findChildren<QLabel*>())
        shown << l->text();
    EXPECT_TRUE(shown.join('|').contains(QChar(0x2026))) << "cut with an ellipsis once at its least size";
    EXPECT_EQ(tiny.value(), "1,234,567,890 files") << "the value itself is kept whole";
}

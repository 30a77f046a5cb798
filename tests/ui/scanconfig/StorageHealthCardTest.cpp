// The catalog storage card: the spinner until the first measurement, the
// five figures in the chosen units, and the low-space warning decided at
// each paint from the free space (injected here) and "minFreeSpaceMB".
#include "AppCoreFixture.h"

#include "ByteCountFormat.h"
#include "StorageHealthCard.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>

namespace qm::test {
namespace {

class StorageHealthCardTest : public AppCoreFixture {
protected:
    // The unit style is a static setting, so a test that switches it on would change the figures
    // of the tests after it.
    void TearDown() override { ByteCountFormat::setUseBinary(false); }
    // Tells whether the child would show if the card did, so it doesn't depend on the card's own
    // window. A name that finds nothing counts as not showing.
    static bool shows(QWidget& card, const char* name)
    {
        QWidget* w = card.findChild<QWidget*>(name);
        return w && w->isVisibleTo(&card);
    }
    static void waitMeasured(StorageHealthCard& card)
    {
        QSignalSpy spy(&card, &StorageHealthCard::measured);
        // If the measurement is already in, its signal may not come again, so waiting for it would
        // run to the deadline. The footprint is therefore checked first.
        ASSERT_TRUE(card.footprint() || spy.wait(10000));
    }
};

TEST_F(StorageHealthCardTest, OnlyTheSpinnerShowsBeforeTheFirstMeasurement)
{
    StorageHealthCard card(app(), [](const QString&) { return std::optional<int64_t>(1'000'000'000'000); });
    card.show();
    EXPECT_FALSE(card.footprint());
    EXPECT_TRUE(shows(card, "storageSpinner"));
    EXPECT_FALSE(shows(card, "storageFigures"));
    EXPECT_FALSE(shows(card, "storageWarning"));
    waitMeasured(card);
    EXPECT_FALSE(shows(card, "storageSpinner"));
    EXPECT_TRUE(shows(card, "storageFigures"));
    EXPECT_FALSE(shows(card, "storageWarning")) << "a terabyte free is plenty";
    QStringList labels;
    for (QLabel* l : card.findChildren<QLabel*>("storageLabel"))
        labels << l->text();
    EXPECT_EQ(labels, (QStringList{"Catalog size", "Free on this volume", "Database", "Thumbnails", "Meaning vectors"}));
    // Values and labels are in the same order, so index 3 is the thumbnails figure.
    EXPECT_EQ(card.findChildren<QLabel*>("storageValue").value(3)->text(), "Zero KB") << "no thumbnails yet";
}

TEST_F(StorageHealthCardTest, TheFiguresFollowBinaryUnitsWhileTheWarningStaysInFileStyle)
{
    // The first figure is the total, 3,000,000 bytes: 2.9 MB when divided by 1,048,576. The
    // database figure includes "other": 1,500,000 bytes, which is 1.5 MB in decimal units and 1.4
    // MB in binary.
    CatalogFootprint f;
    f.database = 1'000'000;
    f.other = 500'000;
    f.thumbnails = 1'500'000;
    const auto file = StorageFigures::figures(f);
    EXPECT_EQ(file[1].second, "-") << "an unreadable volume";
    EXPECT_EQ(file[2].second, "1.5 MB");
    ByteCountFormat::setUseBinary(true);
    const auto binary = StorageFigures::figures(f);
    EXPECT_EQ(binary[0].second, "2.9 MB");
    EXPECT_EQ(binary[2].second, "1.4 MB");

    // The limit is in binary megabytes: 1024 * 1,048,576 = 1,073,741,824 bytes, worded as 1.07 GB.
    // 800,000,000 is below it, so the warning shows. Binary units are still on here, and the
    // sentence must ignore them.
    defaults.set(QStringLiteral("minFreeSpaceMB"), 1024);
    std::optional<int64_t> free = 800'000'000;
    // The variable is captured by reference, so assigning to it later changes what the card reads
    // at its next paint.
    StorageHealthCard card(app(), [&free](const QString&) { return free; });
    card.show();
    waitMeasured(card);
    // repaint() paints before it returns, while update() would wait for the event loop and leave
    // the check below too early.
    card.repaint();
    ASSERT_TRUE(shows(card, "storageWarning"));
    EXPECT_EQ(card.findChild<QLabel*>("storageWarningText")->text(),
              "Low disk space: 800 MB free on the catalog volume, 1.07 GB needed. Free some space to continue. "
              "Scans and indexing pause until there is room.");

    // Room made elsewhere shows at the next paint, without a new measurement.
    free = 2'000'000'000;
    card.repaint();
    EXPECT_FALSE(shows(card, "storageWarning"));
    free.reset();
    card.repaint();
    EXPECT_FALSE(shows(card, "storageWarning")) << "an unreadable volume gives no warning";
}

} // namespace
} // namespace qm::test

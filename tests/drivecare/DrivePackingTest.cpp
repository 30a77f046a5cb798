/*
 * Checks how folders are spread over drives: largest first, each onto the first drive in the given
 * order with enough room left, and the rest reported as leftovers. A plan is flattened into one
 * string, so each case in the table compares placement and order at once.
 */
#include "DrivePacking.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

FolderAggregate folder(const QString& name, int64_t bytes)
{
    return {QStringLiteral("SRC"), name, name, bytes, 1, 0};
}

// "folder>drive" for each assignment, in order, then "|" and the leftovers.
QString placed(const PackPlan& plan)
{
    QStringList parts;
    for (const PackAssignment& a : plan.assignments) {
        EXPECT_EQ(a.id(), a.destinationDeviceID + QLatin1Char('|') + a.folder.id());
        parts << a.folder.name + QLatin1Char('>') + a.destinationLabel;
    }
    QStringList left;
    for (const FolderAggregate& f : plan.leftover)
        left << f.name;
    // The separator is there even when a side is empty: " | y x" means nothing was placed, "55>A |
    // " that nothing was left.
    return parts.join(QLatin1Char(' ')) + QStringLiteral(" | ") + left.join(QLatin1Char(' '));
}

TEST(DrivePackingTest, firstFitDecreasing)
{
    struct Case {
        const char* what;
        QList<FolderAggregate> folders;
        QList<PackDestination> destinations;
        QString expected;
    };
    const PackDestination a{"ID-A", "A", 100};
    const PackDestination b{"ID-B", "B", 60};
    // In the second case 70 leaves A with 30, so 50 goes to B and leaves 10, and 40 fits neither.
    // The 55 goes to A although B would be the tighter fit. Leftovers too run from large to small,
    // and folders of zero or fewer bytes appear on neither side.
    const Case cases[] = {
        {"no destinations", {folder("x", 5), folder("y", 50), folder("z", 0)}, {}, " | y x"},
        {"70, 50 and 40 onto 100 and 60", {folder("40", 40), folder("70", 70), folder("50", 50)}, {a, b},
         "70>A 50>B | 40"},
        {"equality fits", {folder("100", 100), folder("60", 60)}, {a, b}, "100>A 60>B | "},
        {"the remainder after a placement fits exactly", {folder("70", 70), folder("30", 30)}, {a}, "70>A 30>A | "},
        {"equal sizes keep their input order", {folder("p", 60), folder("q", 60), folder("r", 60)}, {a, b},
         "p>A q>B | r"},
        {"first fit, not best fit", {folder("55", 55)}, {a, b}, "55>A | "},
        {"no room on a full or overdrawn drive, empty folders dropped",
         {folder("one", 1), folder("none", 0), folder("less", -5)},
         {{"ID-Z", "Z", 0}, {"ID-N", "N", -10}}, " | one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(placed(DrivePacking::pack(c.folders, c.destinations)), c.expected);
    }
}

TEST(DrivePackingTest, assignmentsCarryTheDestinationAndTheWholeFolder)
{
    const FolderAggregate f{"SRC", "Photos", "Photos", 70, 12, 0};
    const PackPlan plan = DrivePacking::pack({f}, {{"ID-A", "Shelf A", 100}});
    EXPECT_EQ(plan, (PackPlan{{{"ID-A", "Shelf A", f}}, {}}));
}

} // namespace
} // namespace qm

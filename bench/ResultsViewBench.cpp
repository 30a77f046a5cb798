// The results presentations offscreen on a 10,000-row result (ten pages of
// 1000): the table model rebuilt page by page as pages arrive, then one
// scroll pass that paints every viewport of the table, the grouped list (by
// folder) and the icon grid. The same passes run over a QStandardItemModel
// with the same texts and Qt's default delegate, the floor a painting
// delegate is measured against. Prints ms per page, ms per frame and the
// ratio to the baseline.
#include "AppState.h"
#include "BenchAppState.h"
#include "BenchTiming.h"
#include "DisplayPrefs.h"
#include "ResultCellDelegates.h"
#include "ResultsModel.h"
#include "ResultsRules.h"
#include "ResultsTableModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>
#include <QUuid>

#include <cstdio>

using namespace qm;
using bench::Clock;
using bench::msSince;

namespace {

// Everything derives from the row number, so two runs with the same count differ only in the ids
// passed in. The cycles of 5 kinds, 7 for snapshots and 11 for deletions share no factor, so all
// their combinations turn up within 385 rows.
QList<CatalogRow> makeRows(int count, const QString& device, const QString& volume)
{
    static const ItemKind kinds[] = {ItemKind::image, ItemKind::pdf, ItemKind::text, ItemKind::video, ItemKind::folder};
    QList<CatalogRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        CatalogRow r;
        r.id = i + 1;
        r.deviceID = device;
        r.volumeID = volume;
        r.kind = kinds[i % 5];
        r.isDir = r.kind == ItemKind::folder;
        // Fifty consecutive rows share a parent: row 260 lands in "Projects/1/part 5". 10,000 rows
        // give 200 distinct folders, which is what the grouping by folder has to work with.
        r.parent = QStringLiteral("Projects/%1/part %2").arg(i / 250).arg(i / 50);
        r.name = QStringLiteral("report %1 draft.%2").arg(i).arg(r.isDir ? QString() : QStringLiteral("txt"));
        r.path = r.parent + QLatin1Char('/') + r.name;
        r.size = 1000 + i * 37;
        // The dates wrap after 1500 days, so row 1500 has the same date as row 0.
        r.modified = QDateTime(QDate(2020, 1, 1), QTime(9, 0), Qt::UTC).addDays(i % 1500);
        r.snapCount = i % 7 == 0 ? 3 : 0;
        r.deleted = i % 11 == 0;
        rows << r;
    }
    return rows;
}

// Paints every viewport from top to bottom; ms per frame.
double scrollPass(QAbstractScrollArea& view)
{
    // The size is read once, so the view must already be shown and laid out when it comes here;
    // configureTable or the grid's own setup sees to that.
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = view.verticalScrollBar();
    // At least 1, since a step of 0 would never reach the bar's maximum and the loop would not
    // end.
    const int step = std::max(1, view.viewport()->height());
    int frames = 0;
    const auto t0 = Clock::now();
    // The end test comes after the painting, so a view with nothing to scroll still gives one
    // frame and the division below is never by zero. With a maximum of 1500 and a step of 700, y
    // runs 0, 700, 1400, 2100; the bar clamps the last to 1500, making four frames.
    for (int y = 0;; y += step) {
        bar->setValue(y);
        // Layout and scroll work that the view has put off happens here, inside the timing, so it
        // counts towards the frame.
        QApplication::processEvents();
        frame.fill(Qt::white);
        view.viewport()->render(&frame);
        ++frames;
        if (y >= bar->maximum())
            break;
    }
    return msSince(t0) / frames;
}

// Both sides of a comparison go through this, so they paint at the same window size. Call it last,
// after the model and delegates are set: it shows the view and lets the first layout and paint
// happen before any timing.
void configureTable(QTreeView& view)
{
    view.setRootIsDecorated(false);
    // The view measures one row and uses that height for the rest, instead of asking the delegate
    // about all 10,000.
    view.setUniformRowHeights(true);
    view.resize(1100, 700);
    view.show();
    QApplication::processEvents();
}

// The texts come from a temporary ResultsTableModel and are copied into plain items, so nothing
// refers to it after the return. The new model owns its items and belongs to the parent.
QStandardItemModel* standardTable(AppState& app, const QList<CatalogRow>& rows, QObject* parent)
{
    auto* model = new QStandardItemModel(0, ResultsRules::columnCount, parent);
    ResultsTableModel texts(app);
    texts.setRows(rows);
    for (int r = 0; r < rows.size(); ++r) {
        QList<QStandardItem*> items;
        for (int c = 0; c < ResultsRules::columnCount; ++c)
            items << new QStandardItem(texts.index(r, c).data().toString());
        model->appendRow(items);
    }
    return model;
}

// A ratio above 1 means our view is slower: 6 ms against 4 ms prints 1.50. A baseline of 0 prints
// 0 instead of dividing.
void print(const char* what, double ours, double base)
{
    std::printf("%-34s %8.3f ms/frame   baseline %8.3f ms/frame   ratio %5.2f\n", what, ours, base, base > 0 ? ours / base : 0);
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bench::BenchAppState core;
    AppState& app = core.app();
    const QString device = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QList<CatalogRow> rows = makeRows(10000, device, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    ResultsModel results;

    // Pages arriving: the model grows by 1000 rows each time.
    {
        // Declared before the view, so the view is destroyed first and never outlives its model.
        ResultsTableModel model(app);
        QTreeView view;
        view.setModel(&model);
        configureTable(view);
        std::vector<double> pages;
        for (int p = 1; p <= 10; ++p) {
            const auto t0 = Clock::now();
            // Each call passes the whole result so far, not just the new page: 1000 rows at p = 1,
            // all 10,000 at p = 10. Taking the slice is part of the time.
            model.setRows(rows.mid(0, p * 1000));
            QApplication::processEvents();
            pages.push_back(msSince(t0));
        }
        std::vector<double> rebuilt;
        for (int p = 1; p <= 10; ++p) {
            const auto t0 = Clock::now();
            // The slice starts at row 9000 for p = 1 and at 0 for p = 10, so the row counts match
            // those of the loop above.
            model.setRows(rows.mid(10000 - p * 1000)); // a different first row: a full reset
            QApplication::processEvents();
            rebuilt.push_back(msSince(t0));
        }
        std::printf("table model, page appended          median %7.3f ms   worst %7.3f ms\n",
                    bench::percentile(pages, 0.5), bench::percentile(pages, 1));
        std::printf("table model, rebuilt from scratch   median %7.3f ms   worst %7.3f ms\n",
                    bench::percentile(rebuilt, 0.5), bench::percentile(rebuilt, 1));
    }

    // The table.
    double tableOurs = 0, tableBase = 0;
    {
        ResultsTableModel model(app);
        model.setRows(rows);
        QTreeView view;
        view.setModel(&model);
        // A view does not own its delegates; having the view as parent is what frees them.
        auto* name = new NameCellDelegate(app, results, true, &view);
        view.setItemDelegateForColumn(0, name);
        view.setItemDelegateForColumn(int(ResultsRules::Column::device), new DeviceCellDelegate(app, "Unknown", &view));
        view.setItemDelegateForColumn(int(ResultsRules::Column::availability), new AvailabilityCellDelegate(app, &view));
        auto* secondary = new SecondaryTextDelegate(&view);
        for (int c : {1, 2, 3, 5})
            view.setItemDelegateForColumn(c, secondary);
        configureTable(view);
        tableOurs = scrollPass(view);
    }
    {
        QTreeView view;
        QStandardItemModel* model = standardTable(app, rows, &view);
        view.setModel(model);
        configureTable(view);
        tableBase = scrollPass(view);
    }
    print("table, 10,000 rows", tableOurs, tableBase);

    // The grouped list, by folder.
    double groupedOurs = 0, groupedBase = 0;
    {
        QTreeView view;
        auto* model = new ResultsGroupedModel(app, rows, GroupBy::folder, &view);
        view.setModel(model);
        view.setItemsExpandable(false);
        // Sections start collapsed, and without this the pass would paint only their heads.
        // Switching off expansion by the user does not stop this call.
        view.expandAll();
        view.setItemDelegateForColumn(0, new NameCellDelegate(app, results, false, &view));
        view.setItemDelegateForColumn(1, new DeviceCellDelegate(app, QString(), &view));
        configureTable(view);
        groupedOurs = scrollPass(view);
        auto* standard = new QStandardItemModel(0, model->columnCount(), &view);
        // Rebuilds the same two levels from the model's own texts: a head item for each section,
        // with that section's rows as its children.
        for (int g = 0; g < model->rowCount(); ++g) {
            const QModelIndex section = model->index(g, 0);
            auto* head = new QStandardItem(section.data().toString());
            for (int r = 0; r < model->rowCount(section); ++r) {
                QList<QStandardItem*> items;
                for (int c = 0; c < model->columnCount(); ++c)
                    items << new QStandardItem(model->index(r, c, section).data().toString());
                head->appendRow(items);
            }
            standard->appendRow(head);
        }
        // Its model belongs to the earlier view, which is destroyed after this one.
        QTreeView base;
        base.setModel(standard);
        base.expandAll();
        configureTable(base);
        groupedBase = scrollPass(base);
    }
    print("grouped list by folder", groupedOurs, groupedBase);

    // The icon grid at the medium size.
    double gridOurs = 0, gridBase = 0;
    {
        ResultsTableModel model(app);
        model.setRows(rows);
        QListView view;
        view.setViewMode(QListView::IconMode);
        view.setResizeMode(QListView::Adjust);
        view.setMovement(QListView::Static);
        view.setUniformItemSizes(true);
        view.setModel(&model);
        const double side = gridCell(IconSize::medium);
        auto* cell = new GridCellDelegate(app, side, &view);
        view.setItemDelegate(cell);
        view.resize(1100, 700);
        view.show();
        // The viewport has its real width only after this, and the column width below is worked
        // out from it.
        QApplication::processEvents();
        const double column = ResultsRules::gridColumnWidth(view.viewport()->width(), side);
        cell->setColumnWidth(column);
        // Leaves 12 pixels beyond the cell both ways; a column of 150.7 is cut to 150 and gives a
        // grid 162 wide.
        view.setGridSize(QSize(int(column) + 12, GridCellDelegate::cellHeight(side, view.font()) + 12));
        // The new grid size calls for another layout, done here so that the first timed frame does
        // not pay for it.
        QApplication::processEvents();
        gridOurs = scrollPass(view);

        QListView base;
        base.setViewMode(QListView::IconMode);
        base.setResizeMode(QListView::Adjust);
        base.setMovement(QListView::Static);
        base.setUniformItemSizes(true);
        auto* standard = new QStandardItemModel(&base);
        for (const CatalogRow& r : rows)
            standard->appendRow(new QStandardItem(r.name));
        base.setModel(standard);
        // The same grid in a window of the same size, so both passes lay out their cells alike.
        base.setGridSize(view.gridSize());
        base.resize(1100, 700);
        base.show();
        QApplication::processEvents();
        gridBase = scrollPass(base);
    }
    print("icon grid, medium cells", gridOurs, gridBase);
    return 0;
}

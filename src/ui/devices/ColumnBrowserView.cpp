/*
 * Shows a device's folders side by side in columns of fixed width. A column chain holds the open
 * levels, a tree model presents them to the column view, and a change of the view's current row
 * goes back to the chain as a selection. When the chain then resets, trims or appends columns, the
 * view scrolls to the last one.
 */
#include "ColumnBrowserView.h"

#include "AppState.h"
#include "BrowserModel.h"
#include "ColumnChain.h"
#include "ColumnTreeModel.h"
#include "Device.h"
#include "DisplayPrefs.h"

#include <QColumnView>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace qm {

// Columns of one fixed width, without resize grips, drawn as plain lists.
class QmColumnView : public QColumnView {
public:
    explicit QmColumnView(QWidget* parent) : QColumnView(parent)
    {
        setResizeGripsVisible(false);
        setColumnWidths(QList<int>(256, ColumnBrowserView::columnWidth));
        setSelectionMode(QAbstractItemView::SingleSelection);
        setFrameShape(QFrame::NoFrame);
    }

protected:
    QAbstractItemView* createColumn(const QModelIndex& rootIndex) override
    {
        QAbstractItemView* column = QColumnView::createColumn(rootIndex);
        column->setFrameShape(QFrame::NoFrame);
        column->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Equal minimum and maximum widths pin the column, whatever the layout asks for.
        column->setMinimumWidth(ColumnBrowserView::columnWidth);
        column->setMaximumWidth(ColumnBrowserView::columnWidth);
        return column;
    }
};

ColumnBrowserView::ColumnBrowserView(AppState& app, const Device& device, BrowserModel& model, QWidget* parent)
    : QWidget(parent), app_(app)
{
    chain_ = new ColumnChain(app, model, device.idText(), {}, this);
    tree_ = new ColumnTreeModel(app, *chain_, app.display(), this);
    view_ = new QmColumnView(this);
    const int side = listIcon(app.display().iconSize());
    view_->setIconSize(QSize(side, side));
    // Comes before the connection below, because setting a model gives the view a new selection
    // model.
    view_->setModel(tree_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    // The view's current row is the selection of the column it sits in; a
    // cleared selection never reaches the chain as a row.
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        const int k = tree_->columnOf(current);
        const CatalogRow* row = tree_->rowAt(current);
        // Both the column number and the row are checked, since the number is used to index the
        // chain's columns.
        if (k < 0 || !row || k >= chain_->columns().size())
            return;
        chain_->select(row->id, chain_->columns()[k].parent);
    });
    // Scrolling waits for the event loop, so the view can lay out its columns first; read at once,
    // the scroll bar's maximum could still be that of the old columns. Passing this as context
    // cancels the call if the widget is gone.
    for (auto signal : {&ColumnChain::reset, &ColumnChain::trimmed, &ColumnChain::appended})
        connect(chain_, signal, this, [this] { QTimer::singleShot(0, this, &ColumnBrowserView::scrollToLast); });
}

ColumnBrowserView::~ColumnBrowserView() = default;

QWidget* ColumnBrowserView::columnView() const
{
    return view_;
}

void ColumnBrowserView::scrollToLast()
{
    if (chain_->columns().isEmpty())
        return;
    QScrollBar* bar = view_->horizontalScrollBar();
    bar->setValue(bar->maximum());
}

} // namespace qm

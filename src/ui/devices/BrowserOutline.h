#pragma once
// The device browser's outline table: a QTreeView over the tree adapter
// with the four columns, whose branch area draws the chevron of each
// container (pointing down while it is open) in place of tree lines, and
// whose name cell draws the item's icon, its display name, a red "removed"
// tag and the snapshot count. Expanding and collapsing go through the tree's
// own machinery (the chevron, the arrow keys); the host turns them into
// toggles of the browser model. A double-click never expands here: it is the
// host's primary action.
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace qm {

class AppState;
class BrowserTreeModel;

class BrowserNameDelegate : public QStyledItemDelegate {
public:
    BrowserNameDelegate(AppState& app, const BrowserTreeModel& model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    AppState& app_;
    const BrowserTreeModel& model_;
    mutable QHash<QString, QPixmap> symbols_; // main thread only
};

class BrowserOutline : public QTreeView {
    Q_OBJECT
public:
    static constexpr int indentStep = 16;

    BrowserOutline(AppState& app, BrowserTreeModel& model, QWidget* parent = nullptr);
    BrowserTreeModel& treeModel() const { return model_; }
    // The chevron's rectangle of a row, in viewport coordinates.
    QRect chevronRect(const QModelIndex& index) const;

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    BrowserTreeModel& model_;
};

} // namespace qm

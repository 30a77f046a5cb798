#pragma once
// The column mode of the device browser: the browsed volume as side-by-side
// columns of 240 pixels, the first listing the browser's current folder and
// each further one the container selected to its left. A selection shows its
// row in the inspector; the columns never move the browser's folder or
// breadcrumb. The chain of columns and its loading rules are ColumnChain's;
// this is the QColumnView over its tree model, and the hook that turns the
// view's current row into the chain's selection.
#include <QString>
#include <QWidget>

namespace qm {

class AppState;
class BrowserModel;
class ColumnChain;
class ColumnTreeModel;
class Device;
class QmColumnView;

class ColumnBrowserView : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 240;

    ColumnBrowserView(AppState& app, const Device& device, BrowserModel& model, QWidget* parent = nullptr);
    ~ColumnBrowserView() override;

    ColumnChain& chain() const { return *chain_; }
    ColumnTreeModel& treeModel() const { return *tree_; }
    QWidget* columnView() const;

private:
    void scrollToLast();

    AppState& app_;
    ColumnChain* chain_;
    ColumnTreeModel* tree_;
    QmColumnView* view_;
};

} // namespace qm

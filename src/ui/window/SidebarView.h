#pragma once
// The source list: a tree over SidebarModel with the scan status panel along
// its bottom edge. The selection is bound both ways to
// AppState.sidebarSelection: choosing a row stores its value, and a change
// made anywhere else moves the highlight (or clears it). A delegate draws
// the badges, the device rows' busy indicator (animated by a timer that
// runs only while some row is busy) and status dots. The context menus of
// devices and smart folders come from their menu models; renaming is a
// small dialog, removal a confirmation, both window-modal.
//
// The smart-folder badges are recounted when the list is shown and after
// every change of AppState.catalogRevision; the core keeps only the newest
// pass's answer.
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class QTimer;
class QTreeView;

namespace qm {

class AppState;
class Device;
class ScanFeed;
class ScanStatusPanel;
class SidebarModel;

class SidebarView : public QWidget {
    Q_OBJECT
public:
    // `feed` is the coordinator's list when null.
    explicit SidebarView(AppState& app, ScanFeed* feed = nullptr, QWidget* parent = nullptr);

    QTreeView* tree() const { return tree_; }
    SidebarModel* model() const { return model_; }
    ScanStatusPanel* scanPanel() const { return panel_; }
    bool isAnimating() const;

    // The context menu of the row at a point of the tree's viewport; it
    // shows without blocking. The one open now, if any.
    void showContextMenu(const QPoint& viewportPos);
    QMenu* contextMenu() const { return menu_; }
    QDialog* renameDialog() const { return renameDialog_; }
    QMessageBox* removeDialog() const { return removeDialog_; }

    void openRename(Device& device);
    void openRemove(Device& device);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyExpansion();
    void followSelection();
    void selectionMade();

    AppState& app_;
    ScanFeed* feed_ = nullptr;
    SidebarModel* model_ = nullptr;
    QTreeView* tree_ = nullptr;
    ScanStatusPanel* panel_ = nullptr;
    QTimer* spinner_ = nullptr;
    bool syncing_ = false;
    QPointer<QMenu> menu_;
    QPointer<QDialog> renameDialog_;
    QPointer<QMessageBox> removeDialog_;
    QPointer<Device> renameTarget_;
    QString renameText_;
    QPointer<Device> removeTarget_;
};

} // namespace qm

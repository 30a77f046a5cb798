#pragma once
// What the content column shows for a device of the source list: its
// catalogued contents volume by volume and folder by folder, connected or
// not. A header names the device with its state and summary and offers the
// mode switch, the removed-items switch, rescan (or the scan under way),
// eject and Get Info; below it the breadcrumb bar; then the volume chooser,
// an empty state, the outline table or the column browser.
//
// The view drives one BrowserModel: it resets folder, volume and expansion
// when it is pointed at a device (and takes a pending browse target of that
// device), reloads when the folder, volume or removed-items switch changes,
// when a header click changes the sort, and when the catalog revision moves.
// Reloads asked for in one turn of the event loop are made once, at the
// start of the next; the model's generation ticket keeps only the newest
// answer anyway. The selection (item ids) feeds the inspector.
//
// Main thread only.
#include "BrowserModel.h"
#include "DeviceBrowserRules.h"

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

namespace qm {

class ElidedLabel;
class IconsWhenNarrow;

class AppState;
class BreadcrumbBar;
class BrowserOutline;
class BrowserTreeModel;
class ColumnBrowserView;
class Device;
class StatusDot;
class VolumeChooser;

class DeviceBrowserView : public QWidget {
    Q_OBJECT
public:
    DeviceBrowserView(AppState& app, const QUuid& deviceID, QWidget* parent = nullptr);
    ~DeviceBrowserView() override;

    const QUuid& deviceID() const { return deviceID_; }
    // Points the view at another device (folder, volume, expansion and
    // selection start afresh).
    void setDeviceID(const QUuid& deviceID);

    BrowserModel& model() { return model_; }
    BrowserMode mode() const { return mode_; }
    void setMode(BrowserMode mode);
    const QSet<int64_t>& selection() const { return selection_; }
    // As a click would set it; the inspector follows.
    void setSelection(const QSet<int64_t>& ids);
    DeviceBrowserRules::Content contentState() const { return shown_; }
    // The rows the outline shows.
    QList<BrowserRow> visibleRows() const;

    // The header's sort request: the model's key and direction, then a reload.
    void sortBy(DeviceBrowserRules::Column column, bool ascending);
    // A double-click on `ids` (the selection, or the clicked row).
    void primaryAction(const QSet<int64_t>& ids);
    // The space key: the selected files on mounted volumes to the preview.
    void quickLookSelection();
    // Where previews go; QuickLookController's by default.
    void setQuickLook(std::function<void(const QStringList&)> preview) { quickLook_ = std::move(preview); }

    // The breadcrumb bar's callbacks.
    void goToRoot();
    void goToVolume();
    void goTo(const QString& path);
    // One level up (Alt+Up, Backspace): the enclosing folder, from a
    // volume's root the volume chooser of a device with several.
    void goUp();

    // Parts, for the tests and the window.
    QWidget* contentWidget() const;
    BrowserOutline* outline() const;
    BrowserTreeModel* outlineModel() const;
    ColumnBrowserView* columns() const;
    BreadcrumbBar* breadcrumb() const { return breadcrumb_; }
    VolumeChooser* chooser() const;
    QString headerSummary() const;
    QString scanStateText() const; // "Queued", "Scanning..." or "" while Rescan shows
    QAbstractButton* rescanButton() const;
    QAbstractButton* ejectButton() const;
    QAbstractButton* infoButton() const;
    QCheckBox* removedSwitch() const { return removed_; }

signals:
    // The content area was rebuilt or changed state.
    void contentChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Device* device() const;
    QString deviceText() const;
    void buildHeader();
    void refreshDevice();
    void refreshHeader();
    void refreshBreadcrumb();
    void refreshContent(bool rebuild = false);
    QWidget* buildContent(DeviceBrowserRules::Content state);
    QWidget* buildOutline();
    void setUp();
    void consumeTarget();
    void requestReload();
    void rowsArrived();
    void restoreOutlineState();
    void revealTarget();
    void outlineSelectionChanged();
    void showMenu(const QPoint& pos);
    void watchScans();

    AppState& app_;
    QUuid deviceID_;
    BrowserModel model_;
    QSet<int64_t> selection_;
    BrowserMode mode_ = BrowserMode::outline;
    QPointer<Device> watched_;
    bool reloadPosted_ = false;
    bool restoring_ = false;
    bool sorted_ = false; // a header click chose the sort: the indicator shows it
    std::optional<int64_t> revealID_; // a browse target to scroll to once its folder is listed
    DeviceBrowserRules::Content shown_ = DeviceBrowserRules::Content::notFound;
    int64_t shownRevision_ = -1;
    BrowserMode shownMode_ = BrowserMode::outline;
    std::function<void(const QStringList&)> quickLook_;

    QVBoxLayout* layout_ = nullptr;
    QWidget* headerBlock_ = nullptr;
    QFrame* divider_ = nullptr;
    QLabel* kindIcon_ = nullptr;
    ElidedLabel* label_ = nullptr;
    StatusDot* dot_ = nullptr;
    QLabel* onlineText_ = nullptr;
    QLabel* summary_ = nullptr;
    QButtonGroup* modeGroup_ = nullptr;
    QToolButton* outlineButton_ = nullptr;
    QToolButton* columnsButton_ = nullptr;
    IconsWhenNarrow* narrow_ = nullptr;
    QCheckBox* removed_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QLabel* scanState_ = nullptr;
    QToolButton* rescan_ = nullptr;
    QToolButton* eject_ = nullptr;
    QToolButton* info_ = nullptr;
    BreadcrumbBar* breadcrumb_ = nullptr;
    QWidget* contentHolder_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<BrowserOutline> outline_;
    QPointer<BrowserTreeModel> tree_;
    QPointer<ColumnBrowserView> columns_;
    QPointer<VolumeChooser> chooser_;
    QList<QMetaObject::Connection> scanConnections_;
};

} // namespace qm

#pragma once
// The space map screen: a device picker, "Up", the breadcrumb of opened
// folders, the treemap of the level shown with the line describing the
// hovered or selected folder, and the read-only packing advice. Everything it
// knows is in its SpaceMapModel; the widgets are rebuilt from it.
#include "DrivePacking.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qm {

class AppState;
class EmptyStateView;
class SpaceMapModel;
class TreemapCanvas;

class SpaceMapView : public QWidget {
    Q_OBJECT
public:
    explicit SpaceMapView(AppState& app, QWidget* parent = nullptr);
    // For tests: a model the caller owns, with its own loader.
    SpaceMapView(AppState& app, SpaceMapModel* model, QWidget* parent = nullptr);

    SpaceMapModel& model() const { return *model_; }
    QComboBox* devicePicker() const { return picker_; }
    QPushButton* upButton() const { return up_; }
    QPushButton* packButton() const { return pack_; }
    TreemapCanvas* canvas() const { return canvas_; }
    QLabel* folderLine() const { return folderLine_; }
    EmptyStateView* emptyState() const { return empty_; }
    QGroupBox* adviceBox() const { return advice_; }
    // The breadcrumb's buttons: the device first, then one per folder.
    QList<QPushButton*> breadcrumbButtons() const { return crumbs_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void refresh();
    void refreshPicker();
    void refreshBreadcrumb();
    void refreshAdvice();

    AppState& app_;
    SpaceMapModel* model_;
    bool shownOnce_ = false;
    bool repaint_ = false;
    QComboBox* picker_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* pack_ = nullptr;
    QHBoxLayout* crumbRow_ = nullptr;
    QList<QPushButton*> crumbs_;
    QStringList crumbTitles_;
    std::optional<PackPlan> shownPlan_;
    QWidget* loadingRow_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QWidget* map_ = nullptr;
    TreemapCanvas* canvas_ = nullptr;
    QLabel* folderLine_ = nullptr;
    QGroupBox* advice_ = nullptr;
    QVBoxLayout* adviceRows_ = nullptr;
};

} // namespace qm

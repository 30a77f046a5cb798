#pragma once
// The duplicates screen: the mode segments, the minimum size, a spinner and
// the summary above a tree of groups whose members load when a group opens.
// All rules live in DuplicatesModel.
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QTreeView;

namespace qm {

class AppState;
class DuplicatesModel;
class EmptyStateView;

class DuplicatesView : public QWidget {
    Q_OBJECT
public:
    explicit DuplicatesView(AppState& app, QWidget* parent = nullptr);
    // For tests: a model the caller owns, with its own loaders.
    DuplicatesView(AppState& app, DuplicatesModel* model, QWidget* parent = nullptr);

    DuplicatesModel& model() const { return *model_; }
    QTreeView* tree() const { return tree_; }
    QComboBox* minSizePicker() const { return minSize_; }
    QButtonGroup* modeButtons() const { return modes_; }
    QLabel* summaryLabel() const { return summary_; }
    QProgressBar* spinner() const { return spinner_; }
    EmptyStateView* emptyState() const { return empty_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void refresh();
    void addMemberWidgets(const QModelIndex& parent, int first, int last);

    AppState& app_;
    DuplicatesModel* model_;
    bool shownOnce_ = false;
    QButtonGroup* modes_ = nullptr;
    QComboBox* minSize_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QLabel* summary_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QTreeView* tree_ = nullptr;
};

} // namespace qm

#pragma once
// The header row of the results pane: its title, the search status, "Load More", and
// every tool that acts on the current search or its results (refine, sort,
// group, save as smart folder, search options, advanced builder, syntax
// help, the filter bar, export and the wanted list, the presentation).
// When the controls' names and the status do not fit on one row, the status
// takes a line of its own above them; only when the names alone do not fit
// do the buttons show their symbols (names as tool tips).
// Which controls show follows ResultsRules::headerControls; `refresh` brings
// texts, states and presence up to date and is called by the pane whenever
// what they read changes.
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;
class QButtonGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace qm {

class AppState;
class ResultsView;

class ResultsHeader : public QWidget {
    Q_OBJECT
public:
    ResultsHeader(AppState& app, ResultsView& pane, QWidget* parent = nullptr);

    void refresh();

    QLabel* titleLabel() const { return title_; }
    QLabel* summaryLabel() const { return summary_; }
    QPushButton* loadMoreButton() const { return loadMore_; }
    QToolButton* refineButton() const { return refine_; }
    QToolButton* sortMenu() const { return sort_; }
    QToolButton* groupMenu() const { return group_; }
    QToolButton* saveSearchButton() const { return save_; }
    QWidget* optionsMenu() const { return options_; }
    QToolButton* advancedButton() const { return advanced_; }
    QToolButton* syntaxButton() const { return syntax_; }
    QToolButton* filtersButton() const { return filters_; }
    QToolButton* exportMenu() const { return export_; }
    QButtonGroup* viewPicker() const { return views_; }
    // The visible controls' names, left to right, for tests of the rules.
    QStringList shownControls() const;

    // The save-as-smart-folder alert (open, not modal to the process).
    void showSaveSearch();
    // Saves `name` with the trimmed effective query; nothing for an empty
    // name or query.
    void saveSearch(const QString& name);
    void toggleSyntax();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitWidth();
    void fillSortMenu();
    void fillGroupMenu();
    void fillExportMenu();

    AppState& app_;
    ResultsView& pane_;
    QVBoxLayout* outer_;
    QHBoxLayout* row_;
    QWidget* status_;
    QLabel* title_;
    QProgressBar* spinner_;
    QLabel* summary_;
    QPushButton* loadMore_;
    QToolButton* refine_;
    QToolButton* sort_;
    QToolButton* group_;
    QToolButton* save_;
    QWidget* options_ = nullptr;
    QToolButton* advanced_;
    QToolButton* syntax_;
    QWidget* syntaxPopup_ = nullptr;
    QToolButton* filters_;
    QToolButton* export_;
    QButtonGroup* views_;
    QList<QAbstractButton*> viewButtons_;
};

} // namespace qm

#pragma once
// The advanced search sheet: the query text above, the rule tree below, the
// live count and the buttons to search, save as a smart folder or save the
// edited one. The state lives in AdvancedSearchModel; this dialog shows it
// and forwards what the user does.
//
// Hosting: the main window opens one with open() while showAdvancedSearch
// is set (editing null) or while editingSavedSearchID names a smart folder
// (editing that record), and clears the field when the dialog finishes.
// Every presentation is a new sheet.
#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace qm {

class AdvancedGroupView;
class AdvancedSearchModel;
class AppState;
class SavedSearch;

class AdvancedSearchSheet : public QDialog {
    Q_OBJECT
public:
    AdvancedSearchSheet(AppState& app, SavedSearch* editing = nullptr, QWidget* parent = nullptr);

    AdvancedSearchModel& model() const { return *model_; }
    QLineEdit* queryField() const { return query_; }
    QLabel* note() const { return note_; }
    QLabel* countLine() const { return countLine_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* searchButton() const { return search_; }
    AdvancedGroupView* rootGroup() const { return root_; }

private:
    void rebuildTree();
    void refreshButtons();
    void askForName();

    AppState& app_;
    AdvancedSearchModel* model_;
    QLineEdit* query_;
    QLabel* note_;
    QScrollArea* area_;
    AdvancedGroupView* root_ = nullptr;
    QProgressBar* progress_;
    QLabel* countLine_;
    QPushButton* save_;
    QPushButton* search_;
};

} // namespace qm

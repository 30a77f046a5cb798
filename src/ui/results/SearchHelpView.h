#pragma once
// What the all-items view shows while there is nothing to search for: the
// twelve newest recent searches as buttons (one click puts the text into
// the search field), "Clear" to forget them all, and the syntax reference
// below (hosted; see ResultsHosting).
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace qm {

class AppState;

class SearchHelpView : public QWidget {
    Q_OBJECT
public:
    explicit SearchHelpView(AppState& app, QWidget* parent = nullptr);
    QList<QPushButton*> recentButtons() const { return buttons_; }
    QPushButton* clearButton() const { return clear_; }
    // Empties the history and removes its stored key.
    void clearHistory();

private:
    void rebuildRecents();

    AppState& app_;
    QWidget* recents_ = nullptr;
    QVBoxLayout* layout_;
    QPushButton* clear_ = nullptr;
    QList<QPushButton*> buttons_;
};

} // namespace qm

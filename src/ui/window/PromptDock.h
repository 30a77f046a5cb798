#pragma once
// The new-drive prompt inside the window, at its top edge. It opens whole,
// hanging from the edge right under the toolbar, with its title on top. When
// the user moves to another screen it folds into a slim bar in the toolbar's
// free space (its title, the volume's name and "Show"), so it covers no card,
// header or control of the screens the user goes to and pushes nothing down;
// "Show" opens it again where it was.
#include <QObject>
#include <QPointer>

class QDialog;
class QFrame;
class QMainWindow;
class QPushButton;

namespace qm {

class AppState;
class ElidedLabel;

class PromptDock : public QObject {
public:
    static constexpr const char* spacerName = "toolbarSpacer";

    PromptDock(AppState& app, QMainWindow* window, QDialog* prompt);
    ~PromptDock() override;

    bool folded() const { return folded_; }
    QFrame* bar() const { return bar_; }
    QPushButton* showButton() const { return show_; }

    void fold();
    void unfold();
    // Lays the prompt or the bar out again for the window's size.
    void place();

private:
    QMainWindow* window_;
    QPointer<QDialog> prompt_;
    QPointer<QFrame> bar_;
    ElidedLabel* barText_ = nullptr;
    QPushButton* show_ = nullptr;
    bool folded_ = false;
};

} // namespace qm

#pragma once
// The keyboard-first jump list shown over the main window: one field and at
// most fourteen entries under it. Typing narrows the entries, Return runs
// the first, a click runs any, Escape closes. The field has the focus as
// soon as the palette shows. The window builds a new palette each time it
// opens, so it always starts empty.
#include <QFrame>

#include <functional>

class QLineEdit;
class QListView;

namespace qm {

class AppState;
class PaletteModel;

class CommandPalette : public QFrame {
    Q_OBJECT
public:
    static constexpr int panelWidth = 520;
    static constexpr int listMaxHeight = 360;

    CommandPalette(AppState& app, std::function<void()> onClose, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QListView* list() const { return list_; }
    PaletteModel* model() const { return model_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitList();

    std::function<void()> onClose_;
    PaletteModel* model_ = nullptr;
    QLineEdit* field_ = nullptr;
    QListView* list_ = nullptr;
};

} // namespace qm

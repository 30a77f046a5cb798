#pragma once
// The first-run window: what Quillmarsh does, how it reads drives, and the
// offer to add and scan every mounted volume the catalog does not know yet.
// Both buttons mark the first run done ("onboardingDone").
#include <QWidget>

class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qm {

class AppState;
class OnboardingModel;

class OnboardingView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* doneKey = "onboardingDone";

    OnboardingView(AppState& app, QDialog& dialog);

    OnboardingModel& model() const { return *model_; }
    void addAndScanSelected();
    void skip();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuildRows();
    void syncTicks();
    void finish();

    AppState& app_;
    QDialog& dialog_;
    OnboardingModel* model_;
    QVBoxLayout* rows_;
    QScrollArea* rowsArea_;
    QPushButton* addButton_;
};

} // namespace qm

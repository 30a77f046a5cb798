#pragma once
// The drive-connected banner over the top of the content column: the green
// drive symbol, AppState.banner's message, "Rescan" when the banner offers a
// rescan and its device is still in the registry, and a dismiss button. A
// banner clears itself 9 s after it appeared, keyed by its id through the
// core's scheduler: a banner that replaced it gets its own full 9 s and is
// never cleared by the older wait. When the view goes away while its banner
// is still the current one, that banner is cleared at once.
#include "Scheduler.h"

#include <QFrame>
#include <QUuid>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace qm {

class AppState;
class Device;

class BannerView : public QFrame {
    Q_OBJECT
public:
    static constexpr int64_t clearAfterMs = 9000;

    explicit BannerView(AppState& app, QWidget* parent = nullptr);
    ~BannerView() override;

    // The device Rescan would scan, when the button shows.
    Device* rescanDevice() const;
    QString message() const;
    QPushButton* rescanButton() const { return rescan_; }
    QToolButton* dismissButton() const { return dismiss_; }

    void rescan();
    void dismiss();

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void follow();
    void refresh();

    AppState& app_;
    QLabel* icon_;
    QLabel* message_;
    QPushButton* rescan_;
    QToolButton* dismiss_;
    std::optional<QUuid> timedID_; // the banner the pending clear is for
    Scheduler::TaskID clearTask_ = 0;
};

} // namespace qm

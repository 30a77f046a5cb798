/*
 * Keeps the dialogs of the main window in step with AppState. A change there leads to refresh(),
 * which settles two slots, one for prompts inside the window and one for window-modal sheets, each
 * holding at most one dialog. settle() closes what no longer matches, then opens the first set
 * trigger through its registered factory. When a user ends a dialog, its finished signal empties
 * the slot, clears the trigger and refreshes, which lets the next one in. Alerts and the settings
 * window take their own paths beside the slots.
 */
#include "SheetPresenter.h"

#include "AppState.h"
#include "EmptyStateView.h"
#include "PromptDock.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

namespace {

constexpr const char* kAlertID = "qmAlertID";

QWidget* placeholderSettings(QWidget* mainWindow)
{
    auto* dialog = new QDialog(mainWindow, Qt::Window);
    dialog->setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new EmptyStateView(QStringLiteral("gearshape"), QStringLiteral("Settings"),
                                         QStringLiteral("This view is not part of this build yet.")));
    dialog->resize(560, 400);
    return dialog;
}

// Calls `follow` whenever the window changes size, as long as `owner` lives.
class WindowResizeFollower : public QObject {
public:
    // The filter is a child of the owner, so it is deleted with it, and Qt then drops it from the
    // window.
    WindowResizeFollower(QWidget* window, QObject* owner, std::function<void()> follow)
        : QObject(owner), follow_(std::move(follow))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            follow_();
        return false;
    }

private:
    std::function<void()> follow_;
};

} // namespace

QHash<int, SheetPresenter::SheetFactory>& SheetPresenter::sheets()
{
    static QHash<int, SheetFactory> table;
    return table;
}

SheetPresenter::SettingsFactory& SheetPresenter::settingsFactory()
{
    static SettingsFactory factory;
    return factory;
}

void SheetPresenter::registerSheet(Trigger trigger, SheetFactory factory)
{
    if (factory)
        sheets().insert(int(trigger), std::move(factory));
    else
        sheets().remove(int(trigger));
}

bool SheetPresenter::hasSheet(Trigger trigger)
{
    return sheets().contains(int(trigger));
}

void SheetPresenter::registerSettingsWindow(SettingsFactory factory)
{
    settingsFactory() = std::move(factory);
}

SheetPresenter::SheetPresenter(AppState& app, QWidget* window) : QObject(window), app_(app), window_(window)
{
    const auto watch = [this](auto signal) { connect(&app_, signal, this, &SheetPresenter::refresh); };
    watch(&AppState::newVolumePromptChanged);
    watch(&AppState::deviceInfoIDChanged);
    watch(&AppState::scanOptionsRequestChanged);
    watch(&AppState::showOnboardingChanged);
    watch(&AppState::ejectReportChanged);
    watch(&AppState::showSearchSyntaxChanged);
    watch(&AppState::showAdvancedSearchChanged);
    watch(&AppState::editingSavedSearchIDChanged);
    // An export arrives as a bare signal, so the request is kept in exportRequested_, where
    // isSet() finds it like the others. While its slot is taken, the request waits.
    connect(&app_, &AppState::catalogExportRequested, this, [this] {
        exportRequested_ = true;
        refresh();
    });
    connect(&app_, &AppState::alertChanged, this, &SheetPresenter::showAlert);
    connect(&app_, &AppState::settingsRequestChanged, this, [this] {
        if (appeared_)
            openSettings();
    });
}

SheetPresenter::~SheetPresenter()
{
    // Qt would cut these connections only in ~QObject(), when the members their handlers use are
    // already gone.
    for (const Slot* slot : {&sheet_, &prompt_})
        if (slot->dialog)
            slot->dialog->disconnect(this);
    if (alertBox_)
        alertBox_->disconnect(this);
}

void SheetPresenter::windowAppeared()
{
    if (appeared_)
        return;
    appeared_ = true;
    // State set before the connections existed sent no signal to this object, so it is read here;
    // showAlert() also holds back until appeared_ is set.
    refresh();
    showAlert();
}

bool SheetPresenter::isSet(Trigger t) const
{
    switch (t) {
    case Trigger::newVolumePrompt: return app_.newVolumePrompt().has_value();
    case Trigger::deviceInfo: return app_.deviceInfoID().has_value();
    case Trigger::scanOptions: return app_.scanOptionsRequest().has_value();
    case Trigger::onboarding: return app_.showOnboarding();
    case Trigger::exportCatalog: return exportRequested_;
    case Trigger::ejectReport: return app_.ejectReport().has_value();
    case Trigger::searchSyntax: return app_.showSearchSyntax();
    case Trigger::advancedSearch: return app_.showAdvancedSearch();
    case Trigger::editSavedSearch: return app_.editingSavedSearchID().has_value();
    }
    return false;
}

// Tells a new value from an unchanged one while the trigger stays set: going from device A to
// device B keeps isSet() true, but the ids differ and settle() replaces the sheet. Triggers
// without a value of their own give a constant, so they are not replaced while set.
QString SheetPresenter::identity(Trigger t) const
{
    switch (t) {
    case Trigger::newVolumePrompt: return app_.newVolumePrompt() ? app_.newVolumePrompt()->mountPath : QString();
    case Trigger::deviceInfo: return app_.deviceInfoID() ? app_.deviceInfoID()->toString() : QString();
    case Trigger::scanOptions: return app_.scanOptionsRequest() ? app_.scanOptionsRequest()->id.toString() : QString();
    case Trigger::ejectReport: return app_.ejectReport() ? app_.ejectReport()->id.toString() : QString();
    case Trigger::editSavedSearch:
        return app_.editingSavedSearchID() ? app_.editingSavedSearchID()->toString() : QString();
    case Trigger::onboarding:
    case Trigger::exportCatalog:
    case Trigger::searchSyntax:
    case Trigger::advancedSearch: return isSet(t) ? QStringLiteral("shown") : QString();
    }
    return {};
}

void SheetPresenter::clear(Trigger t)
{
    switch (t) {
    case Trigger::newVolumePrompt: app_.setNewVolumePrompt(std::nullopt); break;
    case Trigger::deviceInfo: app_.setDeviceInfoID(std::nullopt); break;
    case Trigger::scanOptions: app_.setScanOptionsRequest(std::nullopt); break;
    case Trigger::onboarding: app_.setShowOnboarding(false); break;
    case Trigger::exportCatalog: exportRequested_ = false; break;
    case Trigger::ejectReport: app_.setEjectReport(std::nullopt); break;
    case Trigger::searchSyntax: app_.setShowSearchSyntax(false); break;
    case Trigger::advancedSearch: app_.setShowAdvancedSearch(false); break;
    case Trigger::editSavedSearch: app_.setEditingSavedSearchID(std::nullopt); break;
    }
}

void SheetPresenter::refresh()
{
    // Clearing a trigger notifies, which lands here again: settle in one pass.
    if (refreshing_)
        return;
    refreshing_ = true;
    settle(prompt_);
    settle(sheet_);
    refreshing_ = false;
}

void SheetPresenter::settle(Slot& slot)
{
    const bool inWindow = &slot == &prompt_;
    bool again = true;
    while (again) {
        again = false;
        // The trigger itself is not cleared: with the prompt up for one mount path and another now
        // set, the slot is emptied and the scan below opens the new prompt in the same pass.
        if (slot.trigger && (!isSet(*slot.trigger) || identity(*slot.trigger) != slot.identity))
            close(slot);
        // A dialog that still matches stays and further triggers wait for it. Among those waiting,
        // the lowest Trigger value opens first.
        if (slot.trigger)
            break;
        for (int i = 0; i < triggerCount; ++i) {
            const auto t = Trigger(i);
            if (showsInWindow(t) != inWindow || !isSet(t))
                continue;
            if (!hasSheet(t)) {
                // Left set, a trigger with no sheet would be found first each time and block the
                // ones after it; clearing it and scanning again gives those their turn.
                clear(t);
                again = true;
                break;
            }
            open(t, slot);
            break;
        }
    }
}

void SheetPresenter::open(Trigger t, Slot& slot)
{
    // Where the keyboard was before the sheet's content asked for it.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    // Qt remembers a focus widget for each window even while another window has the keyboard, so
    // both are noted.
    const QPointer<QWidget> windowFocused = window_->focusWidget();
    auto* dialog = new QDialog(window_);
    dialog->setObjectName(QStringLiteral("sheet%1").arg(int(t)));
    const bool inWindow = showsInWindow(t);
    if (inWindow) {
        // A volume can mount at any moment: its prompt sits in the window
        // instead of over it, reached with a click or Tab, and keystrokes
        // meant for the field being typed in stay there.
        dialog->setWindowFlags(Qt::Widget);
        dialog->setAutoFillBackground(true);
        dialog->setStyleSheet(QStringLiteral("QDialog#%1 { border: 1px solid palette(dark); background-color: palette(window); }").arg(dialog->objectName()));
    } else {
        dialog->setWindowModality(Qt::WindowModal);
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    slot.trigger = t;
    slot.identity = identity(t);
    slot.dialog = dialog;
    // A device that is gone gives an empty sheet, which still closes as usual.
    const bool deviceGone = t == Trigger::deviceInfo && !app_.device(app_.deviceInfoID().value_or(QUuid()));
    // Tested before the factory, which is skipped for a device that is gone; the minimum size
    // stands in for the missing content.
    if (deviceGone)
        dialog->setMinimumSize(360, 160);
    else
        sheets().value(int(t))(app_, *dialog);
    connect(dialog, &QDialog::finished, this, [this, t, dialog, &slot] {
        if (slot.dialog != dialog)
            return;
        // The slot is emptied before clear(), whose notification runs refresh() at once; a slot
        // still filled would make settle() close the dialog that is just ending.
        slot.trigger.reset();
        slot.dialog = nullptr;
        clear(t);
        // Needed for the export, whose clearing sends no signal; for the others the notification
        // has already refreshed.
        refresh();
    });
    if (inWindow)
        showInWindow(dialog, focused, windowFocused);
    else
        dialog->open();
    emit sheetOpened(t, dialog);
}

// Settles who has the keyboard once the prompt appears. Someone typing in a text field of the
// window keeps it there. With a sheet open, the widget that had it lies in another window, so the
// main window's remembered widget is set instead, ready for when the sheet closes.
void SheetPresenter::showInWindow(QDialog* dialog, QWidget* had, QWidget* windowHad)
{
    const bool typing = had && (qobject_cast<QLineEdit*>(had) || qobject_cast<QTextEdit*>(had)
                                || qobject_cast<QPlainTextEdit*>(had) || qobject_cast<QAbstractSpinBox*>(had));
    QWidget* own = dialog->focusWidget();
    if (auto* main = qobject_cast<QMainWindow*>(window_)) {
        auto* dock = new PromptDock(app_, main, dialog);
        dock->place();
        new WindowResizeFollower(window_, dialog, [dock] { dock->place(); });
    }
    dialog->show();
    dialog->raise();
    // The prompt takes the keyboard only when nobody is typing and no sheet
    // is over the window; otherwise the window's keyboard stays where it was,
    // also for when a sheet over it closes.
    if (!typing && !sheet_.dialog && own)
        own->setFocus(Qt::OtherFocusReason);
    else if (had && had->window() == window_)
        had->setFocus(Qt::OtherFocusReason);
    else if (windowHad && windowHad->window() == window_)
        windowHad->setFocus(Qt::OtherFocusReason);
}

void SheetPresenter::close(Slot& slot)
{
    if (slot.dialog) {
        // Closing a dialog emits finished(), whose handler would clear the trigger and with it the
        // new value that led to this close.
        slot.dialog->disconnect(this);
        slot.dialog->close();
    }
    slot.dialog = nullptr;
    slot.trigger.reset();
}

void SheetPresenter::showAlert()
{
    const std::optional<AlertInfo>& alert = app_.alert();
    // A box stays only while its alert is the current one. The id decides, so a second alert with
    // the same text still gets its own box.
    if (alertBox_ && (!alert || alertBox_->property(kAlertID).toUuid() != alert->id)) {
        alertBox_->disconnect(this);
        alertBox_->close();
        alertBox_ = nullptr;
    }
    // An alert set before the window has appeared is shown when windowAppeared() calls again.
    if (!alert || alertBox_ || !appeared_)
        return;
    auto* box = new QMessageBox(window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(alert->title);
    box->setText(alert->title.isEmpty() ? alert->message : alert->title);
    if (!alert->title.isEmpty())
        box->setInformativeText(alert->message);
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    // The window's title bar shows the title too: the box is made wide
    // enough for it whole, beside the frame's own buttons, so the desktop
    // need not shorten it to "Unsu…tem".
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        QFont bold = box->font();
        bold.setBold(true);
        const int titleWidth = QFontMetrics(bold).horizontalAdvance(alert->title) + titleBarAllowance;
        // A row of no height across all columns sets the least width: a title 200 pixels wide asks
        // for 200 plus titleBarAllowance.
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    box->setProperty(kAlertID, alert->id);
    alertBox_ = box;
    // Copied, since the app may hold another alert by the time the box ends; only the one shown
    // here is cleared then.
    const QUuid id = alert->id;
    // "OK", Escape or closing the window: every way out clears the alert.
    connect(box, &QMessageBox::finished, this, [this, box, id] {
        // Dropped before setAlert(), whose notification brings showAlert() back in and must find
        // no box.
        if (alertBox_ == box)
            alertBox_ = nullptr;
        if (app_.alert() && app_.alert()->id == id)
            app_.setAlert(std::nullopt);
    });
    box->open();
}

void SheetPresenter::openSettings()
{
    if (!settings_) {
        // Made at the first request and reused while it exists. With no factory registered the
        // placeholder is built, and a factory that returns null opens nothing.
        settings_ = settingsFactory() ? settingsFactory()(app_, window_) : placeholderSettings(window_);
        if (!settings_)
            return;
    }
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
}

} // namespace qm

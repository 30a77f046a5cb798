#pragma once
// The Devices tab of the settings window: every catalogued device in label
// order (numbers by value) with a one-line summary of its rules, and the
// rules editor of the device selected. The pane itself changes nothing.
//
// The list is read from the registry again whenever the selection changes
// and whenever the registry saved devices (one was added, renamed or
// removed); a row's summary follows its device's rules as they are edited.
// A selection that names a device no longer there shows the prompt.
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QListWidget;
class QScrollArea;
class QStackedWidget;

namespace qm {

class AppState;
class Device;
class DeviceRulesEditor;

namespace DevicesPaneTexts {
// "Ignored", "Scanning disabled", "Global rules" or "Custom rules".
QString summary(const QString& rulesJSON);
} // namespace DevicesPaneTexts

class DevicesSettingsPane : public QWidget {
    Q_OBJECT
public:
    explicit DevicesSettingsPane(AppState& app, QWidget* parent = nullptr);
    ~DevicesSettingsPane() override;

    const std::optional<QUuid>& selection() const { return selection_; }
    void setSelection(const std::optional<QUuid>& id);
    QListWidget* list() const { return list_; }
    // The editor shown, or null while the prompt shows.
    DeviceRulesEditor* editor() const { return editor_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void showDetail(const QList<Device*>& devices);
    QWidget* rowFor(Device* device);
    void paintRows();

    AppState& app_;
    std::optional<QUuid> selection_;
    bool rebuilding_ = false;
    QListWidget* list_;
    QLabel* empty_;
    QStackedWidget* detail_;
    QLabel* prompt_;
    QScrollArea* editorScroll_;
    QPointer<DeviceRulesEditor> editor_;
};

} // namespace qm

#pragma once
// Where the current search looks, as one row of chips: all devices or only
// connected ones, a chosen set of devices, the folder the search is limited
// to, and the devices left out. Each chip edits AppState's filters or folder
// scope directly, one change at a time; the strip keeps nothing of its own
// and is rebuilt whenever those change.
//
// Hosting: the results pane places one over AppState above its other chips
// while it lists the results of the search field.
#include "SearchFilters.h"
#include "SearchFolderScope.h"

#include <QMap>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

namespace qm {

class AppState;
struct DeviceBrief;

namespace ScopeChips {
bool allDevicesOn(const SearchFilters& filters);
bool onlineOnlyOn(const SearchFilters& filters);
void chooseAllDevices(SearchFilters& filters);
void toggleOnlineOnly(SearchFilters& filters);
// Ticking a device chooses it and takes it out of the excluded ones.
void setDeviceChosen(SearchFilters& filters, const QString& deviceID, bool on);
QString devicesTitle(size_t chosen);
QString folderTitle(const SearchFolderScope& scope);
QString excludedTitle(const QString& deviceID, const QMap<QString, DeviceBrief>& briefs);
} // namespace ScopeChips

class SearchScopeChips : public QWidget {
    Q_OBJECT
public:
    explicit SearchScopeChips(AppState& app, QWidget* parent = nullptr);

    QToolButton* allDevicesChip() const { return all_; }
    QToolButton* onlineOnlyChip() const { return online_; }
    QToolButton* devicesMenu() const { return devices_; }
    // The folder chip and the excluded-device chips, in order.
    QList<QWidget*> removableChips() const { return removable_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    QWidget* removable(const QString& title, const QString& symbol, std::function<void()> remove);
    void style(QToolButton* chip, bool on);

    AppState& app_;
    QHBoxLayout* layout_;
    QToolButton* all_;
    QToolButton* online_;
    QToolButton* devices_;
    QList<QWidget*> removable_;
};

} // namespace qm

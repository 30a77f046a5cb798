/*
 * Shows AppState's filters and folder scope as chips and writes clicks straight back to them. The
 * ScopeChips functions hold the rules for reading and changing the filters and for the titles,
 * free of widgets. Three buttons are made once and restyled, while the folder and excluded-device
 * chips are made anew at every rebuild. A click changes AppState, and its change signals call
 * rebuild, so no handler touches the chips itself.
 */
#include "SearchScopeChips.h"

#include "ElidedLabel.h"

#include "AppState.h"
#include "Device.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <functional>

namespace qm {

namespace ScopeChips {

// Needs both an open availability and no chosen device. Excluded devices do not count here, since
// they have chips of their own.
bool allDevicesOn(const SearchFilters& filters)
{
    return filters.availability == Availability::all && filters.deviceIDs.empty();
}

bool onlineOnlyOn(const SearchFilters& filters)
{
    return filters.availability == Availability::onlineOnly;
}

// Undoes both things that turn the "All devices" chip off. Excluded devices stay excluded.
void chooseAllDevices(SearchFilters& filters)
{
    filters.availability = Availability::all;
    filters.deviceIDs.clear();
}

// Any availability other than onlineOnly becomes onlineOnly, and a second click goes back to all.
// The chosen devices are kept.
void toggleOnlineOnly(SearchFilters& filters)
{
    filters.availability =
        filters.availability == Availability::onlineOnly ? Availability::all : Availability::onlineOnly;
}

// Choosing also lifts an exclusion, so this call does not leave a device both chosen and left out.
// Unticking just drops the choice and does not exclude the device.
void setDeviceChosen(SearchFilters& filters, const QString& deviceID, bool on)
{
    if (on) {
        filters.deviceIDs.insert(deviceID);
        filters.excludedDeviceIDs.erase(deviceID);
    } else {
        filters.deviceIDs.erase(deviceID);
    }
}

// 0 gives "Devices", 1 gives "1 device" and 3 gives "3 devices".
QString devicesTitle(size_t chosen)
{
    if (chosen == 0)
        return QStringLiteral("Devices");
    return QString::number(chosen) + (chosen == 1 ? QStringLiteral(" device") : QStringLiteral(" devices"));
}

// An empty path means the device's root, shown as "top level" so that the title does not end in a
// bare colon.
QString folderTitle(const SearchFolderScope& scope)
{
    return scope.deviceLabel + QStringLiteral(": ") + (scope.path.isEmpty() ? QStringLiteral("top level") : scope.path);
}

// An id without a brief still gets a chip, titled "Not device", so the exclusion stays visible and
// can be removed.
QString excludedTitle(const QString& deviceID, const QMap<QString, DeviceBrief>& briefs)
{
    const auto it = briefs.constFind(deviceID);
    return QStringLiteral("Not ") + (it == briefs.cend() ? QStringLiteral("device") : it->label);
}

} // namespace ScopeChips

namespace {

// The alpha is scaled to 0 to 255 and rounded down: 0.22 gives 56 and 0.12 gives 30.
QString rgba(QColor c, qreal alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(int(alpha * 255));
}

} // namespace

SearchScopeChips::SearchScopeChips(AppState& app, QWidget* parent) : QWidget(parent), app_(app)
{
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(12, 4, 12, 4);
    layout_->setSpacing(8);
    auto* caption = new QLabel(QStringLiteral("Search in"));
    caption->setForegroundRole(QPalette::PlaceholderText);
    layout_->addWidget(caption);

    all_ = new QToolButton;
    all_->setText(QStringLiteral("All devices"));
    connect(all_, &QToolButton::clicked, this,
            [this] { app_.mutateFilters([](SearchFilters& f) { ScopeChips::chooseAllDevices(f); }); });
    online_ = new QToolButton;
    online_->setText(QStringLiteral("Online only"));
    connect(online_, &QToolButton::clicked, this,
            [this] { app_.mutateFilters([](SearchFilters& f) { ScopeChips::toggleOnlineOnly(f); }); });
    devices_ = new QToolButton;
    devices_->setPopupMode(QToolButton::InstantPopup);
    devices_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    devices_->setIcon(SymbolIcons::icon(QStringLiteral("externaldrive")));
    auto* menu = new QMenu(devices_);
    devices_->setMenu(menu);
    // The menu is filled when it opens, so a new or renamed device shows.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // Drops the items of the last opening, which would otherwise pile up, one set for each
        // opening.
        menu->clear();
        for (const Device* d : app_.devices()) {
            // The handler keeps the id and not the device pointer, so it does not depend on the
            // device object still being there at the click.
            const QString id = d->idText();
            QAction* a = menu->addAction(d->label());
            a->setCheckable(true);
            a->setChecked(app_.filters().deviceIDs.count(id) > 0);
            connect(a, &QAction::triggered, this, [this, id](bool on) {
                // The inner lambda borrows the id and the tick by reference, so it must run before
                // mutateFilters returns.
                app_.mutateFilters([&](SearchFilters& f) { ScopeChips::setDeviceChosen(f, id, on); });
            });
        }
    });
    layout_->addWidget(all_);
    layout_->addWidget(online_);
    layout_->addWidget(devices_);
    layout_->addStretch(1);

    connect(&app_, &AppState::filtersChanged, this, &SearchScopeChips::rebuild);
    connect(&app_, &AppState::searchFolderScopeChanged, this, &SearchScopeChips::rebuild);
    // The excluded chips take their titles from the briefs, so a changed label has to redraw them.
    connect(&app_, &AppState::deviceBriefsChanged, this, &SearchScopeChips::rebuild);
    rebuild();
}

void SearchScopeChips::changeEvent(QEvent* event)
{
    // The style sheets hold fixed colour values taken from the palette, so they do not follow a
    // new one by themselves.
    if (event->type() == QEvent::PaletteChange)
        rebuild();
    QWidget::changeEvent(event);
}

// Colours one of the lasting buttons for its state. The accent is painted translucent, so the text
// colour is worked out against the accent already mixed with the window colour.
void SearchScopeChips::style(QToolButton* chip, bool on)
{
    const QColor accent = ThemeTints::color(Tint::Accent, palette());
    const QColor secondary = ThemeTints::color(Tint::Secondary, palette());
    const QColor text = palette().color(QPalette::WindowText);
    // The chosen chip's accent text darkens (or lightens) until it reads on
    // its own accent-tinted ground.
    const QColor ground = ThemeTints::blend(accent, 0.22, palette().color(QPalette::Window));
    const QString fg = on ? ThemeTints::readableOn(accent, ground, text).name() : text.name();
    chip->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: none; border-radius: 9px;"
                                       " padding: 3px 8px; }"
                                       " QToolButton::menu-indicator { image: none; width: 0px; }")
                            .arg(on ? rgba(accent, 0.22) : rgba(secondary, 0.12), fg));
    // Makes the state readable without taking the style sheet apart.
    chip->setProperty("on", on);
}

// Builds a chip in the colours of a switched-on button and hands it back without a parent; rebuild
// puts it into the layout, which gives it one. The callback runs when the cross is clicked.
QWidget* SearchScopeChips::removable(const QString& title, const QString& symbol, std::function<void()> remove)
{
    const QColor accent = ThemeTints::color(Tint::Accent, palette());
    const QColor fg = ThemeTints::readableOn(accent, ThemeTints::blend(accent, 0.22, palette().color(QPalette::Window)),
                                             palette().color(QPalette::WindowText));
    auto* chip = new QFrame;
    chip->setObjectName(QStringLiteral("removableChip"));
    chip->setStyleSheet(QStringLiteral("QFrame#removableChip { background: %1; border-radius: 9px; }"
                                       " QLabel, QToolButton { color: %2; border: none; }")
                            .arg(rgba(accent, 0.22), fg.name()));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    auto* icon = new QLabel;
    icon->setPixmap(SymbolIcons::icon(symbol).pixmap(12, 12));
    row->addWidget(icon);
    // A deep folder's path is shortened in its middle, its device and its
    // last folders kept; the whole path is the tool tip.
    auto* text = new ElidedLabel(title, Qt::ElideMiddle);
    text->setObjectName(QStringLiteral("title"));
    row->addWidget(text, 1);
    auto* x = new QToolButton;
    x->setObjectName(QStringLiteral("remove"));
    x->setAutoRaise(true);
    x->setText(QStringLiteral("\u2715"));
    x->setAccessibleName(QStringLiteral("Remove"));
    connect(x, &QToolButton::clicked, this, std::move(remove));
    row->addWidget(x);
    return chip;
}

// Brings the whole row into line with AppState. The lasting buttons keep their places, and the
// removable chips follow them, the folder first and then the excluded devices.
void SearchScopeChips::rebuild()
{
    const SearchFilters& f = app_.filters();
    style(all_, ScopeChips::allDevicesOn(f));
    style(online_, ScopeChips::onlineOnlyOn(f));
    devices_->setText(ScopeChips::devicesTitle(f.deviceIDs.size()));
    style(devices_, !f.deviceIDs.empty());

    for (QWidget* w : removable_) {
        // Leaves the layout at once, while the widget itself lives on until the event loop deletes
        // it. A click on its cross can be what led here, so a direct delete could destroy the
        // button in the middle of its signal.
        layout_->removeWidget(w);
        w->deleteLater();
    }
    removable_.clear();
    // The caption and the three buttons fill places 0 to 3, so the first chip goes in at 4 and the
    // next at 5, all ahead of the stretch that keeps the row to the left.
    int at = layout_->indexOf(devices_) + 1;
    if (const auto& scope = app_.searchFolderScope()) {
        QWidget* chip = removable(ScopeChips::folderTitle(*scope), QStringLiteral("folder"),
                                  [this] { app_.setSearchFolderScope(std::nullopt); });
        layout_->insertWidget(at++, chip);
        removable_.append(chip);
    }
    // std::set keeps the ids in ascending text order.
    for (const QString& id : f.excludedDeviceIDs) {
        // The handler holds its own copy of the id, because the string in the set is gone once it
        // is erased.
        QWidget* chip = removable(ScopeChips::excludedTitle(id, app_.deviceBriefs()), QStringLiteral("minus.circle"),
                                  [this, id] { app_.mutateFilters([&](SearchFilters& g) { g.excludedDeviceIDs.erase(id); }); });
        layout_->insertWidget(at++, chip);
        removable_.append(chip);
    }
}

} // namespace qm

/*
 * Builds the filter controls and the helpers that turn filter values into captions and dates. A
 * user's action changes the filters in AppState, and refresh(), connected to filtersChanged, reads
 * them back into the widgets. Handlers listen to signals that only user actions raise, such as
 * clicked and triggered, so refresh() can set states without writing them back. The date pickers
 * have no such signal and are blocked during the update instead. Menu check marks are brought up
 * to date when a menu opens, not in refresh().
 */
#include "FilterBar.h"

#include "AppState.h"
#include "ByteCountFormat.h"
#include "Device.h"
#include "FlowLayout.h"
#include "ItemKind.h"
#include "Scheduler.h"
#include "SymbolIcons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace qm {

namespace FilterBarText {

QString kindLabel(const SearchFilters& filters)
{
    return filters.kinds.empty() ? QStringLiteral("Kind") : QStringLiteral("Kind (%1)").arg(filters.kinds.size());
}

QString deviceLabel(const SearchFilters& filters)
{
    return filters.deviceIDs.empty() ? QStringLiteral("Device")
                                     : QStringLiteral("Device (%1)").arg(filters.deviceIDs.size());
}

// Tests whether a bound is present, not its value, so a minimum of 0 still counts as one. The
// early returns guarantee that both bounds exist when the last line dereferences them.
QString sizeLabel(const SearchFilters& filters)
{
    const auto& lo = filters.minSize;
    const auto& hi = filters.maxSize;
    if (!lo && !hi)
        return QStringLiteral("Size");
    if (!lo)
        return QStringLiteral("Size <= ") + ByteCountFormat::format(*hi);
    if (!hi)
        return QStringLiteral("Size >= ") + ByteCountFormat::format(*lo);
    return ByteCountFormat::format(*lo) + QStringLiteral(" - ") + ByteCountFormat::format(*hi);
}

// The static list is built once, so the returned reference stays valid. A preset without a value
// means no lower bound.
const QList<std::pair<QString, std::optional<qint64>>>& sizePresets()
{
    static const QList<std::pair<QString, std::optional<qint64>>> presets{
        {QStringLiteral("Any"), std::nullopt},
        {QStringLiteral("1 MB"), 1'000'000},
        {QStringLiteral("10 MB"), 10'000'000},
        {QStringLiteral("100 MB"), 100'000'000},
        {QStringLiteral("1 GB"), 1'000'000'000},
        {QStringLiteral("10 GB"), 10'000'000'000},
    };
    return presets;
}

// One bound is enough, so a range open at one end still shows as checked and keeps both pickers
// visible.
bool modifiedChecked(const SearchFilters& filters)
{
    return filters.dateFrom || filters.dateTo;
}

// Bounds are seconds since the epoch, hence the division of Qt's milliseconds by 1000. The year is
// counted on the local calendar, and a day the earlier year lacks is moved back: 29 February 2024
// gives 28 February 2023. Switching off discards both bounds, so switching on again starts from a
// new range.
void setModified(SearchFilters& filters, bool on, const QDateTime& now)
{
    if (on) {
        const QDateTime local = now.toLocalTime();
        filters.dateFrom = double(local.addYears(-1).toMSecsSinceEpoch()) / 1000.0;
        filters.dateTo = double(local.toMSecsSinceEpoch()) / 1000.0;
    } else {
        filters.dateFrom.reset();
        filters.dateTo.reset();
    }
}

// Only the day is replaced. With a bound of 5 March 14:30, picking 9 March gives 9 March 14:30,
// local time, again in seconds since the epoch.
double pickedDate(const QDate& date, const std::optional<double>& bound, const QDateTime& now)
{
    const QDateTime base = bound ? QDateTime::fromMSecsSinceEpoch(qint64(*bound * 1000.0)).toLocalTime()
                                 : now.toLocalTime();
    return double(QDateTime(date, base.time()).toMSecsSinceEpoch()) / 1000.0;
}

} // namespace FilterBarText

namespace {

// InstantPopup makes a click anywhere on the button open its menu, so the button needs no action
// of its own.
QToolButton* menuButton(const QString& symbol)
{
    auto* b = new QToolButton;
    b->setPopupMode(QToolButton::InstantPopup);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIcon(SymbolIcons::icon(symbol));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

// A missing bound is displayed as today. This is for display only: the filter stays open at that
// end until the user picks a date.
QDate shownDate(const std::optional<double>& bound, const QDateTime& now)
{
    if (!bound)
        return now.toLocalTime().date();
    return QDateTime::fromMSecsSinceEpoch(qint64(*bound * 1000.0)).toLocalTime().date();
}

} // namespace

FilterBar::FilterBar(AppState& app, QWidget* parent) : QWidget(parent), app_(app)
{
    // The controls wrap onto a second line in a narrow column instead of
    // running over each other.
    FlowLayout* row = FlowLayout::withMargins(this, QMargins(12, 6, 12, 6), 10);

    kinds_ = menuButton(QStringLiteral("doc"));
    auto* kindMenu = new QMenu(kinds_);
    for (ItemKind k : ItemKinds::allCases()) {
        QAction* a = kindMenu->addAction(SymbolIcons::icon(ItemKinds::symbolName(k)), ItemKinds::displayName(k));
        a->setCheckable(true);
        // The kind travels with the action so that the aboutToShow handler can find its state
        // again.
        a->setData(int(k));
        connect(a, &QAction::triggered, this, [this, k] {
            app_.mutateFilters([k](SearchFilters& f) {
                // Toggles by what the filter holds, not by the action's check mark: erase()
                // returns 0 when the kind was absent, and only then is it inserted.
                if (!f.kinds.erase(k))
                    f.kinds.insert(k);
            });
        });
    }
    kindMenu->addSeparator();
    kindMenu->addAction(QStringLiteral("Clear Kinds"), this,
                        [this] { app_.mutateFilters([](SearchFilters& f) { f.kinds.clear(); }); });
    // The filters can change elsewhere while the menu is closed, so the marks are set on each
    // opening. The checkable test skips the separator and "Clear Kinds". setChecked() does not
    // raise triggered, so nothing is written back.
    connect(kindMenu, &QMenu::aboutToShow, this, [this, kindMenu] {
        for (QAction* a : kindMenu->actions())
            if (a->isCheckable())
                a->setChecked(app_.filters().kinds.count(ItemKind(a->data().toInt())) > 0);
    });
    kinds_->setMenu(kindMenu);
    row->addWidget(kinds_);

    devices_ = menuButton(QStringLiteral("externaldrive"));
    auto* deviceMenu = new QMenu(devices_);
    // Filled as it opens, from the registry as it is then.
    connect(deviceMenu, &QMenu::aboutToShow, this, [this, deviceMenu] {
        // Deletes the actions of the last opening together with their connections. Without this,
        // each opening would add the devices again.
        deviceMenu->clear();
        for (const Device* d : app_.devices()) {
            // The handler keeps a copy of the id text instead of the Device pointer, so it does
            // not depend on the object's lifetime. An id in the filter whose device is no longer
            // listed gets no row but still counts in the button's label; "Clear Devices" removes
            // it too.
            const QString id = d->idText();
            QAction* a = deviceMenu->addAction(d->label());
            a->setCheckable(true);
            a->setChecked(app_.filters().deviceIDs.count(id) > 0);
            connect(a, &QAction::triggered, this, [this, id] {
                app_.mutateFilters([&](SearchFilters& f) {
                    if (!f.deviceIDs.erase(id))
                        f.deviceIDs.insert(id);
                });
            });
        }
        deviceMenu->addSeparator();
        deviceMenu->addAction(QStringLiteral("Clear Devices"), this,
                              [this] { app_.mutateFilters([](SearchFilters& f) { f.deviceIDs.clear(); }); });
    });
    devices_->setMenu(deviceMenu);
    row->addWidget(devices_);

    auto* segments = new QWidget;
    segments->setAccessibleName(QStringLiteral("Availability"));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    // A button group is exclusive by default, so checking one segment releases the others. The
    // enum value serves as the button id, which lets the handler and refresh() convert between
    // them with a cast.
    availability_ = new QButtonGroup(this);
    const std::pair<const char*, Availability> choices[] = {
        {"All", Availability::all}, {"Available now", Availability::onlineOnly}, {"Offline", Availability::offlineOnly}};
    for (const auto& [title, value] : choices) {
        auto* b = new QPushButton(QString::fromLatin1(title));
        b->setCheckable(true);
        b->setAutoDefault(false);
        availability_->addButton(b, int(value));
        segmentRow->addWidget(b);
    }
    connect(availability_, &QButtonGroup::idClicked, this, [this](int id) {
        // idClicked also fires when the segment already chosen is clicked again; the test avoids a
        // needless change of the filters.
        if (app_.filters().availability != Availability(id))
            app_.mutateFilters([id](SearchFilters& f) { f.availability = Availability(id); });
    });
    row->addWidget(segments);

    size_ = menuButton(QStringLiteral("scalemass"));
    auto* sizeMenu = new QMenu(size_);
    for (const auto& [caption, bytes] : FilterBarText::sizePresets()) {
        // Copied into a plain variable because lambdas cannot capture structured bindings before
        // C++20. Choosing an entry sets the minimum alone, so "Any size" leaves a maximum in
        // place.
        const std::optional<qint64> value = bytes;
        sizeMenu->addAction(value ? QStringLiteral("At least ") + caption : QStringLiteral("Any size"), this,
                            [this, value] { app_.mutateFilters([value](SearchFilters& f) { f.minSize = value; }); });
    }
    sizeMenu->addSeparator();
    const std::pair<const char*, std::optional<qint64>> maxima[] = {
        {"At most 1 MB", 1'000'000}, {"At most 100 MB", 100'000'000}, {"No maximum", std::nullopt}};
    for (const auto& [caption, bytes] : maxima) {
        const std::optional<qint64> value = bytes;
        sizeMenu->addAction(QString::fromLatin1(caption), this,
                            [this, value] { app_.mutateFilters([value](SearchFilters& f) { f.maxSize = value; }); });
    }
    size_->setMenu(sizeMenu);
    row->addWidget(size_);

    modified_ = new QCheckBox(QStringLiteral("Modified"));
    // The time comes from the scheduler, as in the picker handlers and refresh(), so all of them
    // share one clock.
    connect(modified_, &QCheckBox::clicked, this, [this](bool on) {
        const QDateTime now = app_.scheduler().now();
        app_.mutateFilters([on, now](SearchFilters& f) { FilterBarText::setModified(f, on, now); });
    });
    row->addWidget(modified_);
    from_ = new QDateEdit;
    from_->setCalendarPopup(true);
    from_->setAccessibleName(QStringLiteral("From"));
    toLabel_ = new QLabel(QStringLiteral("to"));
    to_ = new QDateEdit;
    to_->setCalendarPopup(true);
    to_->setAccessibleName(QStringLiteral("To"));
    // The existing bound is passed in for its time of day. Only this end of the range changes.
    connect(from_, &QDateEdit::userDateChanged, this, [this](const QDate& d) {
        const double v = FilterBarText::pickedDate(d, app_.filters().dateFrom, app_.scheduler().now());
        app_.mutateFilters([v](SearchFilters& f) { f.dateFrom = v; });
    });
    connect(to_, &QDateEdit::userDateChanged, this, [this](const QDate& d) {
        const double v = FilterBarText::pickedDate(d, app_.filters().dateTo, app_.scheduler().now());
        app_.mutateFilters([v](SearchFilters& f) { f.dateTo = v; });
    });
    row->addWidget(from_);
    row->addWidget(toLabel_);
    row->addWidget(to_);

    removed_ = new QCheckBox(QStringLiteral("Include removed"));
    connect(removed_, &QCheckBox::clicked, this,
            [this](bool on) { app_.mutateFilters([on](SearchFilters& f) { f.includeRemoved = on; }); });
    row->addWidget(removed_);
    reset_ = new QPushButton(QStringLiteral("Reset"));
    reset_->setAutoDefault(false);
    connect(reset_, &QPushButton::clicked, this, [this] { app_.setFilters(SearchFilters{}); });
    row->addWidget(reset_);

    // refresh() touches nearly every control, so it is connected and first called after all of
    // them exist.
    connect(&app_, &AppState::filtersChanged, this, &FilterBar::refresh);
    refresh();
}

void FilterBar::refresh()
{
    const SearchFilters& f = app_.filters();
    kinds_->setText(FilterBarText::kindLabel(f));
    devices_->setText(FilterBarText::deviceLabel(f));
    size_->setText(FilterBarText::sizeLabel(f));
    // The lookup gives null for a value that has no segment, and the check marks then stay as they
    // are.
    if (QAbstractButton* b = availability_->button(int(f.availability)))
        b->setChecked(true);
    // Bold as well as pressed, so the chosen segment reads in every palette.
    for (QAbstractButton* b : availability_->buttons()) {
        QFont font = b->font();
        font.setBold(b->isChecked());
        b->setFont(font);
    }
    const bool dated = FilterBarText::modifiedChecked(f);
    modified_->setChecked(dated);
    const QDateTime now = app_.scheduler().now();
    for (QDateEdit* picker : {from_, to_}) {
        // userDateChanged is raised by setDate() as well. Unblocked, showing today for a missing
        // bound could store it as a real one and so switch the date filter on.
        const QSignalBlocker quiet(picker);
        picker->setDate(shownDate(picker == from_ ? f.dateFrom : f.dateTo, now));
        picker->setVisible(dated);
    }
    toLabel_->setVisible(dated);
    removed_->setChecked(f.includeRemoved);
    reset_->setEnabled(f.isActive());
}

} // namespace qm

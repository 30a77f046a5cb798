/*
 * Builds the display tab from small bindings: each picker or toggle is registered under its title
 * with a function that reads its preference, and its signal is connected to a function that writes
 * it. A user's choice goes through the writer to DisplayPrefs, whose revisionChanged signal runs
 * refresh(), which reads all bindings again and moves the controls with their signals blocked. The
 * column toggles follow the same circle but are kept in their own table by column id. Titles serve
 * as lookup keys, so they must be unique within the pane.
 */
#include "DisplaySettingsPane.h"

#include "AppState.h"
#include "Defaults.h"
#include "DisplayPrefs.h"
#include "SettingsFormKit.h"
#include "TintedCaption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

namespace {

// A case's raw value with its first letter in upper case: "comfortable" → "Comfortable".
QString capitalised(const QString& raw)
{
    // Only the first letter changes, so "twoWords" becomes "TwoWords" with no space added. Empty
    // text is returned as it is.
    return raw.isEmpty() ? raw : raw.left(1).toUpper() + raw.mid(1);
}

// Makes the choices for addPicker() from an enum: the visible title is the capitalised raw value,
// the stored data the raw value itself. A case added to allCases() appears in its picker without a
// change here, titled by its raw value.
template <class E>
QList<std::pair<QString, QVariant>> casesTitled()
{
    QList<std::pair<QString, QVariant>> out;
    for (E e : allCases<E>())
        out.append({capitalised(toRaw(e)), toRaw(e)});
    return out;
}

// The inverse of toRaw() for a picker's item data, found by comparing each case in turn. Text that
// matches none gives the first case, so the enum must have at least one.
template <class E>
E fromRawText(const QVariant& raw)
{
    for (E e : allCases<E>())
        if (toRaw(e) == raw.toString())
            return e;
    return allCases<E>().front();
}

} // namespace

// The readers and writers keep the pointer d, so the preferences object must outlive the pane.
// Controls are created and connected section by section, and get their first values only from the
// refresh() at the end.
DisplaySettingsPane::DisplaySettingsPane(AppState& app, QWidget* parent) : QScrollArea(parent), app_(app)
{
    setObjectName(QStringLiteral("DisplaySettingsPane"));
    using namespace SettingsForm;
    DisplayPrefs* d = &app_.display();
    QVBoxLayout* form = column(*this);

    QVBoxLayout* views = rows(section(form, QStringLiteral("Views")));
    // These titles are written out instead of taken from casesTitled(), but the data is still the
    // raw value that the reader returns. If the two differed, refresh() would find no entry and
    // leave the picker blank.
    addPicker(views, QStringLiteral("Default view"),
              {{QStringLiteral("List"), toRaw(DefaultViewMode::list)},
               {QStringLiteral("Columns"), toRaw(DefaultViewMode::columns)},
               {QStringLiteral("Icons"), toRaw(DefaultViewMode::icons)},
               {QStringLiteral("Gallery"), toRaw(DefaultViewMode::gallery)}},
              [d] { return toRaw(d->viewMode()); },
              [d](const QVariant& v) { d->setViewMode(fromRawText<DefaultViewMode>(v)); });
    views->addWidget(caption(QStringLiteral("Applies to search results (List, Icons, Gallery) and to the device "
                                            "browser (List = outline, Columns). You can still switch per window.")));
    addPicker(views, QStringLiteral("Icon size"), casesTitled<IconSize>(), [d] { return toRaw(d->iconSize()); },
              [d](const QVariant& v) { d->setIconSize(fromRawText<IconSize>(v)); });
    addPicker(views, QStringLiteral("Row density"), casesTitled<RowDensity>(), [d] { return toRaw(d->density()); },
              [d](const QVariant& v) { d->setDensity(fromRawText<RowDensity>(v)); });
    addToggle(views, QStringLiteral("Show thumbnails"), [d] { return d->showThumbnails(); },
              [d](bool on) { d->setShowThumbnails(on); });
    addToggle(views, QStringLiteral("Show inspector when the window opens"),
              [d] { return d->inspectorVisibleByDefault(); }, [d](bool on) { d->setInspectorVisibleByDefault(on); });
    addToggle(views, QStringLiteral("Show path bar"), [d] { return d->showPathBar(); },
              [d](bool on) { d->setShowPathBar(on); });

    QVBoxLayout* sorting = rows(section(form, QStringLiteral("Sorting and grouping")));
    addPicker(sorting, QStringLiteral("Default sort"), casesTitled<DefaultSort>(),
              [d] { return toRaw(d->defaultSort()); },
              [d](const QVariant& v) { d->setDefaultSort(fromRawText<DefaultSort>(v)); });
    // The data here is a plain bool: true selects "Ascending" and false "Descending". The title is
    // also looked up by name in refresh(), so a new wording must be changed in both places.
    addPicker(sorting, QStringLiteral("Order"),
              {{QStringLiteral("Ascending"), true}, {QStringLiteral("Descending"), false}},
              [d] { return d->sortAscending(); }, [d](const QVariant& v) { d->setSortAscending(v.toBool()); });
    addPicker(sorting, QStringLiteral("Group results by"), casesTitled<GroupBy>(),
              [d] { return toRaw(d->groupBy()); },
              [d](const QVariant& v) { d->setGroupBy(fromRawText<GroupBy>(v)); });

    QVBoxLayout* names = rows(section(form, QStringLiteral("Names and formats")));
    addToggle(names, QStringLiteral("Show file name extensions"), [d] { return d->showExtensions(); },
              [d](bool on) { d->setShowExtensions(on); });
    addToggle(names, QStringLiteral("Show full path in the Name column"), [d] { return d->fullPathInName(); },
              [d](bool on) { d->setFullPathInName(on); });
    addToggle(names, QStringLiteral("Show hidden files (names starting with a dot)"), [d] { return d->showHidden(); },
              [d](bool on) { d->setShowHidden(on); });
    // The examples are fixed texts, never a real date.
    addPicker(names, QStringLiteral("Dates"),
              {{QStringLiteral("Relative (2 days ago)"), toRaw(DateStyle::relative)},
               {QStringLiteral("Absolute (Nov 8, 2026, 1:05 PM)"), toRaw(DateStyle::absolute)}},
              [d] { return toRaw(d->dateStyle()); },
              [d](const QVariant& v) { d->setDateStyle(fromRawText<DateStyle>(v)); });
    // The stored bool answers "binary units?", so the first entry, decimal, carries false.
    addPicker(names, QStringLiteral("File sizes"),
              {{QStringLiteral("Decimal (1 MB = 1,000,000 bytes)"), false},
               {QStringLiteral("Binary (1 MB = 1,048,576 bytes)"), true}},
              [d] { return d->binaryUnits(); }, [d](const QVariant& v) { d->setBinaryUnits(v.toBool()); });

    QVBoxLayout* table = rows(section(form, QStringLiteral("Table columns")));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    const QList<DisplayPrefs::TableColumn>& all = DisplayPrefs::tableColumnIDs();
    for (int i = 0; i < all.size(); ++i) {
        auto* box = SettingsForm::toggle(all[i].title);
        box->setObjectName(QStringLiteral("column-") + all[i].id);
        // The id is copied because the handler runs long after the loop and captures it by value.
        const QString id = all[i].id;
        // The name column is always shown: its toggle never moves.
        box->setEnabled(id != QLatin1String("name"));
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { app_.display().setColumn(id, on); });
        columns_.insert(id, box);
        // Four toggles to a row: i = 5 gives row 1, column 1, the second box of the second row.
        grid->addWidget(box, i / 4, i % 4);
    }
    table->addLayout(grid);
    resetColumns_ = button(QStringLiteral("Reset Columns"));
    auto* hint = caption(QStringLiteral("Drag column headers in a results table to reorder them."));
    hint->setWordWrap(false);
    auto* resetRow = new QWidget;
    auto* resetLayout = new QHBoxLayout(resetRow);
    resetLayout->setContentsMargins(0, 4, 0, 0);
    resetLayout->addWidget(hint);
    resetLayout->addStretch(1);
    resetLayout->addWidget(resetColumns_);
    table->addWidget(resetRow);
    connect(resetColumns_, &QPushButton::clicked, this, &DisplaySettingsPane::resetColumns);

    // The toggles are already connected at this point, so it is the signal blocking in refresh()
    // that keeps this first fill from writing the values back.
    refresh();
    connect(d, &DisplayPrefs::revisionChanged, this, &DisplaySettingsPane::refresh);
}

// value() returns a default Binding for an unknown title, whose pointers are null. The title of a
// toggle gives null here as well, because its picker member is not set.
QComboBox* DisplaySettingsPane::picker(const QString& title) const
{
    return bindings_.value(title).picker;
}

QCheckBox* DisplaySettingsPane::toggle(const QString& title) const
{
    return bindings_.value(title).toggle;
}

// An unknown id gives null. Ids are the keys of DisplayPrefs::tableColumnIDs(), not the visible
// titles.
QCheckBox* DisplaySettingsPane::columnToggle(const QString& id) const
{
    return columns_.value(id);
}

// The visible columns and their customised layout are stored apart, so both are reset: the setter
// replaces the hidden set, and the layout's key is removed from the defaults.
void DisplaySettingsPane::resetColumns()
{
    DisplayPrefs& d = app_.display();
    d.setHiddenColumns({QStringLiteral("path")});
    d.defaults().remove(QString::fromLatin1(DisplayPrefs::columnCustomizationKey));
}

// The item data must be of the same kind as the value read() returns, since refresh() selects the
// entry by comparing the two. The writer moves into the connection and the reader into the
// binding; the combo box belongs to the layout's widget.
QComboBox* DisplaySettingsPane::addPicker(QVBoxLayout* rows, const QString& title,
                                          const QList<std::pair<QString, QVariant>>& choices,
                                          std::function<QVariant()> read, std::function<void(const QVariant&)> write)
{
    auto* combo = new QComboBox;
    combo->setObjectName(title);
    for (const auto& [text, value] : choices)
        combo->addItem(text, value);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // One width for the short choices, so the pickers line up.
    combo->setMinimumWidth(170);
    rows->addWidget(SettingsForm::titled(title, combo));
    // Only the user's choice writes; refresh() moves the picker silently.
    connect(combo, &QComboBox::activated, this,
            [combo, write = std::move(write)](int index) { write(combo->itemData(index)); });
    bindings_.insert(title, {combo, nullptr, std::move(read)});
    order_.append(title);
    return combo;
}

// Unlike a picker's activated signal, toggled also fires when code changes the box, so any
// setChecked() on it needs a signal blocker unless a write is wanted.
QCheckBox* DisplaySettingsPane::addToggle(QVBoxLayout* rows, const QString& title, std::function<bool()> read,
                                          std::function<void(bool)> write)
{
    auto* box = SettingsForm::toggle(title);
    rows->addWidget(box);
    connect(box, &QCheckBox::toggled, this, [write = std::move(write)](bool on) { write(on); });
    // The bool reader is wrapped to return a QVariant, so both kinds of control share one Binding
    // type. Exactly one of the two pointers is set, and refresh() tells the kinds apart by it.
    bindings_.insert(title, {nullptr, box, [read = std::move(read)] { return QVariant(read()); }});
    order_.append(title);
    return box;
}

void DisplaySettingsPane::refresh()
{
    // Walks order_ and not the hash, so controls are updated in the order they were added. Each
    // title in order_ was inserted into bindings_ too, so the lookup never creates an empty entry.
    for (const QString& title : order_) {
        const Binding& b = bindings_[title];
        const QVariant value = b.read();
        if (b.picker) {
            const QSignalBlocker quiet(b.picker);
            // A value that is not among the choices gives findData() = -1, which leaves the picker
            // with nothing selected.
            b.picker->setCurrentIndex(b.picker->findData(value));
        } else if (b.toggle) {
            const QSignalBlocker quiet(b.toggle);
            b.toggle->setChecked(value.toBool());
        }
    }
    // While the sort is the search's own order there is no direction to
    // choose; the stored one stays as it is.
    bindings_[QStringLiteral("Order")].picker->setEnabled(app_.display().defaultSort() != DefaultSort::relevance);
    const QSet<QString>& hidden = app_.display().hiddenColumns();
    // The preference lists hidden columns while the boxes show visible ones, hence the negation:
    // with only "path" hidden, that box is unchecked and the rest are checked.
    for (auto it = columns_.cbegin(); it != columns_.cend(); ++it) {
        const QSignalBlocker quiet(it.value());
        it.value()->setChecked(!hidden.contains(it.key()));
    }
}

} // namespace qm

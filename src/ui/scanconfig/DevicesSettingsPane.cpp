/*
 * Lists the devices beside the rules editor of the one selected. A click, the first showing of the
 * pane and outside callers all go through setSelection(), which records the id, highlights the row
 * and has showDetail() bring up the matching editor. When the registry reports changed devices,
 * rebuild() makes the rows anew and restores the highlight from selection_, the state that
 * outlives the list items. Both methods set rebuilding_ while they touch the list, so its
 * selection signal is not taken for the user's.
 */
#include "DevicesSettingsPane.h"

#include "AppState.h"
#include "Device.h"
#include "DeviceRulesEditor.h"
#include "DeviceScanRules.h"
#include "RegistryStore.h"
#include "ScanConfigStyle.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qm {

// The first match wins: a device both ignored and barred from scanning reads "Ignored". Past those
// two, a single field off its default, such as one extra exclude pattern, is enough for "Custom
// rules".
QString DevicesPaneTexts::summary(const QString& rulesJSON)
{
    const DeviceScanRules rules = DeviceScanRules::fromJson(rulesJSON);
    if (rules.ignored)
        return QStringLiteral("Ignored");
    if (!rules.allowScanning)
        return QStringLiteral("Scanning disabled");
    if (rules == DeviceScanRules{})
        return QStringLiteral("Global rules");
    return QStringLiteral("Custom rules");
}

DevicesSettingsPane::DevicesSettingsPane(AppState& app, QWidget* parent) : QWidget(parent), app_(app)
{
    setObjectName(QStringLiteral("devicesSettingsPane"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* left = new QWidget;
    left->setFixedWidth(190);
    auto* leftStack = new QStackedWidget;
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("deviceList"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    empty_ = ScanConfigStyle::note(QStringLiteral("No devices yet"), font(), palette());
    empty_->setObjectName(QStringLiteral("noDevices"));
    empty_->setAlignment(Qt::AlignCenter);
    leftStack->addWidget(list_);
    leftStack->addWidget(empty_);
    leftColumn->addWidget(leftStack);
    row->addWidget(left);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    row->addWidget(divider);

    detail_ = new QStackedWidget;
    prompt_ = ScanConfigStyle::note(QStringLiteral("Select a device to edit its scanning rules."), font(), palette());
    prompt_->setObjectName(QStringLiteral("selectPrompt"));
    prompt_->setAlignment(Qt::AlignCenter);
    editorScroll_ = new QScrollArea;
    editorScroll_->setObjectName(QStringLiteral("rulesScroll"));
    editorScroll_->setWidgetResizable(true);
    editorScroll_->setFrameShape(QFrame::NoFrame);
    detail_->addWidget(prompt_);
    detail_->addWidget(editorScroll_);
    row->addWidget(detail_, 1);

    // Only a selection the user makes counts: the list also moves its current
    // row by itself (when it takes the focus), which must not pick a device.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        if (rebuilding_)
            return;
        const QList<QListWidgetItem*> chosen = list_->selectedItems();
        if (!chosen.isEmpty())
            setSelection(chosen.front()->data(Qt::UserRole).toUuid());
    });
    // Saving rules from the editor raises this as well, so a rebuild can run while the user is
    // still typing; showDetail() keeps the editor then.
    connect(&app_.container(), &RegistryStore::recordsChanged, this, [this](RecordType type) {
        if (type == RecordType::device)
            rebuild();
    });
    rebuild();
}

DevicesSettingsPane::~DevicesSettingsPane()
{
    // The editor saves its last edits as it goes, which tells the registry's
    // listeners; this pane is no longer one of them by then.
    disconnect(&app_.container(), nullptr, this, nullptr);
    // Deleted at once, so the editor's closing save runs while this pane's members still exist.
    // Left to the base class, it would run after they are gone.
    delete editorScroll_->takeWidget();
}

void DevicesSettingsPane::setSelection(const std::optional<QUuid>& id)
{
    selection_ = id;
    // The list itself is left alone here: this runs inside the list's own
    // selection signal.
    const QList<Device*> devices = app_.devices();
    // setCurrentItem() also selects the row, and without the flag the list's handler would call
    // this method again. After a click the row is normally current already and the loop changes
    // nothing.
    rebuilding_ = true;
    for (int i = 0; i < list_->count(); ++i)
        if (id && list_->item(i)->data(Qt::UserRole).toUuid() == *id && list_->currentItem() != list_->item(i))
            list_->setCurrentItem(list_->item(i));
    rebuilding_ = false;
    paintRows();
    showDetail(devices);
}

void DevicesSettingsPane::showEvent(QShowEvent* event)
{
    // Picks the first device only when no id was ever set. An id whose device has gone still
    // counts as a selection, so the prompt stays, and the device shows again if it returns.
    if (!selection_) {
        const QList<Device*> devices = app_.devices();
        if (!devices.isEmpty())
            setSelection(devices.front()->id());
    }
    QWidget::showEvent(event);
}

QWidget* DevicesSettingsPane::rowFor(Device* device)
{
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("deviceRow"));
    auto* line = new QHBoxLayout(w);
    line->setContentsMargins(6, 4, 6, 4);
    line->setSpacing(6);
    auto* icon = new QLabel;
    icon->setFixedWidth(18);
    icon->setPixmap(SymbolIcons::icon(DeviceKinds::symbolName(device->kind())).pixmap(16, 16));
    line->addWidget(icon, 0, Qt::AlignVCenter);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(0);
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("deviceLabel"));
    const QString labelText = device->label();
    // Cut to 148 pixels, from the list's fixed width of 190 less 18 for the icon and 24 more; the
    // tooltip holds the full label.
    label->setText(fontMetrics().elidedText(labelText, Qt::ElideRight, 190 - 18 - 24));
    label->setToolTip(labelText);
    auto* summary = new QLabel(DevicesPaneTexts::summary(device->rulesJSON()));
    summary->setObjectName(QStringLiteral("rulesSummary"));
    summary->setFont(scaledFont(font(), 0.8));
    stack->addWidget(label);
    stack->addWidget(summary);
    line->addLayout(stack, 1);
    QPointer<QLabel> summaryLabel(summary);
    QPointer<Device> watched(device);
    // With the summary label as context, the connection ends when a rebuild destroys the row, so
    // old rows do not pile up as listeners on the device.
    connect(device, &Device::changed, summary, [summaryLabel, watched] {
        if (summaryLabel && watched)
            summaryLabel->setText(DevicesPaneTexts::summary(watched->rulesJSON()));
    });
    return w;
}

// Row widgets are not reused: clear() destroys them with their items. The size hint is set by hand
// because the item has no text of its own to give the row a height.
void DevicesSettingsPane::rebuild()
{
    const QList<Device*> devices = app_.devices();
    rebuilding_ = true;
    list_->clear();
    for (Device* d : devices) {
        auto* item = new QListWidgetItem(list_);
        item->setData(Qt::UserRole, d->id());
        QWidget* w = rowFor(d);
        item->setSizeHint(w->sizeHint());
        list_->setItemWidget(item, w);
        if (selection_ && d->id() == *selection_)
            list_->setCurrentItem(item);
    }
    rebuilding_ = false;
    // The cast holds because the constructor put list_ straight into a stacked widget, which
    // became its parent.
    static_cast<QStackedWidget*>(list_->parentWidget())->setCurrentWidget(devices.isEmpty() ? static_cast<QWidget*>(empty_) : list_);
    paintRows();
    showDetail(devices);
}

void DevicesSettingsPane::showDetail(const QList<Device*>& devices)
{
    Device* shown = nullptr;
    if (selection_)
        for (Device* d : devices)
            if (d->id() == *selection_) {
                shown = d;
                break;
            }
    if (!shown) {
        // This can run inside a signal set off by the old editor's own save, so it is deleted
        // later, not here. editor_ is cleared by hand, as the QPointer would go on naming the old
        // editor until then.
        if (QWidget* old = editorScroll_->takeWidget())
            old->deleteLater();
        editor_ = nullptr;
        detail_->setCurrentWidget(prompt_);
        return;
    }
    // The same device keeps its editor across rebuilds, and with it the pattern text as typed and
    // the cursor. Taking the old widget out first matters because setWidget() would delete it on
    // the spot.
    if (!editor_ || editor_->deviceId() != shown->id()) {
        if (QWidget* old = editorScroll_->takeWidget())
            old->deleteLater();
        auto* holder = new QWidget;
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(20, 16, 20, 16);
        editor_ = new DeviceRulesEditor(app_, shown->id());
        column->addWidget(editor_);
        editorScroll_->setWidget(holder);
    }
    detail_->setCurrentWidget(editorScroll_);
}

// The list does not recolour widgets placed over its items, so the labels get their colours here.
// It must run after each change of current row, rows or palette.
void DevicesSettingsPane::paintRows()
{
    const QPalette pal = palette();
    for (int i = 0; i < list_->count(); ++i) {
        QWidget* w = list_->itemWidget(list_->item(i));
        if (!w)
            continue;
        const bool selected = list_->item(i) == list_->currentItem();
        for (QLabel* l : w->findChildren<QLabel*>()) {
            QPalette p = l->palette();
            QColor c = selected ? pal.color(QPalette::HighlightedText)
                                : l->objectName() == QLatin1String("rulesSummary")
                                    ? ThemeTints::color(Tint::Secondary, pal)
                                    : pal.color(QPalette::WindowText);
            p.setColor(QPalette::WindowText, c);
            l->setPalette(p);
        }
    }
}

void DevicesSettingsPane::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        // retint() passes over the row labels, which carry no tint property, so paintRows() has to
        // follow.
        ScanConfigStyle::retint(this);
        paintRows();
    }
    QWidget::changeEvent(event);
}

} // namespace qm

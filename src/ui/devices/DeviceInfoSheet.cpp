/*
 * Builds the information sheet of one device and keeps it in step with the registry. The
 * constructor creates the sections once, mostly empty, and followDevice then fills them from the
 * record, again after each change of the device and after changes of scan or volume records. Kind
 * statistics and snapshots come from the catalog instead: load requests them when the sheet is
 * shown, and a pass number drops replies that arrive too late. Most fields write to the record
 * while the user types, but tags wait in tagsText_ until commit, which also saves the registry and
 * runs on Done and on hiding.
 */
#include "DeviceInfoSheet.h"

#include "AppState.h"
#include "ByteCountFormat.h"
#include "CatalogStore.h"
#include "Desktop.h"
#include "Device.h"
#include "DeviceCaseCard.h"
#include "DeviceInfoCharts.h"
#include "DeviceInfoTexts.h"
#include "LinkColour.h"
#include "DisplayPrefs.h"
#include "DriveCare.h"
#include "IntegrityVerifier.h"
#include "ScreenFit.h"
#include "RegistryStore.h"
#include "ScanRecord.h"
#include "SheetStyle.h"
#include "StatusDot.h"
#include "SymbolIcons.h"
#include "VolumeRecord.h"
#include "WhileAlive.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHideEvent>
#include <QShowEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

namespace {

// The factory lives in a function-local static, so it exists from the first call on, whichever
// code registers first. Until something is registered it is empty and tests false, which
// rulesSection uses to choose its placeholder.
DeviceInfoSheet::RulesEditorFactory& rulesEditorFactory()
{
    static DeviceInfoSheet::RulesEditorFactory factory;
    return factory;
}

QFont title2(const QFont& f)
{
    return scaledFont(f, 1.4, QFont::DemiBold);
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Fills a rounded square with the image, keeping its proportions. An image of 400 by 200 with a
// side of 56 is scaled to 112 by 56 and drawn at x = (56 - 112) / 2 = -28, so 28 units are lost on
// the left and 28 on the right.
QPixmap roundedPhoto(const QImage& image, int side, qreal dpr)
{
    // The pixmap is sized in device pixels while the painter works in logical units: a side of 56
    // at a ratio of 2 gives 112 by 112 pixels, still addressed as 0 to 56.
    QPixmap out(QSize(side, side) * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 8, 8);
    // The clip must be in place before the image is drawn, since it is what rounds the corners.
    p.setClipPath(clip);
    // Scaled to fill the square, the overflow cut off evenly.
    const QSizeF filled = QSizeF(image.size()).scaled(QSizeF(side, side), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF((side - filled.width()) / 2, (side - filled.height()) / 2, filled.width(), filled.height()),
                image);
    return out;
}

// Stands in for a photo at the same size and corner radius as roundedPhoto, so the row does not
// shift when a photo is set or removed. The symbol is centred: with a side of 56 it starts at (56
// - 24) / 2 = 16.
QPixmap photoPlaceholder(int side, const QPalette& palette, qreal dpr)
{
    QPixmap out(QSize(side, side) * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ground = ThemeTints::color(Tint::Secondary, palette);
    ground.setAlphaF(0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(0, 0, side, side), 8, 8);
    const int symbol = 24;
    p.drawPixmap((side - symbol) / 2, (side - symbol) / 2,
                 SymbolIcons::tinted(QStringLiteral("photo"), symbol, ThemeTints::color(Tint::Secondary, palette)));
    return out;
}

} // namespace

// Empties a section so that its refresh method can fill it again. The body must already have a
// layout. Widgets are found directly in that layout or one layout further down; anything nested
// deeper has to sit inside a row widget, as the scan rows do, and goes with that widget.
void DeviceInfoSheet::clearPart(QWidget* body)
{
    // The widget leaves the sheet at once, so it is neither seen nor found among the children, but
    // it is deleted only later: a refresh can be started by a signal of the very widget being
    // dropped.
    const auto drop = [](QWidget* w) {
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
    };
    QLayout* layout = body->layout();
    // takeAt hands over the item, and the loop ends when it returns null. Deleting an item does
    // not delete the widget it holds, so widgets are dropped separately; stretches hold neither
    // widget nor layout and are simply deleted.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            drop(w);
        else if (QLayout* inner = item->layout())
            // Rows are layouts of widgets.
            while (QLayoutItem* sub = inner->takeAt(0)) {
                if (QWidget* w = sub->widget())
                    drop(w);
                delete sub;
            }
        delete item;
    }
}

// Affects sheets constructed afterwards, because rulesSection asks for the factory once, while the
// sheet is being built.
void DeviceInfoSheet::registerRulesEditor(RulesEditorFactory factory)
{
    rulesEditorFactory() = std::move(factory);
}

// Takes a live device by reference, so the section builders may use device_ unchecked; code that
// runs later tests it first. The id is kept apart in deviceID_, which stays usable without the
// record.
DeviceInfoSheet::DeviceInfoSheet(AppState& app, Device& device, QWidget* parent)
    : QDialog(parent), app_(app), device_(&device), deviceID_(device.id())
{
    setObjectName(QStringLiteral("deviceInfoSheet"));
    setWindowTitle(device.label());
    setFixedSize(ScreenFit::within(this, {sheetWidth, sheetHeight}));
    // The default verifier runs on the real catalog; setVerifier can replace it with another
    // callable of the same signature.
    verifier_ = [](CatalogStore& store, const QString& dev, const QString& volume, const QString& root,
                   const VerifyOptions& options) {
        return IntegrityVerifier::verify(DriveCare(store), dev, volume, root, options);
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(header());
    outer->addWidget(divider());

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("sheetScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // With the vertical bar always present, the content keeps its width when sections grow or
    // shrink.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("sheetContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(18);
    column->addWidget(group(QStringLiteral("Identity and Location"), identitySection()));
    column->addWidget(group(QStringLiteral("Hardware"), hardwareSection()));
    column->addWidget(group(QStringLiteral("Scanning Rules"), rulesSection()));
    column->addWidget(group(QStringLiteral("Capacity"), capacitySection()));
    // The group box itself is kept, and not just its body, because refreshSnapshots hides the
    // title together with the content.
    snapshotsGroup_ = group(QStringLiteral("Time Machine Snapshots"), snapshotsSection());
    column->addWidget(snapshotsGroup_);
    column->addWidget(group(QStringLiteral("Scan History"), historySection()));
    column->addWidget(group(QStringLiteral("Verify Integrity (Bit Rot Check)"), verifySection()));
    column->addWidget(group(QStringLiteral("Drive Retirement & Consolidation Advisor"), retirementSection()));
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    connect(&device, &RegistryRecord::changed, this, &DeviceInfoSheet::followDevice);
    // Going online or offline does not have to change the device record, so the dot listens to the
    // application state directly.
    connect(&app_, &AppState::onlineDeviceIDsChanged, this, [this] {
        if (device_)
            dot_->setOnline(app_.onlineDeviceIDs().contains(deviceID_));
    });
    connect(&app_, &AppState::volumeMountsChanged, this, &DeviceInfoSheet::refreshVerify);
    // Scans start, end and are linked to the device without the device
    // record itself changing.
    connect(&app_.container(), &RegistryStore::recordsChanged, this, [this](RecordType type) {
        if (type == RecordType::scanRecord || type == RecordType::volumeRecord)
            followDevice();
    });
    // Comes last because the refresh methods write to widgets that the section builders above have
    // to create first.
    followDevice();
}

DeviceInfoSheet::~DeviceInfoSheet() = default;

Device* DeviceInfoSheet::device() const
{
    return device_;
}

ScanRecord* DeviceInfoSheet::reportScan() const
{
    return reportScan_;
}

void DeviceInfoSheet::setVerifier(Verifier verifier)
{
    verifier_ = std::move(verifier);
}

QGroupBox* DeviceInfoSheet::group(const QString& title, QWidget* content)
{
    // A group box reads "&" as a shortcut mark.
    auto* box = new QGroupBox(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(content);
    return box;
}

// Title and kind symbol are brought up to date by refreshIdentity, while the dot follows the set
// of online devices. The title label therefore starts out empty.
QWidget* DeviceInfoSheet::header()
{
    using namespace SheetStyle;
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("sheetHeader"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(8);
    kindSymbol_ = symbol(DeviceKinds::symbolName(device_->kind()), 26, palette());
    kindSymbol_->setObjectName(QStringLiteral("kindSymbol"));
    row->addWidget(kindSymbol_);
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("title"));
    title_->setFont(title2(font()));
    title_->setTextFormat(Qt::PlainText);
    row->addWidget(title_, 0);
    dot_ = new StatusDot(app_.onlineDeviceIDs().contains(deviceID_));
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    caseCardButton_ = new QPushButton(QStringLiteral("Copy Case Card"));
    caseCardButton_->setObjectName(QStringLiteral("copyCaseCard"));
    caseCardButton_->setToolTip(QStringLiteral("Copies a printable case/shelf card for this device to the clipboard"));
    caseCardButton_->setFont(caption(font()));
    // A push button in a dialog can become the default one when it gets the focus. Turning that
    // off here, as on the sheet's other buttons, leaves the Return key to Done.
    caseCardButton_->setAutoDefault(false);
    connect(caseCardButton_, &QPushButton::clicked, this, &DeviceInfoSheet::copyCaseCard);
    row->addWidget(caseCardButton_);
    done_ = new QPushButton(QStringLiteral("Done"));
    done_->setObjectName(QStringLiteral("done"));
    done_->setDefault(true);
    // Commits while the sheet is still open. Accepting then hides it, and hideEvent commits as
    // well, which covers closing by other ways than this button.
    connect(done_, &QPushButton::clicked, this, [this] {
        commit();
        accept();
    });
    row->addWidget(done_);
    return bar;
}

// Connects each field to the record in one direction; refreshIdentity carries the other one. The
// signals are chosen so that text set by the program does not come back as an edit by the user.
QWidget* DeviceInfoSheet::identitySection()
{
    using namespace SheetStyle;
    auto* body = new QWidget;
    form_ = new QFormLayout(body);
    form_->setContentsMargins(0, 0, 0, 0);
    form_->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    name_ = new QLineEdit(device_->label());
    name_->setObjectName(QStringLiteral("name"));
    // textEdited is sent for typing only, not for setText, so putting the record's label back into
    // the field does not write it to the record again.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (device_)
            device_->setLabel(text);
    });
    form_->addRow(QStringLiteral("Name"), name_);

    type_ = new QComboBox;
    type_->setObjectName(QStringLiteral("type"));
    // Each entry carries the raw value of its kind as item data. The handler below writes that
    // value to the record, and refreshIdentity looks the current entry up by it.
    for (DeviceKind k : DeviceKinds::allCases())
        type_->addItem(DeviceKinds::displayName(k), DeviceKinds::toRaw(k));
    // activated is sent when the user picks an entry, not when setCurrentIndex is called, so a
    // refresh does not count as a choice.
    connect(type_, &QComboBox::activated, this, [this](int index) {
        if (device_)
            device_->setKindRaw(type_->itemData(index).toString());
    });
    form_->addRow(QStringLiteral("Type"), type_);

    location_ = new QLineEdit(device_->location());
    location_->setObjectName(QStringLiteral("location"));
    location_->setPlaceholderText(QStringLiteral("e.g. Shelf B, box 3"));
    connect(location_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (device_)
            device_->setLocation(text);
    });
    form_->addRow(QStringLiteral("Physical location"), location_);

    caseNumber_ = new QLineEdit(device_->caseNumber());
    caseNumber_->setObjectName(QStringLiteral("caseNumber"));
    connect(caseNumber_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (device_)
            device_->setCaseNumber(text);
    });
    form_->addRow(QStringLiteral("Case number"), caseNumber_);

    tags_ = new QLineEdit;
    tags_->setObjectName(QStringLiteral("tags"));
    tags_->setPlaceholderText(QStringLiteral("comma separated"));
    // Tags are only remembered here and parsed in commit. Parsing at every key would work on
    // half-typed entries such as a trailing comma.
    connect(tags_, &QLineEdit::textEdited, this, [this](const QString& text) { tagsText_ = text; });
    form_->addRow(QStringLiteral("Tags"), tags_);

    auto* notesStack = new QWidget;
    auto* notesColumn = new QVBoxLayout(notesStack);
    notesColumn->setContentsMargins(0, 4, 0, 0);
    notesColumn->setSpacing(4);
    notesColumn->addWidget(text(QStringLiteral("Notes"), callout(font()), palette(), Tint::Secondary));
    notes_ = new QPlainTextEdit(device_->notes());
    notes_->setObjectName(QStringLiteral("notes"));
    notes_->setAccessibleName(QStringLiteral("Notes"));
    notes_->setFixedHeight(60);
    // A plain text editor has no signal for typing alone: textChanged is also sent after
    // setPlainText. Comparing with the record first keeps a refresh from being written back as an
    // edit.
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] {
        if (device_ && notes_->toPlainText() != device_->notes())
            device_->setNotes(notes_->toPlainText());
    });
    notesColumn->addWidget(notes_);
    // A row added without a label spans both columns of the form, so the notes and the photo get
    // the full width.
    form_->addRow(notesStack);
    form_->addRow(photoRow());
    return body;
}

QWidget* DeviceInfoSheet::photoRow()
{
    using namespace SheetStyle;
    auto* rowWidget = new QWidget;
    rowWidget->setObjectName(QStringLiteral("photoRow"));
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(8);
    photo_ = new QLabel;
    photo_->setObjectName(QStringLiteral("photo"));
    // The same 56 that refreshPhoto passes as the side of the pixmap; the two have to change
    // together.
    photo_->setFixedSize(56, 56);
    row->addWidget(photo_, 0, Qt::AlignVCenter);
    removePhoto_ = new QPushButton(QStringLiteral("Remove Photo"));
    removePhoto_->setObjectName(QStringLiteral("removePhoto"));
    removePhoto_->setAutoDefault(false);
    // Only the record is changed here. The picture and the visibility of this button are set in
    // refreshPhoto, which followDevice calls when the record reports a change.
    connect(removePhoto_, &QPushButton::clicked, this, [this] {
        if (device_)
            device_->setPhotoData(std::nullopt);
    });
    row->addWidget(removePhoto_, 0, Qt::AlignVCenter);
    auto* choose = new QPushButton(QStringLiteral("Choose Photo..."));
    choose->setObjectName(QStringLiteral("choosePhoto"));
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, &DeviceInfoSheet::choosePhoto);
    row->addWidget(choose, 0, Qt::AlignVCenter);
    auto* hint = text(QStringLiteral("A photo of the drive or its case helps you find it on the shelf."),
                      caption(font()), palette(), Tint::Secondary);
    row->addWidget(hint, 1, Qt::AlignVCenter);
    return rowWidget;
}

QWidget* DeviceInfoSheet::hardwareSection()
{
    hardware_ = new QWidget;
    hardware_->setObjectName(QStringLiteral("hardware"));
    auto* grid = new QGridLayout(hardware_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    // The second column takes the spare width, which gives long values room before they wrap.
    grid->setColumnStretch(1, 1);
    return hardware_;
}

// Builds a collapsed section whose body is created right away and only shown or hidden by the
// toggle. The caption of the toggle is set in refreshIdentity, since it depends on the device's
// rules.
QWidget* DeviceInfoSheet::rulesSection()
{
    using namespace SheetStyle;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    rulesToggle_ = new QToolButton;
    rulesToggle_->setObjectName(QStringLiteral("rulesToggle"));
    rulesToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    rulesToggle_->setArrowType(Qt::RightArrow);
    rulesToggle_->setCheckable(true);
    rulesToggle_->setAutoRaise(true);
    column->addWidget(rulesToggle_, 0, Qt::AlignLeft);
    rulesBody_ = new QWidget;
    rulesBody_->setObjectName(QStringLiteral("rulesBody"));
    auto* inner = new QVBoxLayout(rulesBody_);
    inner->setContentsMargins(0, 0, 0, 0);
    if (const RulesEditorFactory& factory = rulesEditorFactory()) {
        // The factory gets rulesBody_ as the parent and must return a widget, which is used at
        // once. The fixed height gives the editor a definite size inside the scrolling sheet.
        QWidget* editor = factory(app_, deviceID_, rulesBody_);
        editor->setFixedHeight(520);
        inner->addWidget(editor);
    } else {
        auto* placeholder = text(QStringLiteral("The scanning rules editor is not part of this build yet."),
                                 callout(font()), palette(), Tint::Secondary);
        placeholder->setObjectName(QStringLiteral("rulesPlaceholder"));
        inner->addWidget(placeholder);
    }
    // Set by hand to match the unchecked toggle and its right arrow, as toggled is sent only when
    // the state changes.
    rulesBody_->hide();
    column->addWidget(rulesBody_);
    connect(rulesToggle_, &QToolButton::toggled, this, [this](bool open) {
        rulesToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        rulesBody_->setVisible(open);
    });
    return body;
}

// Lays out the ring with its two lines on the left and the kinds on the right. The left side is
// filled from the record by refreshCapacity, the right side from the catalog by refreshContent.
QWidget* DeviceInfoSheet::capacitySection()
{
    using namespace SheetStyle;
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    ring_ = new CapacityRing;
    ring_->setObjectName(QStringLiteral("capacityRing"));
    left->addWidget(ring_, 0, Qt::AlignHCenter);
    usedLine_ = text({}, caption(font()), palette());
    usedLine_->setObjectName(QStringLiteral("usedLine"));
    usedLine_->setAlignment(Qt::AlignHCenter);
    usedLine_->setWordWrap(false);
    left->addWidget(usedLine_, 0, Qt::AlignHCenter);
    freeLine_ = text({}, caption(font()), palette(), Tint::Secondary);
    freeLine_->setObjectName(QStringLiteral("freeLine"));
    freeLine_->setAlignment(Qt::AlignHCenter);
    freeLine_->setWordWrap(false);
    left->addWidget(freeLine_, 0, Qt::AlignHCenter);
    left->addStretch(1);
    row->addLayout(left, 0);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(text(QStringLiteral("Cataloged content by kind"), callout(font()), palette(), Tint::Secondary));
    chart_ = new KindBarChart;
    chart_->setObjectName(QStringLiteral("kindChart"));
    right->addWidget(chart_);
    // Shares its place with the chart: refreshContent shows exactly one of the two.
    noContent_ = text(QStringLiteral("No scanned content yet."), font(), palette(), Tint::Secondary);
    noContent_->setObjectName(QStringLiteral("noContent"));
    noContent_->setMinimumHeight(120);
    noContent_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    right->addWidget(noContent_);
    right->addStretch(1);
    row->addLayout(right, 1);
    return body;
}

// Only the empty column is made here; the lines follow in refreshSnapshots once the catalog has
// answered.
QWidget* DeviceInfoSheet::snapshotsSection()
{
    snapshotsBody_ = new QWidget;
    snapshotsBody_->setObjectName(QStringLiteral("snapshots"));
    auto* column = new QVBoxLayout(snapshotsBody_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    return snapshotsBody_;
}

QWidget* DeviceInfoSheet::historySection()
{
    history_ = new QWidget;
    history_->setObjectName(QStringLiteral("history"));
    auto* column = new QVBoxLayout(history_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    return history_;
}

// ---- state that follows the record ----

bool DeviceInfoSheet::caseNumberShown() const
{
    return device_ && DeviceInfoTexts::showsCaseNumber(*device_);
}

// Goes through the volumes of the whole registry and keeps those that belong to this device.
QStringList DeviceInfoSheet::volumeNames() const
{
    QStringList names;
    // The relationship keeps no order; the registry's creation order is stable.
    for (VolumeRecord* v : app_.container().fetch<VolumeRecord>())
        if (v->device() == device_)
            names << v->name();
    return names;
}

// The single entry point for changes of the record. It ends at once when the device is gone, so
// the refresh methods called from here can use device_ directly. Kind statistics and snapshots are
// not requested again; they change only with load.
void DeviceInfoSheet::followDevice()
{
    if (!device_)
        return;
    refreshIdentity();
    refreshPhoto();
    refreshHardware();
    refreshCapacity();
    refreshHistory();
    refreshVerify();
    refreshRetirement();
}

void DeviceInfoSheet::refreshIdentity()
{
    const Device& d = *device_;
    setWindowTitle(d.label());
    title_->setText(d.label());
    // The symbol depends on the kind, which can change while the sheet is open, so its name is
    // replaced and the label painted again.
    kindSymbol_->setProperty(SheetStyle::symbolProperty, DeviceKinds::symbolName(d.kind()));
    SheetStyle::paint(kindSymbol_, palette());
    // Only what changed elsewhere is put back: a field the user is typing
    // in already holds the record's text.
    if (name_->text() != d.label())
        name_->setText(d.label());
    // findData returns -1 for a value that is not in the list, and setting that index leaves the
    // box without a selection.
    const int kindIndex = type_->findData(DeviceKinds::toRaw(d.kind()));
    if (type_->currentIndex() != kindIndex)
        type_->setCurrentIndex(kindIndex);
    if (location_->text() != d.location())
        location_->setText(d.location());
    if (caseNumber_->text() != d.caseNumber())
        caseNumber_->setText(d.caseNumber());
    // The comparison matters most here: setPlainText resets the cursor and the undo history, which
    // would disturb someone typing notes.
    if (notes_->toPlainText() != d.notes())
        notes_->setPlainText(d.notes());
    // Hides the whole row, label included. The text stays in the record and in the field, so it is
    // there again when the row returns.
    form_->setRowVisible(caseNumber_, DeviceInfoTexts::showsCaseNumber(d));
    rulesToggle_->setText(DeviceInfoTexts::rulesTitle(d.rulesJSON()));
}

void DeviceInfoSheet::refreshPhoto()
{
    const qreal dpr = devicePixelRatioF();
    QImage image;
    // Missing data and data that cannot be decoded both leave the image null, so either case shows
    // the placeholder and hides the remove button.
    if (device_->photoData())
        image.loadFromData(*device_->photoData());
    if (image.isNull()) {
        photo_->setPixmap(photoPlaceholder(56, palette(), dpr));
        removePhoto_->hide();
    } else {
        photo_->setPixmap(roundedPhoto(image, 56, dpr));
        removePhoto_->show();
    }
}

// Rebuilt from nothing each time, because the number of rows depends on the device and its
// volumes. Rows are numbered from 0 in the order hardwareRows returns them.
void DeviceInfoSheet::refreshHardware()
{
    using namespace SheetStyle;
    clearPart(hardware_);
    auto* grid = static_cast<QGridLayout*>(hardware_->layout());
    int r = 0;
    for (const DeviceInfoTexts::HardwareRow& row : DeviceInfoTexts::hardwareRows(*device_, volumeNames())) {
        QLabel* label = text(row.label, font(), palette(), Tint::Secondary);
        label->setWordWrap(false);
        grid->addWidget(label, r, 0, Qt::AlignTop);
        auto* value = new QLabel(row.value);
        // Values can hold names given by the user, so they are shown literally. They can also be
        // selected with the mouse, for copying a single value.
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        value->setObjectName(QStringLiteral("hardware:") + row.label);
        // Only a vertical alignment, so the value takes the column's width
        // and a long one wraps instead of being cut.
        grid->addWidget(value, r, 1, Qt::AlignTop);
        ++r;
    }
}

// The numbers for the ring and the texts below it come from one call to capacity, so they rest on
// the same reading of the record.
void DeviceInfoSheet::refreshCapacity()
{
    const DeviceInfoTexts::Capacity c = DeviceInfoTexts::capacity(device_->capacity(), device_->usedSpace());
    ring_->setValues(c.usedSector, c.freeSector);
    // The ring is painted and has no text of its own, so the same sentence serves screen readers
    // as its name and everyone else as its tooltip.
    ring_->setAccessibleName(c.accessibleText);
    ring_->setToolTip(c.accessibleText);
    usedLine_->setText(c.usedLine);
    freeLine_->setText(c.freeLine);
}

// Draws whatever kinds_ holds at the moment: nothing before the first reply or after a failed
// request, otherwise the leading entries of kindOrder.
void DeviceInfoSheet::refreshContent()
{
    QList<KindBarChart::Bar> bars;
    const QList<KindStat> ordered = DeviceInfoTexts::kindOrder(kinds_);
    // Two limits apply: a device with fewer kinds than chartedKinds gets a bar for each, and one
    // with more loses the tail of the order.
    for (qsizetype i = 0; i < ordered.size() && i < DeviceInfoTexts::chartedKinds; ++i)
        bars << KindBarChart::Bar{ItemKinds::displayName(ordered[i].kind), ordered[i].bytes,
                                  ByteCountFormat::format(ordered[i].bytes)};
    chart_->setBars(bars);
    chart_->setVisible(!bars.isEmpty());
    noContent_->setVisible(bars.isEmpty());
}

// Draws snapshots_ grouped by machine, each with a headline, its lines and, if some were left out,
// a line that counts the older ones.
void DeviceInfoSheet::refreshSnapshots()
{
    using namespace SheetStyle;
    clearPart(snapshotsBody_);
    auto* column = static_cast<QVBoxLayout*>(snapshotsBody_->layout());
    const QLocale locale;
    for (const DeviceInfoTexts::MachineSnapshots& m : DeviceInfoTexts::snapshotGroups(snapshots_)) {
        column->addWidget(text(m.machine, headline(font()), palette()));
        for (const DeviceInfoTexts::SnapshotLine& line : m.lines) {
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("snapshotLine"));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            QLabel* date = text(DisplayPrefs::absoluteText(line.date), callout(font()), palette());
            date->setWordWrap(false);
            h->addWidget(date, 1);
            // The locale puts in its own digit grouping, so 1234567 reads 1,234,567 in an English
            // one. The cast selects the integer overload of toString.
            QLabel* count = text(locale.toString(qlonglong(line.fileCount)) + QStringLiteral(" items examined"),
                                 callout(font()), palette(), Tint::Secondary);
            count->setWordWrap(false);
            count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            h->addWidget(count, 0);
            column->addWidget(row);
        }
        if (m.older > 0) {
            QLabel* more = text(DeviceInfoTexts::olderSnapshotsLine(m.older), caption(font()), palette(),
                                Tint::Secondary);
            more->setObjectName(QStringLiteral("olderSnapshots"));
            column->addWidget(more);
        }
    }
    // Without snapshots the titled box disappears altogether, which is also its state until the
    // first reply is in.
    snapshotsGroup_->setVisible(!snapshots_.isEmpty());
}

// Shows the first shownScans entries in the order of sortedScans, or a single line when there are
// none. The rows are built anew on each call, so they also pick up scans that have just started or
// ended.
void DeviceInfoSheet::refreshHistory()
{
    using namespace SheetStyle;
    clearPart(history_);
    auto* column = static_cast<QVBoxLayout*>(history_->layout());
    const QList<ScanRecord*> scans = device_->sortedScans();
    if (scans.isEmpty()) {
        QLabel* never = text(QStringLiteral("Never scanned"), font(), palette(), Tint::Secondary);
        never->setObjectName(QStringLiteral("neverScanned"));
        column->addWidget(never);
        return;
    }
    for (qsizetype i = 0; i < scans.size() && i < DeviceInfoTexts::shownScans; ++i) {
        ScanRecord* scan = scans[i];
        const DeviceInfoTexts::ScanRow s = DeviceInfoTexts::scanRow(*scan);
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("scanRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        QLabel* mark = symbol(s.symbol, 16, palette(), s.tint);
        mark->setObjectName(QStringLiteral("scanStatus"));
        h->addWidget(mark, 0, Qt::AlignVCenter);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(1);
        QLabel* title = text(s.title, callout(font()), palette());
        title->setObjectName(QStringLiteral("scanTitle"));
        lines->addWidget(title);
        QLabel* detail = text(s.detail, caption(font()), palette(), Tint::Secondary);
        detail->setObjectName(QStringLiteral("scanDetail"));
        lines->addWidget(detail);
        h->addLayout(lines, 1);
        // The button exists only for scans whose row text reports issues; its caption is that
        // text.
        if (s.issues) {
            auto* issues = new QPushButton(*s.issues);
            issues->setObjectName(QStringLiteral("scanIssues"));
            issues->setFlat(true);
            issues->setAutoDefault(false);
            issues->setCursor(Qt::PointingHandCursor);
            LinkColour::follow(issues);
            // The row can outlast the scan record it was made for. The guarded pointer turns null
            // when the record is deleted, and the click then does nothing.
            QPointer<ScanRecord> target(scan);
            connect(issues, &QPushButton::clicked, this, [this, target] {
                if (target)
                    showProblemReport(target);
            });
            h->addWidget(issues, 0, Qt::AlignVCenter);
        }
        column->addWidget(row);
    }
}

// ---- appearance and commit ----

void DeviceInfoSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Loading then would replace typed but uncommitted tags with those of the record.
    if (!event->spontaneous())
        load();
}

void DeviceInfoSheet::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Minimising is no reason to commit; only a hide requested by the program counts, such as
    // closing the sheet.
    if (event->spontaneous())
        return;
    // Makes replies still under way obsolete: if load took pass 5, the counter is now 6 and the
    // reply that carries 5 is dropped.
    ++loadPass_;
    commit();
}

void DeviceInfoSheet::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Runs once the base class has handled the event. The two charts need nothing here, because
    // they repaint in the colours of their palette.
    if (event->type() == QEvent::PaletteChange) {
        SheetStyle::retint(this);
        // The photo's ground and the issue links are drawn in colours of
        // the palette they were made with.
        if (device_) {
            refreshPhoto();
            refreshHistory();
        }
    }
}

// Requests the kinds first and, from within that reply, the snapshots, so loaded is emitted once,
// after both were handled. Each reply compares the pass it was started with to the current one and
// gives up when they differ.
void DeviceInfoSheet::load()
{
    if (!device_)
        return;
    // tagsText_ is set explicitly because setText does not send textEdited. Without it, a commit
    // with no typing would not see the record's tags.
    tagsText_ = device_->tags().join(QStringLiteral(", "));
    tags_->setText(tagsText_);
    const uint64_t pass = ++loadPass_;
    const QString id = device_->idText();
    app_.store().kindBreakdown(id).then(
        appContext(), whileAlive(this, [this, pass, id](QFuture<QList<KindStat>> f) {
            if (pass != loadPass_)
                return;
            // result() throws again when the query failed. The list is then emptied so that no old
            // data stays, and the chain goes on to the snapshots all the same.
            try {
                kinds_ = f.result();
            } catch (const std::exception&) {
                kinds_.clear();
            }
            refreshContent();
            app_.store().snapshots(id).then(
                appContext(), whileAlive(this, [this, pass](QFuture<QList<SnapshotInfo>> s) {
                    if (pass != loadPass_)
                        return;
                    try {
                        snapshots_ = s.result();
                    } catch (const std::exception&) {
                        snapshots_.clear();
                    }
                    refreshSnapshots();
                    emit loaded();
                }));
        }));
    // Draws the lists as they are now, without waiting for the replies: empty on the first
    // showing, the earlier contents when the sheet is shown again.
    refreshContent();
    refreshSnapshots();
}

// Writes the tags, saves the registry and brings the device cache up to date. It relies on load
// having filled tagsText_; called before that, it would parse an empty text into the record's
// tags.
void DeviceInfoSheet::commit()
{
    if (!device_)
        return;
    device_->setTags(DeviceInfoTexts::parseTags(tagsText_));
    app_.container().save(); // a failure is the store's to report; the edits stay pending
    app_.refreshDeviceCache();
    // The source list's tags follow on a later turn; the sheet may be gone by then.
    QPointer<AppState> app(&app_);
    // The timer is tied to the application state and captures nothing of the sheet, so it still
    // runs after the sheet is deleted.
    QTimer::singleShot(0, &app_, [app] {
        if (app)
            app->refreshTags();
    });
}

void DeviceInfoSheet::choosePhoto()
{
    if (!device_)
        return;
    FileChooser chooser;
    chooser.title = QStringLiteral("Choose Photo");
    chooser.prompt = QStringLiteral("Choose");
    chooser.files = true;
    chooser.folders = false;
    // Turns each format that Qt can read into a pattern, for instance png into *.png, so the
    // filter matches what can be decoded here.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        chooser.nameFilters << QStringLiteral("*.") + QString::fromLatin1(format);
    const std::optional<QStringList> chosen = app_.desktop().choose(chooser);
    // Cancelling and an empty choice both leave the photo alone. The device is tested a second
    // time because the record may have gone while the chooser was open.
    if (!chosen || chosen->isEmpty() || !device_)
        return;
    // When no scaled photo comes back, for instance from a file that is not an image, the present
    // photo is kept.
    if (const std::optional<QByteArray> jpeg = DeviceInfoTexts::scaledPhoto(chosen->front()))
        device_->setPhotoData(*jpeg);
}

void DeviceInfoSheet::showProblemReport(ScanRecord* scan)
{
    using namespace SheetStyle;
    reportScan_ = scan;
    if (problemReport_)
        problemReport_->close();
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("scanProblems"));
    // The dialog deletes itself when it is closed or finished, so nothing else has to own it
    // beyond the sheet as its parent.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QStringLiteral("Scan problems"));
    dialog->setFixedSize(520, 320);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    column->addWidget(text(QStringLiteral("Scan problems"), title3(font()), palette()));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The label keeps its own copy of the report text, so an open report does not follow later
    // changes of the scan.
    auto* report = new QLabel(scan->report());
    report->setObjectName(QStringLiteral("problemText"));
    // The report can contain file names and the like, which must appear literally and not as
    // markup.
    report->setTextFormat(Qt::PlainText);
    report->setFont(caption(font()));
    report->setWordWrap(true);
    report->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    report->setTextInteractionFlags(Qt::TextSelectableByMouse);
    report->setContentsMargins(6, 6, 6, 6);
    scroll->setWidget(report);
    column->addWidget(scroll, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("problemsDone"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, dialog, &QDialog::accept);
    bottom->addWidget(done);
    column->addLayout(bottom);
    // Every way out of the report clears it.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (problemReport_ == dialog) {
            problemReport_ = nullptr;
            reportScan_ = nullptr;
        }
    });
    problemReport_ = dialog;
    // open returns at once instead of running an event loop of its own, so the cleaning up is left
    // to the finished handler above.
    dialog->open();
}

// Uses the kinds loaded so far, so a card copied before the first reply is made with an empty
// list.
void DeviceInfoSheet::copyCaseCard()
{
    if (!device_)
        return;
    // The record as it is now: uncommitted edits are on the card, typed tags
    // only after a commit.
    app_.desktop().copyText(DeviceInfoTexts::caseCard(*device_, kinds_));
    copiedCaseCard_ = true;
    // The changed caption is the confirmation; no message is shown.
    caseCardButton_->setText(QStringLiteral("Copied Case Card"));
}

// Pairs each volume of this device that is mounted now with the path of its mount. With two
// volumes of which only the second is mounted, the list has one entry. It is empty when the device
// is gone or nothing is mounted.
QList<std::pair<VolumeRecord*, QString>> DeviceInfoSheet::mountedVolumes() const
{
    QList<std::pair<VolumeRecord*, QString>> out;
    if (!device_)
        return out;
    const QMap<QUuid, QString>& mounts = app_.volumeMounts();
    // Walks the registry and not the map of mounts, so the result keeps the registry's stable
    // order and skips mounts that belong to other devices.
    for (VolumeRecord* v : app_.container().fetch<VolumeRecord>())
        if (v->device() == device_ && mounts.contains(v->id()))
            out.append({v, mounts.value(v->id())});
    return out;
}

} // namespace qm

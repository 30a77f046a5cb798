/*
 * Shows one catalogue row as a scrolling column, from the preview and actions down to metadata and
 * history. The constructor makes the fixed widgets once and connects them; refresh then fills them
 * from the InspectorLoader's row and state when the loader reports a change. Edits travel the
 * other way, from the tag field and the note into the loader, which also says when adding and
 * saving are possible. Changes of online devices and mounts redo only the parts that depend on
 * them. Rebuilt sections hide their old widgets and delete them later, so lookups here skip hidden
 * ones.
 */
#include "ItemInspector.h"

#include "AppState.h"
#include "CatalogStore.h"
#include "Device.h"
#include "DisplayPrefs.h"
#include "ElidedButton.h"
#include "FlowLayout.h"
#include "InspectorLoader.h"
#include "InspectorSource.h"
#include "InspectorTexts.h"
#include "ItemKind.h"
#include "OfflineGuidanceCard.h"
#include "RegistryRecord.h"
#include "ScaledFont.h"
#include "StatusDot.h"
#include "SymbolIcons.h"
#include "LinkColour.h"
#include "ThemeTints.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace qm {

namespace {

QFont scaled(const QFont& f, double factor, std::optional<QFont::Weight> weight = std::nullopt)
{
    return scaledFont(f, factor, weight);
}

// `from` is the inspector's palette: while a palette change reaches the
// inspector, its children still have the one before.
void setSecondary(QWidget* w, const QPalette& from)
{
    // Starts from the widget's own palette, so only these two roles change. Labels draw with
    // WindowText and buttons with ButtonText; setting both lets one function serve either.
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, ThemeTints::color(Tint::Secondary, from));
    p.setColor(QPalette::ButtonText, ThemeTints::color(Tint::Secondary, from));
    w->setPalette(p);
}

// Widgets go later, not now: the click that caused a rebuild may come from
// one of them.
void clearLayout(QLayout* layout)
{
    // Takes the first item until none is left. Deleting a widget's item leaves the widget itself
    // alone, hence the separate deleteLater; a nested layout is its own item, so it is emptied
    // first and then deleted here.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once, since until the deletion runs the old widget would still be on
            // screen with the new ones, and itemLineButtons and chipTexts would still count it.
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

// A value of the label-and-value rows: selectable, and wrapping anywhere
// when it has no space to break at (paths, fingerprints), which a label
// cannot do. Its height follows its width.
class ValueText : public QTextEdit {
public:
    ValueText(const QString& text, QWidget* parent) : QTextEdit(parent)
    {
        setObjectName(QStringLiteral("value"));
        setReadOnly(true);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setContextMenuPolicy(Qt::DefaultContextMenu);
        // With no document margin, no frame and no scroll bars the text gets the full width of the
        // widget. heightForWidth counts on that: it measures at the width it is given and takes
        // nothing off.
        document()->setDocumentMargin(0);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
        setPlainText(text);
        // The Fixed vertical policy keeps spare height in the column from stretching the text, and
        // the height-for-width flag makes the layout ask for the height at the real width.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMinimumWidth(20);
    }
    QString text() const { return toPlainText(); }
    bool hasHeightForWidth() const override { return true; }
    // Lays the text out in a scratch document, so that measuring another width does not disturb
    // the one on screen. Font, margin and wrapping must stay in step with the constructor, or
    // lines are cut off or a gap appears. The height is rounded up: 31.2 becomes 32.
    int heightForWidth(int width) const override
    {
        QTextDocument measure;
        measure.setDefaultFont(font());
        measure.setDocumentMargin(0);
        QTextOption option = measure.defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        measure.setDefaultTextOption(option);
        measure.setPlainText(toPlainText());
        // QTextDocument takes a negative width to mean no wrapping at all, so the width is kept at
        // 1 or more.
        measure.setTextWidth(std::max(1, width));
        return int(std::ceil(measure.size().height()));
    }
    QSize sizeHint() const override { return {120, heightForWidth(120)}; }
    QSize minimumSizeHint() const override { return {20, fontMetrics().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QTextEdit::resizeEvent(event);
        // The height may have been worked out for another width, such as the 120 of sizeHint.
        // updateGeometry makes the layout ask again; once the height fits, nothing more is
        // requested, so this settles.
        const int wanted = heightForWidth(width());
        if (wanted != height())
            updateGeometry();
    }
};

// The rounded, faintly filled box the preview image sits on.
class PreviewBox : public QWidget {
public:
    explicit PreviewBox(QWidget* parent) : QWidget(parent) { setFixedHeight(170); }
    // The padding is kept free on each side of the picture. refreshPreview gives 6 for thumbnails
    // and 30 for file icons, which leaves 158 and 110 of the 170 pixels of height.
    void setPicture(const QPixmap& picture, int padding)
    {
        picture_ = picture;
        padding_ = padding;
        update();
    }
    void setSymbol(const QIcon& symbol)
    {
        // A null picture is what makes paintEvent choose the symbol, so an earlier picture has to
        // go.
        picture_ = QPixmap();
        symbol_ = symbol;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        // Taken from the text colour at 5 percent, so the box stands out faintly on a light and on
        // a dark palette.
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.05);
        p.fillPath(shape, fill);
        if (!picture_.isNull()) {
            const QRect room = rect().adjusted(padding_, padding_, -padding_, -padding_);
            // Fits the picture into the room without distortion, and enlarges small ones too. In a
            // box 300 wide with padding 6 the room is 288 by 158, so a 320 by 160 picture is drawn
            // at 288 by 144.
            const QSize size = picture_.size().scaled(room.size(), Qt::KeepAspectRatio);
            const QRect target(room.center() - QPoint(size.width() / 2, size.height() / 2), size);
            p.drawPixmap(target, picture_);
        } else {
            const int side = 56;
            symbol_.paint(&p, QRect(width() / 2 - side / 2, height() / 2 - side / 2, side, side), Qt::AlignCenter,
                          QIcon::Disabled);
        }
    }

private:
    QPixmap picture_;
    int padding_ = 6;
    QIcon symbol_;
};

// A tag on a capsule of the accent colour, with a remove button for the
// user's own tags.
class TagChip : public QFrame {
public:
    // The remove button is made only when removable is true; otherwise removeButton returns null
    // and the caller has to check, as buildChips does. The click is connected there as well, since
    // the chip knows nothing of the loader.
    TagChip(const QString& tag, bool removable, QWidget* parent) : QFrame(parent), tag_(tag)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 3, 8, 3);
        row->setSpacing(3);
        auto* text = new QLabel(tag, this);
        text->setFont(scaled(text->font(), 0.85));
        row->addWidget(text);
        if (removable) {
            remove_ = new QToolButton(this);
            remove_->setAutoRaise(true);
            remove_->setIcon(SymbolIcons::icon(QStringLiteral("xmark.circle.fill")));
            remove_->setIconSize(QSize(12, 12));
            remove_->setAccessibleName(QStringLiteral("Remove tag ") + tag);
            remove_->setToolTip(QStringLiteral("Remove tag ") + tag);
            remove_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
            row->addWidget(remove_);
        }
    }
    const QString& tag() const { return tag_; }
    QToolButton* removeButton() const { return remove_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = ThemeTints::color(Tint::Accent, palette());
        fill.setAlphaF(0.15);
        QPainterPath shape;
        // A radius of half the height turns both ends into half circles, whatever height the font
        // gives the chip.
        shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.fillPath(shape, fill);
    }

private:
    QString tag_;
    QToolButton* remove_ = nullptr;
};

// A text on a rounded tinted background, for the recognised text and the
// best transcript match.
class TintedBlock : public QLabel {
public:
    TintedBlock(const QString& text, QColor tint, QWidget* parent) : QLabel(text, parent), tint_(tint)
    {
        setWordWrap(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setContentsMargins(6, 6, 6, 6);
        setFont(scaled(font(), 0.85));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The painter sits in its own block so that it is finished before QLabel::paintEvent
            // opens another on the same widget, as Qt allows one active painter there at a time.
            // The fill has to come first, or it would lie over the text.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 6, 6);
            p.fillPath(shape, tint_);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor tint_;
};

QString bytesText(const AppState& app, int64_t bytes)
{
    return app.display().byteCount(bytes);
}

} // namespace

ItemInspector::ItemInspector(AppState& app, std::shared_ptr<InspectorSource> source, const CatalogRow& row,
                             QWidget* parent)
    : QScrollArea(parent), app_(app), source_(std::move(source))
{
    setObjectName(QStringLiteral("ItemInspector"));
    // The content takes the width of the viewport, which the wrapping rows need to work out their
    // heights. With the vertical bar always on, that width does not jump when the content outgrows
    // the visible area.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // These callbacks give the loader the search text, a way to raise alerts and the tag refresh,
    // without handing it AppState itself.
    InspectorLoader::Hooks hooks;
    hooks.searchText = [this] { return app_.searchText(); };
    hooks.alert = [this](const AlertInfo& alert) { app_.setAlert(alert); };
    hooks.refreshTags = [this] { return app_.refreshTags(); };
    loader_ = new InspectorLoader(*source_, std::move(hooks), this);

    // Made without a parent; setWidget near the end of the constructor hands it to the scroll
    // area, which then owns it and the widgets inside.
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("inspectorContent"));
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);

    preview_ = new PreviewBox(content_);
    column->addWidget(preview_);

    auto* nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(3);
    name_ = new QLabel(content_);
    name_->setObjectName(QStringLiteral("name"));
    name_->setWordWrap(true);
    name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    name_->setFont(scaled(name_->font(), 1.4, QFont::DemiBold));
    kindLine_ = new QLabel(content_);
    kindLine_->setObjectName(QStringLiteral("kindLine"));
    setSecondary(kindLine_, palette());
    nameBlock->addWidget(name_);
    nameBlock->addWidget(kindLine_);
    column->addLayout(nameBlock);

    availability_ = new QVBoxLayout;
    availability_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(availability_);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(8);
    struct Action {
        const char* title;
        const char* symbol;
        int row;
    };
    // The order counts: the connections below and refreshActions address the buttons by index, 0
    // to 2 for those that need a local file, 3 for the path and 4 for the wanted list. Put a new
    // action at the end, or change those indexes too. The last value picks one of the two button
    // rows.
    const Action table[] = {{"Reveal", "folder", 0},        {"Open", "arrow.up.forward.app", 0},
                            {"Quick Look", "eye", 0},       {"Copy Path", "doc.on.doc", 1},
                            {"Add to Wanted", "checklist", 1}};
    QHBoxLayout* rows[2] = {new QHBoxLayout, new QHBoxLayout};
    for (const Action& a : table) {
        auto* b = new QToolButton(content_);
        // The object name keeps this first title for good, while refreshActions changes the text
        // of the last button.
        b->setObjectName(QString::fromLatin1(a.title));
        b->setText(QString::fromLatin1(a.title));
        b->setIcon(SymbolIcons::icon(QString::fromLatin1(a.symbol)));
        b->setIconSize(QSize(14, 14));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        rows[a.row]->addWidget(b);
        actions_ << b;
    }
    for (QHBoxLayout* r : rows) {
        r->setSpacing(6);
        r->addStretch();
        actions->addLayout(r);
    }
    column->addLayout(actions);
    // The handlers ask the loader for its row at the moment of the click, so they stay right when
    // show is given a newer value of the row, without being connected again.
    connect(actions_[0], &QToolButton::clicked, this, [this] { app_.reveal(loader_->shownRow()); });
    connect(actions_[1], &QToolButton::clicked, this, [this] { app_.open(loader_->shownRow()); });
    connect(actions_[2], &QToolButton::clicked, this, [this] {
        // The local URL is looked up again on the click, because it can change while the button is
        // on screen. Without one the click does nothing.
        if (const std::optional<QString> url = app_.localURL(loader_->shownRow()); url && quickLook_)
            quickLook_({*url});
    });
    connect(actions_[3], &QToolButton::clicked, this, [this] { app_.copyPath(loader_->shownRow()); });
    connect(actions_[4], &QToolButton::clicked, this, [this] {
        app_.addToWanted({loader_->shownRow()});
        // Redone here so that the button turns to its "In Wanted List" state at once; the
        // constructor connects no signal about that list.
        refreshActions();
    });

    auto* divider = new QFrame(content_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    // Gives each section a holder widget of its own, so that a build method can hide the section
    // together with its heading through the layout's parentWidget. A hidden holder takes no room
    // in the column.
    auto section = [&](int spacing, const QString& name) {
        auto* holder = new QWidget(content_);
        holder->setObjectName(name);
        auto* l = new QVBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(spacing);
        column->addWidget(holder);
        return l;
    };
    info_ = section(6, QStringLiteral("infoSection"));
    signals_ = section(6, QStringLiteral("signalsSection"));
    transcript_ = section(6, QStringLiteral("transcriptSection"));
    copies_ = section(8, QStringLiteral("copiesSection"));

    // Tags: heading, chips, add row.
    auto* tags = section(6, QStringLiteral("tagsSection"));
    tags->addWidget(heading(QStringLiteral("Tags")));
    chips_ = new QWidget(content_);
    chips_->setObjectName(QStringLiteral("chips"));
    // The layout belongs to chips_, and buildChips fetches it back with chips_->layout(), so no
    // pointer to it is kept.
    auto* flow = new FlowLayout(6, chips_);
    Q_UNUSED(flow);
    tags->addWidget(chips_);
    auto* addRow = new QHBoxLayout;
    tagField_ = new QLineEdit(content_);
    tagField_->setObjectName(QStringLiteral("tagField"));
    tagField_->setPlaceholderText(QStringLiteral("Add tag"));
    tagField_->setAccessibleName(QStringLiteral("Add tag"));
    addTag_ = new QPushButton(QStringLiteral("Add"), content_);
    addTag_->setObjectName(QStringLiteral("addTag"));
    addRow->addWidget(tagField_, 1);
    addRow->addWidget(addTag_);
    tags->addLayout(addRow);
    // textEdited fires for the user's typing and not for setText, so refresh can write the field
    // without the value coming back to the loader.
    connect(tagField_, &QLineEdit::textEdited, loader_, &InspectorLoader::setNewTag);
    connect(tagField_, &QLineEdit::returnPressed, loader_, &InspectorLoader::addTag);
    connect(addTag_, &QPushButton::clicked, loader_, &InspectorLoader::addTag);

    // Note: heading, editor, save button.
    auto* notes = section(6, QStringLiteral("noteSection"));
    notes->addWidget(heading(QStringLiteral("Note")));
    note_ = new QPlainTextEdit(content_);
    note_->setObjectName(QStringLiteral("note"));
    note_->setAccessibleName(QStringLiteral("Note"));
    note_->setFixedHeight(64);
    // Fixed both ways, so the column's spare height goes below the last
    // section, not into this one.
    note_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tab moves on to the next widget instead of typing a tab into the note.
    note_->setTabChangesFocus(true);
    notes->addWidget(note_);
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch();
    saveNote_ = new QPushButton(QStringLiteral("Save Note"), content_);
    saveNote_->setObjectName(QStringLiteral("saveNote"));
    saveRow->addWidget(saveNote_);
    notes->addLayout(saveRow);
    // textChanged fires for setPlainText as well as for typing, which is why refresh blocks the
    // signal while it writes the note.
    connect(note_, &QPlainTextEdit::textChanged, this, [this] { loader_->setNote(note_->toPlainText()); });
    connect(saveNote_, &QPushButton::clicked, loader_, &InspectorLoader::saveNote);

    metadata_ = section(8, QStringLiteral("metadataSection"));
    history_ = section(6, QStringLiteral("historySection"));
    column->addStretch();
    setWidget(content_);

    // Connected before show is called, so a change the loader reports during that call is not
    // missed.
    connect(loader_, &InspectorLoader::changed, this, &ItemInspector::refresh);
    // A device that comes or goes affects the availability block, the buttons and the dots beside
    // the copies, so the other sections are left as they are.
    connect(&app_, &AppState::onlineDeviceIDsChanged, this, [this] {
        refreshAvailability();
        refreshActions();
        buildCopies();
    });
    // A mount can give or take away the local file, which the first three buttons need and from
    // which the preview may take its icon.
    connect(&app_, &AppState::volumeMountsChanged, this, [this] {
        refreshActions();
        refreshPreview();
    });
    loader_->show(row);
    // Fills the widgets right away, without counting on show to have emitted changed.
    refresh();
}

ItemInspector::~ItemInspector() = default;

void ItemInspector::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    // The secondary and tinted texts take their colours from the palette
    // when they are made: make them again for a light or dark palette.
    if (event->type() == QEvent::PaletteChange && loader_ && kindLine_) {
        // The kind line is made once and refresh only sets its text, so its colour has to be
        // renewed here. The rows that refresh rebuilds pick up the new palette as they are made.
        setSecondary(kindLine_, palette());
        refresh();
    }
}

QLabel* ItemInspector::heading(const QString& text)
{
    auto* l = new QLabel(text, content_);
    l->setFont(scaled(l->font(), 1.0, QFont::Bold));
    return l;
}

// Null when the row's device id is not a valid UUID or the app knows no such device; the callers
// treat both cases alike.
Device* ItemInspector::device(const CatalogRow& row) const
{
    const std::optional<QUuid> id = RegistryRecord::parseUuid(row.deviceID);
    return id ? app_.device(*id) : nullptr;
}

// Empty in the same cases in which device returns null. buildCopies then shows the raw device id
// instead.
std::optional<QString> ItemInspector::deviceLabel(const CatalogRow& row) const
{
    const std::optional<QUuid> id = RegistryRecord::parseUuid(row.deviceID);
    if (!id)
        return std::nullopt;
    if (Device* d = app_.device(*id))
        return d->label();
    return std::nullopt;
}

// A device id that does not parse counts as offline.
bool ItemInspector::isOnline(const CatalogRow& row) const
{
    const std::optional<QUuid> id = RegistryRecord::parseUuid(row.deviceID);
    return id && app_.onlineDeviceIDs().contains(*id);
}

// Brings the widgets in line with the loader. It can run while the user is typing, so the variable
// sections are built from scratch, but the tag field and the note stay in place and are written
// only when they differ from the loader's state.
void ItemInspector::refresh()
{
    const CatalogRow& row = loader_->shownRow();
    name_->setText(row.name);
    kindLine_->setText(InspectorTexts::kindLine(row, [this](int64_t b) { return bytesText(app_, b); }));
    refreshPreview();
    refreshAvailability();
    refreshActions();
    buildInfo();
    buildSignals();
    buildTranscript();
    buildCopies();
    buildChips();
    buildMetadata();
    buildHistory();

    const InspectorState& s = loader_->state();
    const bool writing = loader_->isWriting();
    // Setting an equal text would still move the cursor to the end, which would disturb someone
    // typing in the middle of a tag.
    if (tagField_->text() != s.newTag)
        tagField_->setText(s.newTag);
    tagField_->setEnabled(!writing);
    addTag_->setEnabled(loader_->canAddTag());
    if (note_->toPlainText() != s.note) {
        // Without the blocker, setPlainText would send the text back through setNote as though the
        // user had typed it. The comparison above matters too, because setPlainText drops the
        // cursor position and the undo history.
        const QSignalBlocker quiet(note_);
        note_->setPlainText(s.note);
    }
    // Read-only rather than disabled, so the note can still be selected and copied while a write
    // is under way.
    note_->setReadOnly(writing);
    saveNote_->setEnabled(loader_->canSaveNote());
}

// Takes the first picture it can get: the stored thumbnail, then the system's icon for the file if
// that can be reached, then a symbol. hasThumb alone is not enough, since the store may still
// return no image, and then the later choices apply.
void ItemInspector::refreshPreview()
{
    const CatalogRow& row = loader_->shownRow();
    // The constructor makes preview_ as a PreviewBox, and this cast depends on that.
    auto* box = static_cast<PreviewBox*>(preview_);
    if (row.hasThumb) {
        if (const std::optional<QImage> thumb = app_.store().thumbnails().image(row.id)) {
            // Skips making the pixmap again when the box already shows the thumbnail of this id.
            // The id alone would not do: a row first shown with its file icon already has the
            // matching id, yet a thumbnail that turns up later must replace the icon.
            if (previewFor_ != row.id || !previewThumb_)
                box->setPicture(QPixmap::fromImage(*thumb), 6);
            previewFor_ = row.id;
            previewThumb_ = true;
            return;
        }
    }
    previewThumb_ = false;
    previewFor_ = row.id;
    // The value is used as a plain file path. The disk is asked as well, because the icon is only
    // wanted for a file that is really there.
    if (const std::optional<QString> url = app_.localURL(row); url && QFileInfo::exists(*url)) {
        const QIcon icon = QFileIconProvider().icon(QFileInfo(*url));
        box->setPicture(icon.pixmap(128, 128), 30);
        return;
    }
    // A folder gets the folder symbol whatever its kind says.
    box->setSymbol(SymbolIcons::icon(row.isDir ? QStringLiteral("folder.fill") : ItemKinds::symbolName(row.kind)));
}

// Ends in one of three ways: a green line when the device is online, the guidance card when it is
// known but offline, and nothing at all when it is unknown, because the card needs a Device.
void ItemInspector::refreshAvailability()
{
    clearLayout(availability_);
    const CatalogRow& row = loader_->shownRow();
    if (isOnline(row)) {
        auto* line = new QWidget(content_);
        line->setObjectName(QStringLiteral("availableNow"));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        auto* icon = new QLabel(line);
        icon->setPixmap(SymbolIcons::icon(QStringLiteral("checkmark.circle.fill")).pixmap(14, 14));
        auto* text = new QLabel(InspectorTexts::availableLine(deviceLabel(row)), line);
        text->setObjectName(QStringLiteral("availableText"));
        QPalette p = text->palette();
        // Read from the inspector's palette, for the reason given at setSecondary.
        p.setColor(QPalette::WindowText, ThemeTints::color(Tint::Green, palette()));
        text->setPalette(p);
        h->addWidget(icon);
        h->addWidget(text, 1);
        availability_->addWidget(line);
        return;
    }
    if (Device* d = device(row))
        availability_->addWidget(new OfflineGuidanceCard(app_, *d, row, true, content_));
}

void ItemInspector::refreshActions()
{
    const CatalogRow& row = loader_->shownRow();
    const bool here = app_.localURL(row).has_value();
    // Reveal, Open and Quick Look need the file itself. Copy Path at index 3 is left out, so it
    // stays usable for an item that has no local URL now.
    for (int i = 0; i < 3; ++i)
        actions_[i]->setEnabled(here);
    const bool wanted = app_.isWanted(row);
    actions_[4]->setText(wanted ? QStringLiteral("In Wanted List") : QStringLiteral("Add to Wanted"));
    actions_[4]->setEnabled(!wanted);
}

// Compares with the text shown now, so the last button is found as "Add to Wanted" or as "In
// Wanted List", depending on its state. Returns null when no text matches.
QToolButton* ItemInspector::actionButton(const QString& title) const
{
    for (QToolButton* b : actions_)
        if (b->text() == title)
            return b;
    return nullptr;
}

// The label's fixed width of 90 makes the values of separate rows line up. The row's accessible
// name joins both parts: label "Kind" and value "Image" become "Kind Image".
QWidget* ItemInspector::infoRow(const QString& label, const QString& value)
{
    auto* row = new QWidget(content_);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    auto* l = new QLabel(label, row);
    l->setFixedWidth(90);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSecondary(l, palette());
    auto* v = new ValueText(value, row);
    v->setAccessibleName(label);
    h->addWidget(l, 0, Qt::AlignTop);
    h->addWidget(v, 1);
    row->setAccessibleName(label + QLatin1Char(' ') + value);
    return row;
}

void ItemInspector::buildInfo()
{
    clearLayout(info_);
    const CatalogRow& row = loader_->shownRow();
    // Stays empty when the device is unknown, and is passed to infoRows like that; the rows are
    // still built from the catalogue row.
    std::optional<InspectorDeviceFacts> facts;
    if (Device* d = device(row))
        facts = InspectorDeviceFacts{d->label(), d->kindRaw(), d->locationDescription()};
    for (const InfoRow& r : InspectorTexts::infoRows(
             row, facts, [this](int64_t b) { return bytesText(app_, b); },
             &DisplayPrefs::absoluteText))
        info_->addWidget(infoRow(r.label, r.value));
}

void ItemInspector::buildSignals()
{
    clearLayout(signals_);
    const auto& detail = loader_->state().detail;
    // Set before the early return, so that a section filled for an earlier state disappears,
    // heading included, when there is nothing to show now.
    signals_->parentWidget()->setVisible(detail && InspectorTexts::hasSignals(*detail));
    if (!detail || !InspectorTexts::hasSignals(*detail))
        return;
    signals_->addWidget(heading(QStringLiteral("Detected Signals")));
    for (const InfoRow& r : InspectorTexts::signalRows(*detail))
        signals_->addWidget(infoRow(r.label, r.value));
    if (const auto ocr = InspectorTexts::presentText(detail->ocr)) {
        auto* caption = new QLabel(QStringLiteral("Text in image (OCR)"), content_);
        caption->setFont(scaled(caption->font(), 0.85));
        setSecondary(caption, palette());
        QColor tint = palette().color(QPalette::WindowText);
        tint.setAlphaF(0.06);
        auto* block = new TintedBlock(*ocr, tint, content_);
        // By default a QLabel guesses the format, and recognised text that happens to look like
        // HTML would be rendered as such instead of shown as it was read.
        block->setTextFormat(Qt::PlainText);
        auto* holder = new QWidget(content_);
        auto* v = new QVBoxLayout(holder);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addWidget(caption);
        v->addWidget(block);
        signals_->addWidget(holder);
    }
}

// Puts content under an arrow button that opens and closes it. The open state is kept in expanded
// under key, outside the widgets, so it survives the rebuild that comes with each refresh. The
// handler holds expanded by reference, so the set must outlive the button's use; a local one will
// not do.
QWidget* ItemInspector::disclosure(const QString& title, QWidget* content, QSet<QString>& expanded,
                                   const QString& key)
{
    auto* holder = new QWidget(content_);
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* toggle = new QToolButton(holder);
    toggle->setObjectName(QStringLiteral("disclosure"));
    toggle->setText(title);
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const bool open = expanded.contains(key);
    // Restored before the connection below is made, so the handler does not run for it; arrow and
    // visibility are therefore set directly.
    toggle->setChecked(open);
    toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    // Gives the content an owner, as the callers make it without a parent. setParent also hides a
    // widget, so the visibility has to be set after it.
    content->setParent(holder);
    content->setVisible(open);
    v->addWidget(toggle);
    v->addWidget(content);
    connect(toggle, &QToolButton::toggled, holder, [toggle, content, &expanded, key](bool on) {
        toggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        content->setVisible(on);
        if (on)
            expanded.insert(key);
        else
            expanded.remove(key);
    });
    return holder;
}

void ItemInspector::buildTranscript()
{
    clearLayout(transcript_);
    const InspectorState& s = loader_->state();
    const bool shown = s.detail && !s.detail->transcript.isEmpty();
    transcript_->parentWidget()->setVisible(shown);
    if (!shown)
        return;
    transcript_->addWidget(heading(QStringLiteral("Spoken Transcript")));
    // Placed above the disclosure, so the best match can be read while the segments are closed.
    if (s.matchedMoment) {
        QColor tint = ThemeTints::color(Tint::Accent, palette());
        tint.setAlphaF(0.12);
        auto* line = new QWidget(content_);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        auto* icon = new QLabel(line);
        icon->setPixmap(SymbolIcons::icon(QStringLiteral("waveform.badge.magnifyingglass")).pixmap(14, 14));
        auto* text = new TintedBlock(InspectorTexts::bestMatchLine(*s.matchedMoment), tint, line);
        text->setObjectName(QStringLiteral("bestMatch"));
        text->setTextFormat(Qt::PlainText);
        QFont f = text->font();
        f.setWeight(QFont::Medium);
        text->setFont(f);
        h->addWidget(icon);
        h->addWidget(text, 1);
        transcript_->addWidget(line);
    }
    const QList<TranscriptSegment>& segments = s.detail->transcript;
    auto* list = new QWidget;
    auto* v = new QVBoxLayout(list);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(4);
    // At most 40 segments become lines, which limits the widgets made on each refresh. The title
    // is still given the full count: with 100 segments it receives 100, and 40 lines are built.
    for (qsizetype i = 0; i < std::min<qsizetype>(40, segments.size()); ++i) {
        auto* line = new QWidget(list);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        auto* time = new QLabel(InspectorTexts::formatSeconds(segments[i].start), line);
        time->setFixedWidth(48);
        time->setFont(scaled(time->font(), 0.85));
        setSecondary(time, palette());
        auto* text = new QLabel(segments[i].text, line);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setFont(scaled(text->font(), 0.85));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        h->addWidget(time, 0, Qt::AlignTop);
        h->addWidget(text, 1);
        v->addWidget(line);
    }
    transcript_->addWidget(disclosure(InspectorTexts::segmentsTitle(int(segments.size())), list, openSegments_,
                                      QStringLiteral("segments")));
}

// Makes one clickable line for another catalogue row. The click changes AppState's inspected item,
// and InspectorView::follow answers by replacing this inspector while the button's signal is still
// being handled, so the line must not be deleted on the spot.
QWidget* ItemInspector::itemLine(const CatalogRow& row, const QString& text)
{
    auto* line = new QWidget(content_);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(new StatusDot(isOnline(row), line), 0, Qt::AlignVCenter);
    // Cut in the middle when too long: the device and the file name stay.
    auto* link = new ElidedButton(text, Qt::ElideMiddle, line);
    link->setObjectName(QStringLiteral("itemLine"));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(scaled(link->font(), 0.85));
    // Ignored lets the layout make the button narrower than its text, which is what brings the
    // cutting into play; otherwise a long path would ask for more width than the column has.
    link->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    link->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0; }"));
    LinkColour::follow(link);
    h->addWidget(link, 1);
    // A copy, because row refers into the loader's lists, and those may be replaced before the
    // click comes.
    const CatalogRow target = row;
    connect(link, &QPushButton::clicked, this, [this, target] { app_.setInspectedItem(target); });
    return line;
}

// Lists copies and similar items, at most 8 of each, and hides the section when both lists are
// empty. The headings are given the full counts: 12 copies give a heading for 12 and 8 lines.
void ItemInspector::buildCopies()
{
    clearLayout(copies_);
    const InspectorState& s = loader_->state();
    copies_->parentWidget()->setVisible(!s.copies.isEmpty() || !s.similarRows.isEmpty());
    auto name = [this](const CatalogRow& r) { return deviceLabel(r).value_or(r.deviceID); };
    if (!s.copies.isEmpty()) {
        copies_->addWidget(heading(InspectorTexts::copiesHeading(int(s.copies.size()))));
        for (qsizetype i = 0; i < std::min<qsizetype>(8, s.copies.size()); ++i)
            copies_->addWidget(itemLine(s.copies[i], InspectorTexts::copyLine(name(s.copies[i]), s.copies[i])));
    }
    if (!s.similarRows.isEmpty()) {
        copies_->addWidget(heading(InspectorTexts::similarHeading(int(s.similarRows.size()))));
        for (qsizetype i = 0; i < std::min<qsizetype>(8, s.similarRows.size()); ++i)
            copies_->addWidget(
                itemLine(s.similarRows[i], InspectorTexts::similarLine(name(s.similarRows[i]), s.similarRows[i])));
    }
}

QList<QPushButton*> ItemInspector::itemLineButtons() const
{
    // Lines of an earlier build may still wait for their deletion.
    QList<QPushButton*> out;
    QWidget* section = copies_->parentWidget();
    // isVisibleTo checks the button and its parents up to the section. That drops buttons whose
    // line clearLayout has hidden, yet still finds the current ones when the inspector itself is
    // not on screen.
    for (QPushButton* b : section->findChildren<QPushButton*>(QStringLiteral("itemLine")))
        if (b->isVisibleTo(section))
            out << b;
    return out;
}

void ItemInspector::buildChips()
{
    QLayout* flow = chips_->layout();
    clearLayout(flow);
    const auto& detail = loader_->state().detail;
    // Only the chips are hidden; the heading and the add row stay, so that a first tag can be
    // entered.
    chips_->setVisible(detail && !detail->tags.isEmpty());
    if (!detail)
        return;
    for (const CatalogStore::ItemDetail::Tag& t : detail->tags) {
        auto* chip = new TagChip(t.tag, t.user, chips_);
        chip->setObjectName(QStringLiteral("chip"));
        flow->addWidget(chip);
        if (QToolButton* remove = chip->removeButton()) {
            // The chips are made anew on each refresh, so the buttons become usable again with the
            // first refresh after the write has ended.
            remove->setEnabled(!loader_->isWriting());
            // Copied for the handler, since t refers into the loader's detail, which may be
            // replaced while the chip is still there.
            const QString tag = t.tag;
            connect(remove, &QToolButton::clicked, loader_, [this, tag] { loader_->removeTag(tag); });
        }
    }
}

QStringList ItemInspector::chipTexts() const
{
    QStringList out;
    // TagChip has no Q_OBJECT, so findChildren cannot ask for it by type, and a QLabel is a QFrame
    // too. The object name given in buildChips picks out the chips, and the cast below rests on
    // it.
    for (QFrame* w : chips_->findChildren<QFrame*>(QStringLiteral("chip"))) {
        if (w->isVisibleTo(chips_))
            out << static_cast<TagChip*>(w)->tag();
    }
    return out;
}

void ItemInspector::buildMetadata()
{
    clearLayout(metadata_);
    const auto& detail = loader_->state().detail;
    const bool shown = detail && !detail->groups.isEmpty();
    metadata_->parentWidget()->setVisible(shown);
    if (!shown)
        return;
    metadata_->addWidget(heading(QStringLiteral("Metadata")));
    for (const QString& group : InspectorTexts::byCodePoint(detail->groups.keys())) {
        // value returns a temporary map; binding it to a const reference keeps it alive until the
        // end of this pass of the loop.
        const QMap<QString, QString>& values = detail->groups.value(group);
        auto* rows = new QWidget;
        auto* v = new QVBoxLayout(rows);
        v->setContentsMargins(0, 4, 0, 0);
        v->setSpacing(4);
        for (const QString& label : InspectorTexts::byCodePoint(values.keys()))
            v->addWidget(infoRow(label, values.value(label)));
        // The group's name serves as title and as key, so a group the user has opened is open
        // again after a rebuild.
        metadata_->addWidget(disclosure(group, rows, openGroups_, group));
    }
}

// Needs only the row and not the loaded detail, so this section has no hidden state and is filled
// even before the detail has arrived.
void ItemInspector::buildHistory()
{
    clearLayout(history_);
    history_->addWidget(heading(QStringLiteral("History")));
    for (const InfoRow& r : InspectorTexts::historyRows(
             loader_->shownRow(), &DisplayPrefs::absoluteText))
        history_->addWidget(infoRow(r.label, r.value));
}

} // namespace qm

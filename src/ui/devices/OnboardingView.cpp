/*
 * Fills the dialog it is given with the first-run page and keeps the volume rows in step with the
 * model. A reset of the model rebuilds the rows, while a change of the selection only sets the
 * existing boxes again; a box the user toggles writes its tick to the model, so the model holds
 * the selection and the boxes merely show it. Showing the view makes the model choose its ticks
 * afresh. Both buttons end in finish(), which records the first run as done before it closes the
 * dialog.
 */
#include "OnboardingView.h"

#include "AppState.h"
#include "Defaults.h"
#include "DeviceKind.h"
#include "FileAccessLinks.h"
#include "OnboardingModel.h"
#include "SheetStyle.h"
#include "SymbolIcons.h"

#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace qm {

namespace {

// Returns the layout inside the new box, and the box itself through `box`. The box is created
// without a parent and gets one from addWidget(), so `column` has to be installed on a widget
// already.
QVBoxLayout* untitledBox(QVBoxLayout* column, const QString& objectName, QGroupBox** box)
{
    *box = new QGroupBox;
    (*box)->setObjectName(objectName);
    auto* inner = new QVBoxLayout(*box);
    inner->setContentsMargins(4, 4, 4, 4);
    inner->setSpacing(8);
    column->addWidget(*box);
    return inner;
}

// `owner` lends only its font and palette; the row comes back without a parent, and the caller has
// to put it into a layout. The symbol is drawn in the text colour and remembers that, so retint()
// redraws it; the text has no tint and follows the inherited palette by itself.
QWidget* headline(const QString& symbol, const QString& text, const QWidget& owner)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(SheetStyle::symbol(symbol, 16, owner.palette()));
    h->addWidget(SheetStyle::text(text, SheetStyle::headline(owner.font()), owner.palette()), 1);
    return row;
}

// The volume rows: as tall as they are when the window has the room,
// scrolling when the window is held below that (at the screen's height).
class RowsArea : public QScrollArea {
public:
    RowsArea()
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
    // QScrollArea's own hint is capped at a multiple of the font height, which would make a long
    // list scroll even with room to spare, so the full height of the content is reported instead.
    // Wrapped texts grow taller as they get narrower: once visible, the height is asked for the
    // real viewport width, before that for the width the content would like.
    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        const QSize content = widget()->sizeHint();
        const int w = isVisible() ? viewport()->width() : content.width();
        const int h = widget()->hasHeightForWidth() ? widget()->heightForWidth(w) : content.height();
        return {content.width(), std::max(h, content.height())};
    }
    QSize minimumSizeHint() const override
    {
        // Two lines' height at least, so a held window still shows a row.
        const int rows = 2 * fontMetrics().height() + 8;
        // A list shorter than two lines lowers the minimum to its own height. With a font height
        // of 16, `rows` is 40: content 200 high gives a minimum of 40, content 24 high gives 24.
        return {widget() ? widget()->minimumSizeHint().width() : 0, std::min(rows, sizeHint().height())};
    }
};

// takeAt() hands each item to the caller, so the items are deleted here as well as their widgets.
// A widget takes its children and its own layout with it; the recursion is for layouts nested
// without a widget. Widgets go at once, so this must not run from inside a signal of one of them.
void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        if (QLayout* inner = item->layout())
            clear(inner);
        delete item;
    }
}

} // namespace

// The dialog must not have a layout yet, since the one created here is to be its only one. It also
// has to outlive the view, which keeps a reference to it.
OnboardingView::OnboardingView(AppState& app, QDialog& dialog)
    : QWidget(&dialog), app_(app), dialog_(dialog), model_(new OnboardingModel(app, this))
{
    using namespace SheetStyle;
    setObjectName(QStringLiteral("onboarding"));
    dialog.setWindowTitle(QStringLiteral("Welcome to Quillmarsh"));
    auto* outer = new QVBoxLayout(&dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(this);
    // With the width fixed, the height the wrapped texts need depends only on their content: 560
    // less the two margins of 24 leaves 512 for each row of the column.
    setFixedWidth(560);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(symbol(QStringLiteral("externaldrive.badge.checkmark"), 44, palette(), Tint::Accent), 0,
                    Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->addWidget(text(QStringLiteral("Welcome to Quillmarsh"), title(font()), palette()));
    titles->addWidget(text(QStringLiteral("A searchable inventory of every disc, drive and share you own - even when "
                                          "they are not plugged in."),
                           font(), palette(), Tint::Secondary));
    head->addLayout(titles, 1);
    column->addLayout(head);

    QGroupBox* accessBox = nullptr;
    QVBoxLayout* access = untitledBox(column, QStringLiteral("fileAccessBox"), &accessBox);
    access->addWidget(headline(QStringLiteral("lock.shield"), QStringLiteral("File access"), *this));
    QLabel* promise = text(QStringLiteral("Quillmarsh only reads your drives; it never writes to them. Folders it may "
                                          "not read are listed in the scan report and skipped; File Access Help "
                                          "explains how to grant read access."),
                           callout(font()), palette(), Tint::Secondary);
    promise->setObjectName(QStringLiteral("fileAccessText"));
    access->addWidget(promise);
    auto* help = new QPushButton(QStringLiteral("File Access Help"));
    help->setObjectName(QStringLiteral("fileAccessHelp"));
    // In a dialog a push button is auto-default from the start and would take Enter while it has
    // the focus. Switched off here and on Skip, Enter goes to the default button, "Add and Scan
    // Selected".
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, [this] { FileAccessLinks::openHelp(this); });
    access->addWidget(help, 0, Qt::AlignLeft);

    QGroupBox* volumesBox = nullptr;
    QVBoxLayout* volumes = untitledBox(column, QStringLiteral("volumesBox"), &volumesBox);
    volumes->addWidget(headline(QStringLiteral("externaldrive"), QStringLiteral("Scan currently mounted volumes"), *this));
    rows_ = new QVBoxLayout;
    rows_->setSpacing(8);
    rows_->setContentsMargins(0, 0, 0, 0);
    rowsArea_ = new RowsArea;
    rowsArea_->setObjectName(QStringLiteral("volumeRows"));
    auto* rowsHolder = new QWidget;
    rowsHolder->setLayout(rows_);
    rowsArea_->setWidget(rowsHolder);
    volumes->addWidget(rowsArea_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* skipButton = new QPushButton(QStringLiteral("Skip"));
    skipButton->setObjectName(QStringLiteral("skip"));
    skipButton->setAutoDefault(false);
    addButton_ = new QPushButton(QStringLiteral("Add and Scan Selected"));
    addButton_->setObjectName(QStringLiteral("addAndScan"));
    addButton_->setDefault(true);
    buttons->addWidget(skipButton);
    buttons->addWidget(addButton_);
    column->addLayout(buttons);

    connect(skipButton, &QPushButton::clicked, this, &OnboardingView::skip);
    connect(addButton_, &QPushButton::clicked, this, &OnboardingView::addAndScanSelected);
    connect(model_, &QAbstractItemModel::modelReset, this, &OnboardingView::rebuildRows);
    connect(model_, &OnboardingModel::selectionChanged, this, &OnboardingView::syncTicks);
    // Anything the model signalled before the connections above was not received, so the first
    // rows are built by hand.
    rebuildRows();
}

void OnboardingView::changeEvent(QEvent* event)
{
    // Tinted labels carry a palette or a pixmap of their own and would keep the old colours.
    // retint() changes only the labels below this widget, so it does not bring the event back
    // here.
    if (event->type() == QEvent::PaletteChange)
        SheetStyle::retint(this);
    QWidget::changeEvent(event);
}

void OnboardingView::showEvent(QShowEvent* event)
{
    model_->preselect();
    QWidget::showEvent(event);
}

void OnboardingView::rebuildRows()
{
    using namespace SheetStyle;
    clear(rows_);
    addButton_->setEnabled(!model_->selected().isEmpty());
    // Volumes found after the window opened: it grows to hold their rows
    // instead of squeezing the texts above them, up to the screen's height;
    // past that the rows scroll.
    // (At the next turn, once the new rows show and have their sizes.)
    QTimer::singleShot(0, this, [this] {
        // Also reached after the rebuild in the constructor, when the dialog may not be up yet; a
        // window that is not visible is left to take its size when it is shown.
        if (!dialog_.isVisible())
            return;
        // A layout counts a hidden widget as empty, so rows not shown yet would be missing from
        // the height measured below.
        for (int i = 0; i < rows_->count(); ++i)
            if (QWidget* row = rows_->itemAt(i)->widget())
                row->show();
        // The rows' area asks for their new height, through every layout up
        // to the window's.
        for (QWidget* w = rowsArea_; w && w != &dialog_; w = w->parentWidget()) {
            w->updateGeometry();
            if (w->layout())
                w->layout()->invalidate();
        }
        dialog_.layout()->activate();
        // heightForWidth() is -1 when the layout has no height that depends on the width; the
        // maximum then falls back to the plain hint.
        int needed = std::max(dialog_.sizeHint().height(), dialog_.heightForWidth(dialog_.width()));
        const QScreen* screen = dialog_.screen();
        const QRect available = screen ? screen->availableGeometry() : QRect();
        // resize() counts without the frame, the screen's area has to hold it too. With 1040
        // available and a frame of 40, the content gets at most 1000.
        const int frame = dialog_.frameGeometry().height() - dialog_.height();
        if (available.isValid())
            needed = std::min(needed, available.height() - frame);
        // The window only grows: when volumes leave, it keeps its height.
        if (needed > dialog_.height())
            dialog_.resize(dialog_.width(), needed);
        // Grown downwards past the screen's bottom: moved up into it.
        if (available.isValid() && dialog_.frameGeometry().bottom() > available.bottom())
            dialog_.move(dialog_.x(), std::max(available.top(), available.bottom() + 1 - dialog_.frameGeometry().height()));
    });
    const QList<DetectedVolume>& list = model_->volumes();
    if (list.isEmpty()) {
        QLabel* none = text(QStringLiteral("No uncataloged volumes are connected right now. Plug one in at any time and "
                                           "Quillmarsh will offer to add it."),
                            callout(font()), palette(), Tint::Secondary);
        none->setObjectName(QStringLiteral("noVolumes"));
        rows_->addWidget(none);
        return;
    }
    for (const DetectedVolume& v : list) {
        auto* box = new QCheckBox(OnboardingModel::rowText(v));
        box->setObjectName(QStringLiteral("volumeCheck"));
        box->setIcon(SymbolIcons::icon(DeviceKinds::symbolName(v.kind)));
        // Set before toggled() is connected, so the initial tick is not reported to the model as a
        // change by the user.
        box->setChecked(model_->selected().contains(v.mountPath));
        box->setProperty("mountPath", v.mountPath);
        // The path is captured by value, because the box lives on after this loop and its
        // reference `v` are gone.
        connect(box, &QCheckBox::toggled, this, [this, path = v.mountPath](bool on) { model_->setTicked(path, on); });
        rows_->addWidget(box);
        if (v.accessIssue) {
            auto* warning = new QWidget;
            warning->setObjectName(QStringLiteral("accessWarning"));
            auto* h = new QHBoxLayout(warning);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(symbol(QStringLiteral("lock.shield"), 14, palette(), Tint::Orange), 0, Qt::AlignTop);
            QLabel* issue = text(FileAccessLinks::issueText(*v.accessIssue), caption(font()), palette(), Tint::Orange);
            issue->setObjectName(QStringLiteral("accessIssue"));
            h->addWidget(issue, 1);
            // There may be no menu to offer; the warning then consists of the symbol and the text.
            if (QWidget* menu = FileAccessLinks::makeMenu(warning))
                h->addWidget(menu);
            rows_->addWidget(warning);
        }
    }
}

// Brings existing boxes in line with the model without rebuilding them, so it can run while one of
// them is still emitting toggled().
void OnboardingView::syncTicks()
{
    addButton_->setEnabled(!model_->selected().isEmpty());
    for (QCheckBox* box : findChildren<QCheckBox*>(QStringLiteral("volumeCheck"))) {
        // Without the blocker setChecked() would emit toggled(), which calls setTicked() again and
        // passes the model's own change off as one by the user.
        const QSignalBlocker quiet(box);
        box->setChecked(model_->selected().contains(box->property("mountPath").toString()));
    }
}

void OnboardingView::addAndScanSelected()
{
    // Both collections are held by value, so the loop walks a fixed list even if adding a device
    // changes the live one.
    const QList<DetectedVolume> list = app_.unknownVolumes();
    const QSet<QString> ticked = model_->selected();
    for (const DetectedVolume& v : list) {
        // The loop goes over the volumes present now, so a tick kept for a volume that has since
        // been unplugged matches nothing and is passed over.
        if (!ticked.contains(v.mountPath))
            continue;
        auto [device, record] = app_.addDevice(v, v.name, std::nullopt, QString(), QString(), QString());
        app_.enqueueScan(*device, *record, v.mountPath, QString(), std::nullopt, false);
    }
    finish();
}

void OnboardingView::skip()
{
    finish();
}

// The key is stored before accept(), so code that runs when the dialog closes already finds it
// set. Closing the dialog in another way does not come through here.
void OnboardingView::finish()
{
    app_.defaults().set(QString::fromLatin1(doneKey), true);
    dialog_.accept();
}

} // namespace qm

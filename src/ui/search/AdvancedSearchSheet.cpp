/*
 * Builds the dialog's widgets in the constructor and wires them to the model, which holds all
 * search state. Typing goes to the model through textEdited. The model answers with signals that
 * rewrite the query field, rebuild the rule tree, toggle the note or refresh the buttons and
 * count. Edits in the tree go back through setGroup. The connections are made before load() runs,
 * so whatever it emits already reaches the widgets. Search and both kinds of save are forwarded to
 * the model, and its finished signal accepts the dialog, while Cancel rejects it directly.
 */
#include "AdvancedSearchSheet.h"

#include "AdvancedGroupView.h"
#include "AdvancedSearchModel.h"
#include "AppState.h"
#include "ScaledFont.h"
#include "SymbolIcons.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace qm {

// The model is a QObject child of the dialog and goes away with it. Widgets created below without
// a parent get one when their layout is attached to the dialog.
AdvancedSearchSheet::AdvancedSearchSheet(AppState& app, SavedSearch* editing, QWidget* parent)
    : QDialog(parent), app_(app), model_(new AdvancedSearchModel(app, editing, this))
{
    setWindowTitle(editing ? QStringLiteral("Edit Smart Folder") : QStringLiteral("Advanced Search"));
    resize(780, 560);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(12);

    auto* title = new QLabel(windowTitle());
    QFont titleFont = scaledFont(title->font(), 1.25);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    stack->addWidget(title);

    auto* queryRow = new QHBoxLayout;
    auto* glass = new QLabel;
    glass->setPixmap(SymbolIcons::icon(QStringLiteral("text.magnifyingglass")).pixmap(16, 16));
    glass->setVisible(!glass->pixmap().isNull());
    queryRow->addWidget(glass);
    query_ = new QLineEdit;
    query_->setPlaceholderText(QStringLiteral("Query text"));
    query_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    query_->setClearButtonEnabled(false);
    queryRow->addWidget(query_, 1);
    stack->addLayout(queryRow);

    note_ = new QLabel(QStringLiteral("This query uses something the builder cannot show as rows. "
                                      "The text above is still searched as written."));
    note_->setWordWrap(true);
    note_->setForegroundRole(QPalette::PlaceholderText);
    note_->setFont(scaledFont(note_->font(), 0.85));
    stack->addWidget(note_);

    // The scroll area takes all spare height through its stretch of 1. Its bar is shown
    // permanently so that the rows keep their width when the tree grows past the visible part.
    area_ = new QScrollArea;
    area_->setWidgetResizable(true);
    area_->setMinimumHeight(260);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area_->setFrameShape(QFrame::StyledPanel);
    stack->addWidget(area_, 1);

    auto* bottom = new QHBoxLayout;
    progress_ = new QProgressBar;
    // An equal minimum and maximum turns the bar into a busy indicator, since the count reports no
    // progress.
    progress_->setRange(0, 0);
    progress_->setFixedSize(60, 10);
    progress_->setTextVisible(false);
    bottom->addWidget(progress_);
    countLine_ = new QLabel;
    countLine_->setForegroundRole(QPalette::PlaceholderText);
    // Fixed-width digits keep the line from jittering as the number changes.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    countLine_->setFont(digits);
    bottom->addWidget(countLine_);
    bottom->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // take Return. Switching that off here and on the save button leaves Search as the default.
    cancel->setAutoDefault(false);
    save_ = new QPushButton(editing ? QStringLiteral("Save Changes") : QStringLiteral("Save as Smart Folder..."));
    save_->setAutoDefault(false);
    search_ = new QPushButton(QStringLiteral("Search"));
    search_->setDefault(true);
    bottom->addWidget(cancel);
    bottom->addWidget(save_);
    bottom->addWidget(search_);
    stack->addLayout(bottom);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(search_, &QPushButton::clicked, model_, &AdvancedSearchModel::apply);
    // Return runs the search even with a blank text, which the button does not.
    connect(query_, &QLineEdit::returnPressed, model_, &AdvancedSearchModel::apply);
    connect(save_, &QPushButton::clicked, this, [this] {
        if (model_->isEditing())
            model_->saveEdits();
        else
            askForName();
    });
    // textEdited fires for user input but not for setText(), so text the model writes into the
    // field below does not come back to it as if typed.
    connect(query_, &QLineEdit::textEdited, model_, &AdvancedSearchModel::setText);
    // The comparison matters because setText() moves the cursor to the end and clears the undo
    // history, even for equal text.
    connect(model_, &AdvancedSearchModel::textRewritten, this, [this] {
        if (query_->text() != model_->text())
            query_->setText(model_->text());
    });
    // textChanged, unlike textEdited, also covers text written by the model, so the buttons follow
    // both directions.
    connect(query_, &QLineEdit::textChanged, this, &AdvancedSearchSheet::refreshButtons);
    connect(model_, &AdvancedSearchModel::groupReplaced, this, &AdvancedSearchSheet::rebuildTree);
    connect(model_, &AdvancedSearchModel::convertibleChanged, this,
            [this] { note_->setVisible(!model_->convertible()); });
    connect(model_, &AdvancedSearchModel::countChanged, this, &AdvancedSearchSheet::refreshButtons);
    connect(model_, &AdvancedSearchModel::finished, this, &QDialog::accept);

    model_->load();
    // If load() replaced the tree, groupReplaced has already built the view. Otherwise, as can
    // happen when the text has no row form, the model's current tree still needs one.
    if (!root_)
        rebuildTree();
    // Set by hand because convertibleChanged need not fire when the flag keeps its initial value,
    // and the label starts out visible.
    note_->setVisible(!model_->convertible());
    refreshButtons();
}

// Makes a fresh view from the model's tree instead of updating the old one. It runs when the text
// replaced the tree, and at most once more at the end of construction. Edits made in the view
// travel the other way, through setGroup, and do not come here by themselves.
void AdvancedSearchSheet::rebuildTree()
{
    root_ = new AdvancedGroupView(app_, model_->group(), true);
    connect(root_, &AdvancedGroupView::groupChanged, this, [this] { model_->setGroup(root_->group()); });
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 4, 0);
    layout->addWidget(root_);
    // The stretch keeps a short tree at the top of the area. The layout has to be filled before
    // setWidget(), because QScrollArea does not show a layout added afterwards.
    layout->addStretch(1);
    area_->setWidget(holder); // deletes the previous tree
}

void AdvancedSearchSheet::refreshButtons()
{
    const bool blank = model_->isBlank();
    save_->setEnabled(!blank);
    search_->setEnabled(!blank);
    progress_->setVisible(model_->counting());
    countLine_->setText(model_->countText());
}

// Opens the prompt without blocking: open() returns at once, so the lambdas capture the pointers
// by value. Each call creates a new prompt, which deletes itself when closed.
void AdvancedSearchSheet::askForName()
{
    auto* prompt = new QDialog(this);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setWindowTitle(QStringLiteral("Save as Smart Folder"));
    auto* layout = new QVBoxLayout(prompt);
    auto* heading = new QLabel(QStringLiteral("Save as Smart Folder"));
    QFont bold = heading->font();
    bold.setWeight(QFont::DemiBold);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto* message = new QLabel(QStringLiteral("It appears in the sidebar and shows a badge when new matches are cataloged."));
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* name = new QLineEdit;
    name->setPlaceholderText(QStringLiteral("Name"));
    layout->addWidget(name);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, prompt, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, prompt, [this, prompt, name] {
        // Closing only schedules the deletion for the event loop, so the name field can still be
        // read on the next line. The prompt is closed first because a successful save may finish
        // the sheet beneath it.
        prompt->accept();
        model_->saveNew(name->text());
    });
    prompt->open();
}

} // namespace qm

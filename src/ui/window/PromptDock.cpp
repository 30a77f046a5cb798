/*
 * Swaps a prompt dialog with a slim bar, so that one of the two stands for the open prompt.
 * folded_ says which: fold() and unfold() flip it, and place() then lays out the matching widget.
 * A sidebar change folds, the bar's button unfolds. The dock is a child of the prompt and ends
 * with it, while the bar is a child of the window and is deleted by the dock.
 */
#include "PromptDock.h"

#include "AppState.h"
#include "ElidedLabel.h"
#include "SymbolIcons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

namespace qm {

namespace {

// Gives an empty name when no new volume prompt is pending.
QString volumeName(AppState& app)
{
    return app.newVolumePrompt() ? app.newVolumePrompt()->name : QString();
}

} // namespace

PromptDock::PromptDock(AppState& app, QMainWindow* window, QDialog* prompt)
    : QObject(prompt), window_(window), prompt_(prompt)
{
    // The prompt's title on top of it, as a sheet's title bar would read.
    if (auto* box = qobject_cast<QBoxLayout*>(prompt->layout())) {
        // Only a box layout can take a widget at its top; with another layout the prompt goes
        // without this title.
        auto* title = new QLabel(prompt->windowTitle(), prompt);
        title->setObjectName(QStringLiteral("promptTitle"));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        title->setAlignment(Qt::AlignCenter);
        title->setContentsMargins(8, 6, 8, 0);
        box->insertWidget(0, title);
    }

    // The bar is in no layout, so place() must give it its geometry.
    bar_ = new QFrame(window);
    bar_->setObjectName(QStringLiteral("foldedPrompt"));
    bar_->setAutoFillBackground(true);
    bar_->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(8, 2, 4, 2);
    row->setSpacing(6);
    auto* icon = new QLabel(bar_);
    icon->setPixmap(SymbolIcons::icon(QStringLiteral("externaldrive.badge.plus")).pixmap(16, 16));
    row->addWidget(icon);
    // Composed once; a later change of the title or the volume's name does not reach the bar.
    barText_ = new ElidedLabel(prompt->windowTitle() + QStringLiteral(": ") + volumeName(app), Qt::ElideMiddle, bar_);
    row->addWidget(barText_, 1);
    show_ = new QPushButton(QStringLiteral("Show"), bar_);
    show_->setAutoDefault(false);
    show_->setToolTip(QStringLiteral("Show the new drive's prompt again"));
    connect(show_, &QPushButton::clicked, this, &PromptDock::unfold);
    row->addWidget(show_);
    bar_->hide();

    // Another screen: the prompt steps aside into the toolbar.
    connect(&app, &AppState::sidebarSelectionChanged, this, &PromptDock::fold);
}

PromptDock::~PromptDock()
{
    // The window may have destroyed the bar already; the guarded pointer is then null and deleting
    // it does nothing.
    delete bar_.data();
}

void PromptDock::fold()
{
    if (folded_ || !prompt_)
        return;
    // Set before place(), which reads it to choose between bar and prompt.
    folded_ = true;
    // Hidden, not closed, so the dialog gives no result and keeps what the user entered.
    prompt_->hide();
    bar_->show();
    bar_->raise();
    place();
}

void PromptDock::unfold()
{
    if (!folded_ || !prompt_)
        return;
    folded_ = false;
    bar_->hide();
    // Positioned while still hidden, so the prompt does not appear in one spot and jump to
    // another.
    place();
    prompt_->show();
    prompt_->raise();
    // A hidden widget remembers which child last had the focus, so the user continues in the same
    // control.
    if (QWidget* first = prompt_->focusWidget())
        first->setFocus(Qt::OtherFocusReason);
}

void PromptDock::place()
{
    if (!prompt_)
        return;
    if (!folded_) {
        // The size must be settled first, as the centring uses it: a 400 pixel prompt in a 1000
        // pixel window goes to x = 300.
        prompt_->adjustSize();
        // Hanging from the top edge of the window's content, right under
        // the toolbar, over the screen without moving it.
        const int top = window_->centralWidget() ? window_->centralWidget()->y() : 0;
        prompt_->move((window_->width() - prompt_->width()) / 2, top);
        return;
    }
    // The toolbar's free space between its buttons and the search field.
    const auto* spacer = window_->findChild<QWidget*>(QString::fromLatin1(spacerName));
    if (!spacer)
        return;
    // The spacer's position is relative to its toolbar, the bar's to the window.
    const QRect free(spacer->mapTo(window_, QPoint(0, 0)), spacer->size());
    const QSize want = bar_->sizeHint();
    // With 300 free pixels starting at x = 400 and a wanted width of 350, the bar gets 292 pixels
    // at x = 404, four clear on each side.
    const int width = std::min(want.width(), free.width() - 8);
    const int height = std::min(want.height(), free.height());
    bar_->setGeometry(free.left() + (free.width() - width) / 2, free.top() + (free.height() - height) / 2, width, height);
}

} // namespace qm

/*
 * Builds the page shown before a search: a block of recent queries on top and, below it, the
 * hosted syntax view or an empty stretch. A click on a query sets the app's search text; the
 * history itself lives in AppState. Whenever AppState reports a changed history, the recents block
 * is thrown away and built anew, while the rest of the page stays.
 */
#include "SearchHelpView.h"

#include "AppState.h"
#include "Defaults.h"
#include "ResultsHosting.h"
#include "ResultsRules.h"
#include "ScaledFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qm {

SearchHelpView::SearchHelpView(AppState& app, QWidget* parent) : QWidget(parent), app_(app)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    rebuildRecents();
    // The hosted view is optional; without one the stretch keeps the recents at the top.
    if (const auto& make = ResultsHosting::current().syntaxView)
        layout_->addWidget(make(app_, {}, std::nullopt, std::nullopt, this), 1);
    else
        layout_->addStretch(1);
    connect(&app_, &AppState::searchHistoryChanged, this, &SearchHelpView::rebuildRecents);
}

void SearchHelpView::clearHistory()
{
    app_.setSearchHistory({});
    app_.defaults().remove(QStringLiteral("searchHistory"));
}

void SearchHelpView::rebuildRecents()
{
    delete recents_;
    // Deleting the block also deletes the buttons inside it, so the pointers to them are reset
    // before the early return for an empty history.
    recents_ = nullptr;
    clear_ = nullptr;
    buttons_.clear();
    const QStringList shown = ResultsRules::recentButtons(app_.searchHistory());
    if (shown.isEmpty())
        return;
    recents_ = new QWidget(this);
    auto* block = new QVBoxLayout(recents_);
    block->setContentsMargins(20, 14, 20, 0);
    block->setSpacing(6);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Recent searches"), recents_);
    title->setFont(scaledFont(font(), 1.0, QFont::Bold));
    header->addWidget(title);
    header->addStretch(1);
    clear_ = new QPushButton(QStringLiteral("Clear"), recents_);
    clear_->setFlat(true);
    clear_->setCursor(Qt::PointingHandCursor);
    clear_->setFont(scaledFont(font(), 0.9));
    clear_->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; padding: 0 2px; }"));
    connect(clear_, &QPushButton::clicked, this, &SearchHelpView::clearHistory);
    header->addWidget(clear_);
    block->addLayout(header);

    // One strip that scrolls sideways rather than wrapping long queries.
    auto* scroll = new QScrollArea(recents_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* strip = new QWidget(scroll);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    for (const QString& entry : shown) {
        auto* b = new QPushButton(entry, strip);
        b->setFont(scaledFont(font(), 0.9));
        connect(b, &QPushButton::clicked, this, [this, entry] { app_.setSearchText(entry); });
        row->addWidget(b);
        buttons_ << b;
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    // Measured after the buttons are in, since the strip's height hint comes from them.
    scroll->setFixedHeight(strip->sizeHint().height());
    block->addWidget(scroll);
    // Index 0 puts a rebuilt block back above the syntax view, which is in the layout by then.
    layout_->insertWidget(0, recents_);
}

} // namespace qm

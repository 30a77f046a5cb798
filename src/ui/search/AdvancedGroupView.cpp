/*
 * Shows one group of the rule tree as a header and a column of child lines, and builds itself
 * again for nested groups. Each view works on its own copy: an edit in a child is copied into the
 * matching node here, then groupChanged passes it to the view above until the root holds it.
 * Adding and removing change the copy first, rebuild the lines and then signal, so a listener
 * reading group() gets the new state. Removals are queued, because they discard the very widget
 * whose click started them.
 */
#include "AdvancedGroupView.h"

#include "AdvancedRowView.h"

#include "SymbolIcons.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

namespace AdvancedGroupEdit {

// Looks at direct children only; a node deeper down is removed by the view of the group that holds
// it. An unknown id changes nothing.
void remove(AdvancedGroup& group, const QUuid& id)
{
    std::erase_if(group.children, [&](const AdvancedNode& n) { return n.id() == id; });
}

QString headerTail(GroupMode mode)
{
    return mode == GroupMode::none ? QStringLiteral("of these rules (exclude them)") : QStringLiteral("of these rules");
}

} // namespace AdvancedGroupEdit

// Emits nothing while it builds, so the creator can connect afterwards. The trash button exists
// only for a nested group given an onRemove; otherwise trash_ stays null.
AdvancedGroupView::AdvancedGroupView(AppState& app, const AdvancedGroup& group, bool isRoot,
                                     std::function<void()> onRemove, QWidget* parent)
    : QFrame(parent), app_(app), group_(group), isRoot_(isRoot), onRemove_(std::move(onRemove))
{
    auto* stack = new QVBoxLayout(this);
    const int margin = isRoot_ ? 10 : 8;
    stack->setContentsMargins(margin, margin, margin, margin);
    stack->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* match = new QLabel(QStringLiteral("Match"));
    match->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(match);
    modes_ = new QButtonGroup(this);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    const std::pair<const char*, GroupMode> modes[] = {{"ALL", GroupMode::all}, {"ANY", GroupMode::any},
                                                       {"NONE", GroupMode::none}};
    for (const auto& [title, mode] : modes) {
        auto* b = new QPushButton(QString::fromLatin1(title));
        b->setCheckable(true);
        b->setChecked(group_.mode == mode);
        b->setFixedWidth(50);
        // The button id is the mode's number, which lets the click handler and markMode convert
        // between the two without a table.
        modes_->addButton(b, int(mode));
        segments->addWidget(b);
    }
    header->addLayout(segments);
    tail_ = new QLabel(AdvancedGroupEdit::headerTail(group_.mode));
    tail_->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(tail_);
    header->addStretch(1);
    addRule_ = new QPushButton(SymbolIcons::icon(QStringLiteral("plus")), QStringLiteral("Rule"));
    addGroup_ = new QPushButton(SymbolIcons::icon(QStringLiteral("plus.square.on.square")), QStringLiteral("Group"));
    header->addWidget(addRule_);
    header->addWidget(addGroup_);
    if (!isRoot_ && onRemove_) {
        trash_ = new QPushButton(SymbolIcons::icon(QStringLiteral("trash")), QString());
        trash_->setFlat(true);
        trash_->setToolTip(QStringLiteral("Remove group"));
        trash_->setAccessibleName(QStringLiteral("Remove group"));
        if (trash_->icon().isNull())
            trash_->setText(QStringLiteral("\u2715"));
        header->addWidget(trash_);
        connect(trash_, &QPushButton::clicked, this, [this] {
            // The parent deletes this view; let the click finish first.
            QMetaObject::invokeMethod(this, [remove = onRemove_] { remove(); }, Qt::QueuedConnection);
        });
    }
    stack->addLayout(header);
    children_ = new QVBoxLayout;
    children_->setSpacing(8);
    stack->addLayout(children_);

    // idClicked also fires for a click on the mode already chosen, hence the early return. It does
    // not fire for setChecked, so the initial state set above causes no edit.
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) {
        if (group_.mode == GroupMode(id))
            return;
        group_.mode = GroupMode(id);
        tail_->setText(AdvancedGroupEdit::headerTail(group_.mode));
        markMode();
        emit groupChanged();
    });
    connect(addRule_, &QPushButton::clicked, this, [this] {
        group_.children.emplace_back(AdvancedRow{});
        rebuildChildren();
        emit groupChanged();
    });
    connect(addGroup_, &QPushButton::clicked, this, [this] {
        group_.children.emplace_back(AdvancedGroup::makeNested());
        rebuildChildren();
        emit groupChanged();
    });
    markMode();
    rebuildChildren();
}

void AdvancedGroupView::markMode()
{
    // Bold as well as pressed, so the chosen mode reads in every palette.
    for (QAbstractButton* b : modes_->buttons()) {
        QFont f = b->font();
        f.setBold(modes_->id(b) == int(group_.mode));
        b->setFont(f);
    }
}

void AdvancedGroupView::removeChild(const QUuid& id)
{
    AdvancedGroupEdit::remove(group_, id);
    rebuildChildren();
    emit groupChanged();
}

void AdvancedGroupView::rebuildChildren()
{
    // This can run while an event of one of these lines is still being delivered, so the widgets
    // are left to deleteLater and hidden at once to keep them from showing beside the new ones.
    // Deleting a layout item does not delete its widget.
    while (QLayoutItem* item = children_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const AdvancedNode& node : group_.children) {
        const QUuid id = node.id();
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->setAlignment(Qt::AlignTop);
        // Each editor writes its copy back into the node of the same id.
        auto nodeOf = [this, id]() -> AdvancedNode* {
            // Searched afresh on each edit, since adding or removing children can move the nodes
            // and leave a stored pointer dangling. Null means the node has gone, and then nothing
            // is written.
            for (AdvancedNode& n : group_.children)
                if (n.id() == id)
                    return &n;
            return nullptr;
        };
        if (const AdvancedGroup* g = node.group()) {
            auto* view = new AdvancedGroupView(app_, *g, false, [this, id] { removeChild(id); });
            // The whole subgroup is copied back without a rebuild. A key typed in a rule two
            // groups down goes from the row to the inner group, to the outer one and to the root,
            // each storing its copy before it signals.
            connect(view, &AdvancedGroupView::groupChanged, this, [this, view, nodeOf] {
                if (AdvancedNode* n = nodeOf())
                    n->value = view->group();
                emit groupChanged();
            });
            layout->addWidget(view, 1);
        } else {
            auto* view = new AdvancedRowView(app_, *node.row());
            connect(view, &AdvancedRowView::rowChanged, this, [this, view, nodeOf] {
                if (AdvancedNode* n = nodeOf())
                    n->value = view->row();
                emit groupChanged();
            });
            layout->addWidget(view, 1);
            auto* remove = new QToolButton;
            remove->setAutoRaise(true);
            remove->setIcon(SymbolIcons::icon(QStringLiteral("minus.circle")));
            if (remove->icon().isNull())
                remove->setText(QStringLiteral("\u2212"));
            remove->setAccessibleName(QStringLiteral("Remove rule"));
            remove->setToolTip(QStringLiteral("Remove rule"));
            remove->setContentsMargins(0, 3, 0, 0);
            connect(remove, &QToolButton::clicked, this, [this, id] {
                // Queued on this view, which outlives the line, so the button's click handling
                // ends before removeChild discards the button.
                QMetaObject::invokeMethod(this, [this, id] { removeChild(id); }, Qt::QueuedConnection);
            });
            layout->addWidget(remove, 0, Qt::AlignTop);
        }
        children_->addWidget(line);
    }
}

void AdvancedGroupView::paintEvent(QPaintEvent* event)
{
    if (!isRoot_) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = palette().color(QPalette::Text);
        // The tint is translucent, so nesting shows as depth: one level covers the background by
        // 8%, and a second lying over it brings that to about 15%.
        tint.setAlphaF(0.08);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(path, tint);
    }
    QFrame::paintEvent(event);
}

} // namespace qm

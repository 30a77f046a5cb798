#pragma once
// The editor of one group of the rule tree: its mode, its children in order,
// adding a rule or a nested group at the end, removing a rule and, for a
// nested group, removing the group itself. It holds a copy of the group and
// reports every edit with groupChanged; a nested group's edits reach the
// root through its parent, and the sheet reads the root's copy. Adding or
// removing a child rebuilds the lines from the value, while an edit inside a
// child leaves that child's editor in place, so a value being typed keeps
// its cursor.
#include "AdvancedRule.h"

#include <QFrame>
#include <QString>
#include <functional>

class QButtonGroup;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qm {

class AppState;

namespace AdvancedGroupEdit {
// Deletes every child with the id; the others keep their order.
void remove(AdvancedGroup& group, const QUuid& id);
// The header's words after the mode picker.
QString headerTail(GroupMode mode);
} // namespace AdvancedGroupEdit

class AdvancedGroupView : public QFrame {
    Q_OBJECT
public:
    AdvancedGroupView(AppState& app, const AdvancedGroup& group, bool isRoot, std::function<void()> onRemove = {},
                      QWidget* parent = nullptr);
    const AdvancedGroup& group() const { return group_; }
    bool isRoot() const { return isRoot_; }

    QPushButton* addRuleButton() const { return addRule_; }
    QPushButton* addGroupButton() const { return addGroup_; }
    QPushButton* trashButton() const { return trash_; }
    QButtonGroup* modePicker() const { return modes_; }
    QLabel* headerTailLabel() const { return tail_; }

signals:
    void groupChanged();

private:
    void rebuildChildren();
    void markMode();
    void removeChild(const QUuid& id);
    void paintEvent(QPaintEvent* event) override;

    AppState& app_;
    AdvancedGroup group_;
    bool isRoot_;
    std::function<void()> onRemove_;
    QVBoxLayout* children_;
    QButtonGroup* modes_;
    QLabel* tail_;
    QPushButton* addRule_;
    QPushButton* addGroup_;
    QPushButton* trash_ = nullptr;
};

} // namespace qm

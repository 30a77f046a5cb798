#pragma once
// The state of the advanced search sheet without its widgets: the rule tree
// and the query text kept in step in both directions, whether the text can
// be shown as rows, the live count, and the three ways out (search, save as
// a new smart folder, save an edited one).
//
// Text to tree: a typed text that rows can express replaces the tree (with
// syncingFromText set until a queued call clears it, so the replacement
// never writes back into the text); one they cannot express keeps the tree
// and clears `convertible`. Tree to text: an edited tree writes its
// rendering into the text, which then already matches the tree and is not
// parsed again.
//
// The count waits 250 ms after the last change of the text (through the
// core's scheduler) and runs on the catalog's browse side; every change of
// the text raises a generation number, and an answer of an older generation
// is dropped, so a late count never overwrites a newer state.
#include "AdvancedRule.h"
#include "SavedSearch.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>

namespace qm {

class AppState;
struct SearchRequest;

class AdvancedSearchModel : public QObject {
    Q_OBJECT
public:
    // `editing` is the smart folder being edited, or null for a new search;
    // it must outlive the model.
    AdvancedSearchModel(AppState& app, SavedSearch* editing, QObject* parent = nullptr);

    bool isEditing() const { return editing_ != nullptr; }
    const AdvancedGroup& group() const { return group_; }
    const QString& text() const { return text_; }
    bool convertible() const { return convertible_; }
    bool syncingFromText() const { return syncingFromText_; }
    const std::optional<int64_t>& count() const { return count_; }
    bool counting() const { return counting_; }
    bool onlineOnly() const { return onlineOnly_; }
    bool isBlank() const;
    QString countText() const;
    static QString countText(const std::optional<int64_t>& count, bool blank);

    // Fills the text from the smart folder or the seed, and the tree from it.
    void load();
    // The text-changed handler: the user typed, or the tree wrote.
    void setText(const QString& text);
    // The tree-changed handler: the rule editor changed the tree.
    void setGroup(const AdvancedGroup& group);

    // The request the count runs for a trimmed text.
    SearchRequest countRequest(const QString& trimmed) const;

    void apply();
    // False (and nothing saved) when the name or the text is blank.
    bool saveNew(const QString& name);
    void saveEdits();

signals:
    // The tree was replaced from the text: the editor rebuilds.
    void groupReplaced();
    // The text was rewritten from the tree: the query field follows.
    void textRewritten();
    void countChanged();
    // An answer came for a text that has changed since; it was dropped.
    void countDropped();
    void convertibleChanged();
    // The sheet is to close.
    void finished();

private:
    void reparse();
    void scheduleCount();
    void setCount(std::optional<int64_t> count, bool counting);
    QString interpret(const QString& trimmed) const;

    AppState& app_;
    QPointer<SavedSearch> editing_;
    AdvancedGroup group_ = AdvancedGroup::makeRoot();
    QString text_;
    bool convertible_ = true;
    bool syncingFromText_ = false;
    std::optional<int64_t> count_;
    bool counting_ = false;
    bool onlineOnly_ = false;
    uint64_t generation_ = 0;   // main thread only
    uint64_t pendingTask_ = 0;  // the scheduler's id of the waiting count
    bool done_ = false;
};

} // namespace qm

#pragma once
// Watches the search field's suggestion list. Escape, or a click anywhere
// outside the list, closes it and keeps it closed until the user types
// again (a search recorded meanwhile does not bring it back). A click
// outside also does what it would have done with no list open: it reaches
// the row, the column header or the button under the pointer at once,
// instead of only closing the list.
#include <QObject>

class QCompleter;

namespace qm {

class SuggestionPopupGuard : public QObject {
public:
    SuggestionPopupGuard(QCompleter* completer, QObject* parent);

    // The user closed the list since the last typing.
    bool closedByUser() const { return closed_; }
    // The user typed: the list may open again.
    void userTyped() { closed_ = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCompleter* completer_;
    bool closed_ = false;
};

} // namespace qm

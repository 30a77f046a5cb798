#pragma once
// The segments of our pickers (checkable buttons of an exclusive
// QButtonGroup) as a screen reader should read them: radio buttons, one of
// which is checked. Qt reads a checkable tool button as a check box, which
// tells the user that several may be on at once.
//
// install() adds the interface factory once; the application and the
// interface tests call it at start.
class QAccessibleInterface;
class QObject;
class QString;

namespace qm::AccessibleSegments {

void install();

// The factory itself: an interface for a segment, null for anything else.
QAccessibleInterface* interfaceFor(const QString& className, QObject* object);

} // namespace qm::AccessibleSegments

#pragma once
// Names a screen reader announces for a text field and for the clear button
// Qt draws inside it. The clear button is Qt's own tool button with no text
// of its own, so without this it reads as an unnamed button.
#include <QString>

class QLineEdit;

namespace qm::FieldNames {

// Names the field and, when it shows one, its clear button ("Clear " and
// the field's name), which also becomes the button's tool tip.
void name(QLineEdit* field, const QString& name);

} // namespace qm::FieldNames

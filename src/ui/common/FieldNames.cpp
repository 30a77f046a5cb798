#include "FieldNames.h"

#include <QAction>
#include <QLineEdit>

namespace qm {

void FieldNames::name(QLineEdit* field, const QString& name)
{
    field->setAccessibleName(name);
    // The action Qt makes for setClearButtonEnabled; its button takes the
    // action's text as its own.
    if (auto* clear = field->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
        clear->setText(QStringLiteral("Clear ") + name);
        clear->setToolTip(QStringLiteral("Clear ") + name);
    }
}

} // namespace qm

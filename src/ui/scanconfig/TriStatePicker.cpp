/*
 * Maps an optional bool to three fixed entries, where index 0 is absent, 1 true and 2 false, so
 * the order of the items must not change.
 */
#include "TriStatePicker.h"

#include <QSignalBlocker>

namespace qm {

TriStatePicker::TriStatePicker(const QString& title, ValueBinding<std::optional<bool>> value, QWidget* parent)
    : QComboBox(parent), title_(title), value_(std::move(value))
{
    setAccessibleName(title_);
    addItem(QStringLiteral("Use global setting"));
    addItem(QStringLiteral("On"));
    addItem(QStringLiteral("Off"));
    refresh();
    // activated comes only from the user's choice, so setting the index in refresh() never writes.
    connect(this, &QComboBox::activated, this, [this](int index) {
        value_.set(index == 1 ? std::optional<bool>(true)
                   : index == 2 ? std::optional<bool>(false)
                                : std::nullopt);
        refresh();
    });
}

void TriStatePicker::refresh()
{
    const std::optional<bool> v = value_.get();
    const QSignalBlocker quiet(this);
    setCurrentIndex(!v ? 0 : *v ? 1 : 2);
}

} // namespace qm

#pragma once
// An optional switch of a device's rules: "Use global setting" (absent),
// "On" or "Off". The title is what the hosting form shows beside it.
#include "ValueBinding.h"

#include <QComboBox>
#include <QString>

#include <optional>

namespace qm {

class TriStatePicker : public QComboBox {
    Q_OBJECT
public:
    TriStatePicker(const QString& title, ValueBinding<std::optional<bool>> value, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    void refresh();

private:
    QString title_;
    ValueBinding<std::optional<bool>> value_;
};

} // namespace qm

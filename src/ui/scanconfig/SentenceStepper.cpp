#include "SentenceStepper.h"

#include <QLineEdit>

namespace qm {

SentenceStepper::SentenceStepper(Sentence sentence, int minimum, int maximum, int step, QWidget* parent)
    : QSpinBox(parent), sentence_(std::move(sentence))
{
    setRange(minimum, maximum);
    setSingleStep(step);
    lineEdit()->setReadOnly(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SentenceStepper::sizeHint() const
{
    // The base measures the texts of both ends cut to 18 characters; what
    // it adds around them is the frame and the arrows, kept around the
    // longest whole sentence instead.
    QSize base = QSpinBox::sizeHint();
    const QFontMetrics fm = fontMetrics();
    const int numbers = std::max(fm.horizontalAdvance(sentence_(minimum()).left(18)),
                                 fm.horizontalAdvance(sentence_(maximum()).left(18)));
    int widest = 0;
    for (int v = minimum(); v <= maximum(); v += std::max(1, singleStep()))
        widest = std::max(widest, fm.horizontalAdvance(sentence_(v)));
    base.setWidth(base.width() - numbers + widest + 4);
    return base;
}

QSize SentenceStepper::minimumSizeHint() const
{
    return sizeHint();
}

QString SentenceStepper::textFromValue(int value) const
{
    return sentence_(value);
}

int SentenceStepper::valueFromText(const QString&) const
{
    return value();
}

QValidator::State SentenceStepper::validate(QString&, int&) const
{
    return QValidator::Acceptable;
}

} // namespace qm

#pragma once
// A stepper whose value is read inside its sentence ("Run up to 2 scans at
// once", "At least 7 days between automatic scans"): the arrows, the arrow
// keys and the wheel step it; the sentence is not typed into, since a
// number inside words is no place for a cursor.
#include <QSpinBox>
#include <QString>

#include <functional>

namespace qm {

class SentenceStepper : public QSpinBox {
    Q_OBJECT
public:
    using Sentence = std::function<QString(int)>;
    SentenceStepper(Sentence sentence, int minimum, int maximum, int step, QWidget* parent = nullptr);

    // Wide enough for the longest sentence of the range.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;

private:
    Sentence sentence_;
};

} // namespace qm

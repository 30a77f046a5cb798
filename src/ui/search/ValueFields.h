#pragma once
// The small editors a rule uses for a size, a date and a time of day. Each
// edits one text, the literal value the query language reads ("10MB",
// "2019-06-15", "08:30"), and reports every text it writes through
// textEdited. None of them rewrites its text just because it appeared: a
// value typed into the query field ("500", "2KiB", "last-30-days") stays as
// written until the user edits this very field.
#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QTimeEdit;

namespace qm {

// The two strict formats the date and time editors share.
namespace ValueDates {
inline constexpr const char* dayFormat = "yyyy-MM-dd";
inline constexpr const char* clockFormat = "HH:mm";
}

class SizeField : public QWidget {
    Q_OBJECT
public:
    // Every unit the size grammar reads, so any typed size keeps its value.
    static const QStringList& units();

    // Splits a size text into its number and the unit it names; the unit is
    // empty when the text names none of `units()` (letters typed after the
    // number), and "B" when it names no unit at all.
    struct Parts {
        QString number;
        QString unit;
    };
    static Parts split(const QString& text);
    // The text the field writes for a number and a unit.
    static QString join(const QString& number, const QString& unit);

    explicit SizeField(const QString& text, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    QLineEdit* numberBox() const { return number_; }
    QComboBox* unitBox() const { return unit_; }

signals:
    void textEdited(const QString& text);

private:
    void push();

    QString text_;
    QLineEdit* number_;
    QComboBox* unit_;
};

class DateValueField : public QWidget {
    Q_OBJECT
public:
    explicit DateValueField(const QString& text, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    QLineEdit* textBox() const { return box_; }
    QDateEdit* picker() const { return picker_; }

signals:
    void textEdited(const QString& text);

private:
    void showInPicker();

    QString text_;
    QLineEdit* box_;
    QDateEdit* picker_;
};

class TimeValueField : public QWidget {
    Q_OBJECT
public:
    // An empty text becomes "12:00" here, so a shown time rule always holds
    // a time; report it with textEdited once the field is wired.
    explicit TimeValueField(const QString& text, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    QTimeEdit* picker() const { return picker_; }
    // True when the constructor filled an empty text.
    bool filledEmptyText() const { return filled_; }

signals:
    void textEdited(const QString& text);

private:
    QString text_;
    QTimeEdit* picker_;
    bool filled_ = false;
};

} // namespace qm

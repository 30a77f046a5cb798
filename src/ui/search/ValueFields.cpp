/*
 * Provides three small editors that keep a literal text as the truth and treat their widgets as
 * views of it. The constructors load the widgets from the text without changing it, except that an
 * empty time becomes noon. A user's edit then rebuilds the text and emits textEdited. Text the
 * widgets cannot show is kept, so text() and the display may differ until that edit.
 */
#include "ValueFields.h"

#include "BlankTrim.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimeEdit>

namespace qm {

namespace {

QHBoxLayout* row(QWidget* owner)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    return layout;
}

} // namespace

const QStringList& SizeField::units()
{
    static const QStringList list{QStringLiteral("B"),   QStringLiteral("KB"),  QStringLiteral("MB"),
                                  QStringLiteral("GB"),  QStringLiteral("TB"),  QStringLiteral("KiB"),
                                  QStringLiteral("MiB"), QStringLiteral("GiB"), QStringLiteral("TiB")};
    return list;
}

// "1.5 gib" gives the number "1.5" and, through the case-insensitive match, the listed spelling
// "GiB". The number is not validated: "1.2.3MB" gives "1.2.3", and "MB" alone gives an empty
// number.
SizeField::Parts SizeField::split(const QString& text)
{
    const QString t = trimBlanks(text);
    qsizetype i = 0;
    while (i < t.size() && (t[i] == u'.' || t[i].isNumber()))
        ++i;
    Parts parts{t.left(i), {}};
    const QString rest = t.mid(i).trimmed();
    if (rest.isEmpty()) {
        parts.unit = QStringLiteral("B");
        return parts;
    }
    for (const QString& u : units())
        if (rest.compare(u, Qt::CaseInsensitive) == 0)
            parts.unit = u;
    return parts;
}

// No number means no value, so clearing the box yields an empty text instead of a bare "MB".
QString SizeField::join(const QString& number, const QString& unit)
{
    return number.isEmpty() ? QString() : number + unit;
}

SizeField::SizeField(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
{
    auto* layout = row(this);
    number_ = new QLineEdit;
    number_->setPlaceholderText(QStringLiteral("0"));
    number_->setFixedWidth(80);
    unit_ = new QComboBox;
    unit_->addItems(units());
    unit_->setFixedWidth(70);
    unit_->setCurrentText(QStringLiteral("MB"));
    layout->addWidget(number_);
    layout->addWidget(unit_);

    // Reading the text fills the boxes without writing anything back.
    if (!trimBlanks(text).isEmpty()) {
        const Parts parts = split(text);
        number_->setText(parts.number);
        if (!parts.unit.isEmpty())
            unit_->setCurrentText(parts.unit);
    }
    // Both signals fire on user action and not on setText() or setCurrentText(), so neither the
    // filling above nor code that sets the boxes triggers push().
    connect(number_, &QLineEdit::textEdited, this, &SizeField::push);
    connect(unit_, &QComboBox::activated, this, &SizeField::push);
}

void SizeField::push()
{
    text_ = join(number_->text(), unit_->currentText());
    emit textEdited(text_);
}

DateValueField::DateValueField(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
{
    auto* layout = row(this);
    box_ = new QLineEdit(text);
    box_->setPlaceholderText(QStringLiteral("2019-06-15, today, last-30-days"));
    box_->setFixedWidth(190);
    picker_ = new QDateEdit;
    picker_->setCalendarPopup(true);
    picker_->setDisplayFormat(QString::fromLatin1(ValueDates::dayFormat));
    layout->addWidget(box_);
    layout->addWidget(picker_);
    showInPicker();

    connect(box_, &QLineEdit::textEdited, this, [this](const QString& t) {
        text_ = t;
        showInPicker();
        emit textEdited(text_);
    });
    connect(picker_, &QDateEdit::userDateChanged, this, [this](const QDate& d) {
        text_ = d.toString(QString::fromLatin1(ValueDates::dayFormat));
        {
            const QSignalBlocker quiet(box_);
            box_->setText(text_);
        }
        emit textEdited(text_);
    });
}

void DateValueField::showInPicker()
{
    const QDate parsed = QDate::fromString(text_, QString::fromLatin1(ValueDates::dayFormat));
    // userDateChanged also fires on setDate(). Unblocked, a text such as "last-30-days", which
    // fails to parse and shows today, would be overwritten with today's date.
    const QSignalBlocker quiet(picker_);
    picker_->setDate(parsed.isValid() ? parsed : QDate::currentDate());
}

TimeValueField::TimeValueField(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
{
    auto* layout = row(this);
    picker_ = new QTimeEdit;
    picker_->setDisplayFormat(QString::fromLatin1(ValueDates::clockFormat));
    layout->addWidget(picker_);
    // Nobody can be connected to textEdited during construction, so filled_ records the change for
    // the caller to report.
    if (text_.isEmpty()) {
        text_ = QStringLiteral("12:00");
        filled_ = true;
    }
    const QString format = QString::fromLatin1(ValueDates::clockFormat);
    QTime shown = QTime::fromString(text_, format);
    if (!shown.isValid())
        shown = QTime::fromString(QStringLiteral("12:00"), format);
    // Set before the connection below, because userTimeChanged fires on setTime() too. A text like
    // "noon" thus shows 12:00 but stays as written.
    picker_->setTime(shown);
    connect(picker_, &QTimeEdit::userTimeChanged, this, [this, format](const QTime& t) {
        text_ = t.toString(format);
        emit textEdited(text_);
    });
}

} // namespace qm

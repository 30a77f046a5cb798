/*
 * Builds the widgets that edit the content-indexing and photo-labelling fields of a shared
 * ScanOptionsBinding. Input goes from a widget's signal through options_.edit(), and the binding's
 * changed signal brings the stored values back through refresh(). The extension editor stands
 * outside that loop: refresh() never writes it, and only showEvent() and restoreDefaults() set its
 * text from the options, since rewriting it during typing would swallow a separator just typed and
 * move the cursor.
 */
#include "ContentIndexSection.h"

#include "ScaledFont.h"
#include "ScanOptionsBinding.h"
#include "TintedCaption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

ContentIndexSection::ContentIndexSection(ScanOptionsBinding& options, QWidget* parent)
    : QGroupBox(QStringLiteral("Search inside files"), parent), options_(options)
{
    setObjectName(QStringLiteral("contentIndexSection"));
    auto* form = new QVBoxLayout(this);
    form->setSpacing(6);

    index_ = new QCheckBox(QStringLiteral("Index file contents for search (content:)"));
    index_->setObjectName(QStringLiteral("indexContent"));
    connect(index_, &QCheckBox::toggled, this,
            [this](bool on) { options_.edit([on](ScanOptions& o) { o.indexContent = on; }); });
    form->addWidget(index_);
    form->addWidget(new TintedCaption(QStringLiteral(
        "Reads plain text, source code, markdown, HTML, RTF, PDF and Office documents (docx, xlsx, pptx, odt) while "
        "scanning so you can find a file by what is written in it, even when the drive is offline. Off by default: "
        "it makes scans slower and the catalog larger. Per-device overrides are in Settings > Devices.")));

    // Shown only while indexing is on; hiding them changes none of their fields.
    indexRows_ = new QWidget;
    indexRows_->setObjectName(QStringLiteral("contentIndexRows"));
    auto* rows = new QVBoxLayout(indexRows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);

    // The label shows the stored quotient, 0 included, which a spin box
    // limited to 1...500 could not; so the value sits in the label and the
    // two buttons step it.
    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(4);
    sizeLabel_ = new QLabel;
    sizeLabel_->setObjectName(QStringLiteral("contentSizeLabel"));
    sizeRow->addWidget(sizeLabel_);
    sizeRow->addStretch(1);
    sizeDown_ = new QToolButton;
    sizeDown_->setObjectName(QStringLiteral("contentSizeDown"));
    sizeDown_->setText(QStringLiteral("-"));
    sizeDown_->setAccessibleName(QStringLiteral("Decrement"));
    // While a button is held down, clicked fires again and again, so step() starts from the stored
    // value each time and clamps the result.
    sizeDown_->setAutoRepeat(true);
    connect(sizeDown_, &QToolButton::clicked, this, [this] { step(-1); });
    sizeUp_ = new QToolButton;
    sizeUp_->setObjectName(QStringLiteral("contentSizeUp"));
    sizeUp_->setText(QStringLiteral("+"));
    sizeUp_->setAccessibleName(QStringLiteral("Increment"));
    sizeUp_->setAutoRepeat(true);
    connect(sizeUp_, &QToolButton::clicked, this, [this] { step(1); });
    sizeRow->addWidget(sizeDown_);
    sizeRow->addWidget(sizeUp_);
    rows->addLayout(sizeRow);

    auto* charsRow = new QHBoxLayout;
    charsRow->setSpacing(8);
    chars_ = new QComboBox;
    chars_->setObjectName(QStringLiteral("contentMaxChars"));
    // The cast picks QVariant's qlonglong constructor, as int64_t is long on some platforms and
    // would be ambiguous; refresh() looks the value up with the same cast.
    for (const auto& [text, value] : charChoices())
        chars_->addItem(text, qlonglong(value));
    // activated fires for the user's own choice only, so an index set by refresh() is not written
    // back as an edit.
    connect(chars_, &QComboBox::activated, this, [this](int i) {
        const int64_t value = chars_->itemData(i).toLongLong();
        options_.edit([value](ScanOptions& o) { o.contentMaxChars = value; });
    });
    auto* charsLabel = new QLabel(QStringLiteral("Text kept per file"));
    charsLabel->setBuddy(chars_);
    charsRow->addWidget(charsLabel);
    charsRow->addWidget(chars_, 1);
    rows->addLayout(charsRow);

    auto* typesLabel = new TintedCaption(QStringLiteral("File types to read (extensions, separated by spaces)"),
                                         Tint::Secondary, 0.92);
    rows->addWidget(typesLabel);
    extensions_ = new QPlainTextEdit;
    extensions_->setObjectName(QStringLiteral("contentExtensions"));
    extensions_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    extensions_->setFixedHeight(70);
    // Without this a Tab press would type a tab character, which readExtensions() keeps as part of
    // an extension.
    extensions_->setTabChangesFocus(true);
    connect(extensions_, &QPlainTextEdit::textChanged, this, [this] {
        const QStringList list = readExtensions(extensions_->toPlainText());
        options_.edit([&list](ScanOptions& o) { o.contentExtensions = list; });
    });
    rows->addWidget(extensions_);
    auto* restore = new QPushButton(QStringLiteral("Restore Defaults"));
    restore->setObjectName(QStringLiteral("contentRestoreDefaults"));
    // In a dialog a push button is auto-default, so Enter pressed elsewhere could otherwise
    // trigger it and replace the user's list.
    restore->setAutoDefault(false);
    restore->setFont(scaledFont(font(), 0.92));
    connect(restore, &QPushButton::clicked, this, &ContentIndexSection::restoreDefaults);
    rows->addWidget(restore, 0, Qt::AlignLeft);
    form->addWidget(indexRows_);

    classify_ = new QCheckBox(QStringLiteral("Label photos on this computer (dog, car, bicycle ...)"));
    classify_->setObjectName(QStringLiteral("classifyImages"));
    connect(classify_, &QCheckBox::toggled, this,
            [this](bool on) { options_.edit([on](ScanOptions& o) { o.classifyImages = on; }); });
    form->addWidget(classify_);
    form->addWidget(new TintedCaption(QStringLiteral("Uses the on-device object detector while scanning. Labels become "
                                                     "searchable metadata. Nothing leaves this computer.")));

    connect(&options_, &ScanOptionsBinding::changed, this, &ContentIndexSection::refresh);
    // Called last, because refresh() uses the widgets made above. The editor stays empty until the
    // first showEvent(), so extensionText() returns nothing before then.
    refresh();
}

// Collects characters into piece and lets flush store it at each separator. For example ".PDF, txt
// .tar.gz." gives pdf, txt and tar.gz: the space after the comma flushes an empty piece, which
// adds nothing, and dots inside a piece stay.
QStringList ContentIndexSection::readExtensions(const QString& text)
{
    QStringList out;
    QString piece;
    auto flush = [&] {
        QString p = piece.toLower();
        piece.clear();
        qsizetype start = 0, end = p.size();
        while (start < end && p.at(start) == QLatin1Char('.'))
            ++start;
        while (end > start && p.at(end - 1) == QLatin1Char('.'))
            --end;
        if (end > start)
            out << p.mid(start, end - start);
    };
    // Only these three separate: a tab or carriage return stays inside its piece.
    for (QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('\n'))
            flush();
        else
            piece += c;
    }
    flush();
    return out;
}

int64_t ContentIndexSection::sizeSteps(int64_t bytes)
{
    return bytes / sizeUnit;
}

QString ContentIndexSection::sizeLabel(int64_t bytes)
{
    return QStringLiteral("Skip files larger than ") + QString::number(sizeSteps(bytes)) + QStringLiteral(" MB");
}

QList<std::pair<QString, int64_t>> ContentIndexSection::charChoices()
{
    return {{QStringLiteral("20,000 characters"), 20000},
            {QStringLiteral("100,000 characters"), 100000},
            {QStringLiteral("500,000 characters"), 500000}};
}

QString ContentIndexSection::extensionText() const
{
    return extensions_->toPlainText();
}

void ContentIndexSection::showEvent(QShowEvent* event)
{
    QGroupBox::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored;
    // refilling then would replace the text the user is in the middle of typing.
    if (event->spontaneous())
        return;
    // Counts as an edit: a list not in its normalised form is rewritten.
    extensions_->setPlainText(options_.value().contentExtensions.join(QLatin1Char(' ')));
}

// Works on whole units, so a remainder is lost at the first press: 2,500,000 bytes step up to
// 3,000,000 and down to 1,000,000. An out-of-range value lands on the nearest limit: 800 units
// step down to 500, and 0 steps up to 1.
void ContentIndexSection::step(int delta)
{
    const int64_t current = sizeSteps(options_.value().contentMaxFileBytes);
    const int64_t next = std::clamp<int64_t>(current + delta, minSizeSteps, maxSizeSteps);
    options_.edit([next](ScanOptions& o) { o.contentMaxFileBytes = next * sizeUnit; });
}

void ContentIndexSection::restoreDefaults()
{
    options_.edit([](ScanOptions& o) { o.contentExtensions = ScanOptions::defaultContentExtensions(); });
    // refresh() does not touch the editor, so its text is set here. This fires textChanged, which
    // reads the list back from the text and stores it a second time.
    extensions_->setPlainText(options_.value().contentExtensions.join(QLatin1Char(' ')));
}

void ContentIndexSection::refresh()
{
    const ScanOptions& o = options_.value();
    {
        // Without the blockers setChecked() would emit toggled and start another edit from inside
        // this refresh, while o still refers to the options.
        const QSignalBlocker block(index_);
        index_->setChecked(o.indexContent);
    }
    {
        const QSignalBlocker block(classify_);
        classify_->setChecked(o.classifyImages);
    }
    indexRows_->setVisible(o.indexContent);
    sizeLabel_->setText(sizeLabel(o.contentMaxFileBytes));
    const int64_t n = sizeSteps(o.contentMaxFileBytes);
    // A stored 400,000 bytes shows as 0: minus is off and plus leads to 1. From 500 up only minus
    // works.
    sizeDown_->setEnabled(n > minSizeSteps);
    sizeUp_->setEnabled(n < maxSizeSteps);
    {
        // A stored count other than the three selects none until one is picked.
        const QSignalBlocker block(chars_);
        chars_->setCurrentIndex(chars_->findData(qlonglong(o.contentMaxChars)));
    }
}

} // namespace qm

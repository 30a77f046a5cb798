/*
 * Shows and edits one set of capture options, held outside these widgets in a ScanOptionsBinding.
 * A click on a profile segment or a change of a switch goes into the binding through edit; its
 * changed signal then makes the picker and the switch section read the options again and redraw.
 * The switch section also corrects the stored profile to match its switches, so the picker's
 * selection can follow them. The cost line has no binding: it keeps its own copies of options and
 * mix, and the picker hands it new ones.
 */
#include "CaptureViews.h"

#include "ByteCountFormat.h"
#include "CaptureProfileTexts.h"
#include "ScaledFont.h"
#include "ScanOptionsBinding.h"
#include "SpeechTranscriber.h"
#include "TintedCaption.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

namespace {

// The one replacement test shared by the sections, returned by reference so that
// setSpeechAvailability can assign it. It starts empty, and an empty one makes speechAvailable ask
// SpeechTranscriber.
CaptureCustomSections::SpeechAvailability& speechOverride()
{
    static CaptureCustomSections::SpeechAvailability availability;
    return availability;
}

bool speechAvailable()
{
    if (speechOverride())
        return speechOverride()();
    return SpeechTranscriber::isAvailable();
}

// One segment of the profile picker. The chosen one is filled with the
// highlight colour: the style's sunken look of a checked tool button is
// hard to tell apart on a dark palette.
class ProfileSegment : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!isChecked()) {
            QToolButton::paintEvent(event);
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = palette().color(QPalette::Highlight);
        p.setPen(fill.darker(125));
        p.setBrush(fill);
        // Half a pixel is taken off each side so the one-pixel outline stays inside the widget:
        // for a width of 80 the rectangle runs from 0.5 to 79.5, and the outline covers 0 to 80.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        p.setPen(palette().color(QPalette::HighlightedText));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

// ---- cost line ----

CaptureCostLine::CaptureCostLine(const ScanOptions& options, std::optional<ScanCostModel::Mix> mix, QWidget* parent)
    : QWidget(parent), options_(options), mix_(mix)
{
    setObjectName(QStringLiteral("captureCostLine"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new TintedSymbol(QStringLiteral("gauge.with.dots.needle.33percent"), 14), 0, Qt::AlignVCenter);
    text_ = new TintedCaption(QString());
    text_->setObjectName(QStringLiteral("captureCostText"));
    row->addWidget(text_, 1, Qt::AlignVCenter);
    setToolTip(QString::fromLatin1(toolTipText));
    refresh();
}

ScanCostModel::Mix CaptureCostLine::typicalMix()
{
    // Only files and folders make up the item count in the text, 85,000 + 15,000 = 100,000. The
    // kinds listed after them add up to 43,800 and are not added to that count.
    ScanCostModel::Mix m;
    m.files = 85000;
    m.folders = 15000;
    m.images = 20000;
    m.screenshots = 1500;
    m.videos = 1500;
    m.audio = 4000;
    m.pdfs = 4000;
    m.textFiles = 12000;
    m.archives = 800;
    return m;
}

QString CaptureCostLine::text(const ScanOptions& options, const std::optional<ScanCostModel::Mix>& mix)
{
    // A mix that is present but all zero is still used as given and reads as 0 items; only a
    // missing one falls back to the typical drive. The estimate is also told which of the two it
    // got.
    const ScanCostModel::Mix m = mix.value_or(typicalMix());
    const ScanCostEstimate e = ScanCostModel::estimate(options, m, mix.has_value(), 4.0);
    const QString items = QLocale().toString(qlonglong(m.files + m.folders));
    // Always decimal units: a rough estimate, not a figure of the catalog.
    const QString size = ByteCountFormat::file(e.bytes);
    const QString duration = e.durationText();
    // The two sentences number their values differently: size is %2 here, but %3 below, where %2
    // is the item count. One arg call fills all three in a single pass, so a percent sign inside a
    // value is not taken for a placeholder.
    if (!mix)
        return QStringLiteral("About %1 and %2 of catalog per %3 items.").arg(duration, size, items);
    return QStringLiteral("About %1 for %2 items, catalog grows by about %3.").arg(duration, items, size);
}

void CaptureCostLine::setOptions(const ScanOptions& options)
{
    options_ = options;
    refresh();
}

void CaptureCostLine::setMix(const std::optional<ScanCostModel::Mix>& mix)
{
    mix_ = mix;
    refresh();
}

QString CaptureCostLine::text() const
{
    return text_->text();
}

void CaptureCostLine::refresh()
{
    text_->setText(text(options_, mix_));
}

// ---- profile picker ----

CaptureProfilePicker::CaptureProfilePicker(ScanOptionsBinding& options, std::optional<ScanCostModel::Mix> mix,
                                           bool allowCustom, QWidget* parent)
    : QWidget(parent), options_(options), allowCustom_(allowCustom)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("captureProfilePicker"));
    bar->setAccessibleName(QStringLiteral("Capture profile"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(0);
    segments_ = new QButtonGroup(this);
    for (ScanProfile p : ScanProfiles::allCases()) {
        auto* button = new ProfileSegment;
        button->setObjectName(QStringLiteral("profile.") + ScanProfiles::toRaw(p));
        button->setText(CaptureProfileTexts::title(p));
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The profile's enum value is the button id; segment, selection and refresh depend on that
        // to go from one to the other.
        segments_->addButton(button, int(p));
        barRow->addWidget(button);
    }
    // idClicked comes from user clicks and not from setChecked, so a refresh cannot choose a
    // profile. The click has already moved the selection, so refresh also runs when choose changes
    // nothing, to bring the segments back to what the options say.
    connect(segments_, &QButtonGroup::idClicked, this,
            [this](int id) { choose(options_, ScanProfile(id)); refresh(); });
    stack->addWidget(bar);

    description_ = new TintedCaption(QString(), Tint::Secondary, 0.92);
    description_->setObjectName(QStringLiteral("profileDescription"));
    stack->addWidget(description_);

    cost_ = new CaptureCostLine(options_.value(), mix);
    stack->addWidget(cost_);

    captures_ = new QWidget;
    captures_->setObjectName(QStringLiteral("profileCaptures"));
    auto* group = new QVBoxLayout(captures_);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(0);
    capturesToggle_ = new QToolButton;
    capturesToggle_->setObjectName(QStringLiteral("profileCapturesToggle"));
    capturesToggle_->setCheckable(true);
    capturesToggle_->setAutoRaise(true);
    capturesToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    capturesToggle_->setFont(scaledFont(font(), 0.92));
    connect(capturesToggle_, &QToolButton::toggled, this, &CaptureProfilePicker::setExpanded);
    group->addWidget(capturesToggle_, 0, Qt::AlignLeft);
    capturesList_ = new QWidget;
    capturesRows_ = new QVBoxLayout(capturesList_);
    capturesRows_->setContentsMargins(0, 4, 0, 0);
    capturesRows_->setSpacing(2);
    group->addWidget(capturesList_);
    stack->addWidget(captures_);

    connect(&options_, &ScanOptionsBinding::changed, this, &CaptureProfilePicker::refresh);
    // The toggle starts unchecked and sends no toggled signal for that, so the arrow and the
    // hidden list are set by hand.
    setExpanded(false);
    refresh();
}

void CaptureProfilePicker::choose(ScanOptionsBinding& options, ScanProfile profile)
{
    // "Custom" can only be chosen while the options already are custom.
    if (profile == ScanProfile::custom)
        return;
    options.edit([profile](ScanOptions& o) { o.apply(profile); });
}

void CaptureProfilePicker::setMix(const std::optional<ScanCostModel::Mix>& mix)
{
    cost_->setMix(mix);
}

QAbstractButton* CaptureProfilePicker::segment(ScanProfile profile) const
{
    return segments_->button(int(profile));
}

std::optional<ScanProfile> CaptureProfilePicker::selection() const
{
    const int id = segments_->checkedId();
    if (id < 0)
        return std::nullopt;
    return ScanProfile(id);
}

QString CaptureProfilePicker::descriptionText() const
{
    return description_->text();
}

QWidget* CaptureProfilePicker::capturesGroup() const
{
    // isVisibleTo asks whether the group would show along with the picker, so the answer holds
    // even while the picker itself is still hidden.
    return captures_->isVisibleTo(this) ? captures_ : nullptr;
}

bool CaptureProfilePicker::capturesExpanded() const
{
    return capturesToggle_->isChecked();
}

// A spontaneous show comes from the window system, such as restoring a minimised window, and
// leaves the list as the user had it. Otherwise unchecking the toggle collapses the list through
// setExpanded.
void CaptureProfilePicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The list of captures starts collapsed each time the picker appears.
    if (!event->spontaneous())
        capturesToggle_->setChecked(false);
}

void CaptureProfilePicker::setExpanded(bool expanded)
{
    capturesToggle_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    capturesList_->setVisible(expanded);
}

void CaptureProfilePicker::refresh()
{
    const ScanProfile profile = options_.value().profile;
    const bool custom = profile == ScanProfile::custom;
    // Done before the loop below, which tests each segment's visibility. The group has to hold a
    // Custom button even when allowCustom_ is false, because the result of segment is used without
    // a null check.
    segment(ScanProfile::custom)->setVisible(custom && allowCustom_);
    {
        // Without a "Custom" segment a custom profile selects nothing, which
        // an exclusive group cannot show.
        const QSignalBlocker block(segments_);
        segments_->setExclusive(false);
        // With custom options and allowCustom_ false, the Custom segment matches by id but is
        // hidden, so it stays unchecked and selection returns nullopt; with allowCustom_ true it
        // is checked.
        for (QAbstractButton* b : segments_->buttons())
            b->setChecked(segments_->id(b) == int(profile) && b->isVisibleTo(this));
        segments_->setExclusive(true);
    }
    description_->setText(CaptureProfileTexts::description(profile));
    cost_->setOptions(options_.value());

    captures_->setVisible(!custom);
    // listed_ keeps the last profile whose rows were built, also while custom hides them: going
    // from Deep to Custom and back to Deep reuses the rows, while Deep to Quick rebuilds them.
    if (custom || listed_ == profile)
        return;
    listed_ = profile;
    capturesToggle_->setText(QStringLiteral("What ") + CaptureProfileTexts::title(profile) +
                             QStringLiteral(" captures"));
    // takeAt hands over the layout item but not the widget in it, so both are deleted; the row's
    // symbol and caption go with their row.
    while (QLayoutItem* item = capturesRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& text : ScanProfiles::captures(profile)) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("profileCaptureRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(new TintedSymbol(QStringLiteral("checkmark"), 12), 0, Qt::AlignVCenter);
        auto* label = new TintedCaption(text);
        label->setObjectName(QStringLiteral("profileCaptureText"));
        line->addWidget(label, 1);
        capturesRows_->addWidget(row);
    }
}

// ---- capture switches ----

CaptureCustomSections::CaptureCustomSections(ScanOptionsBinding& options, QWidget* parent)
    : QGroupBox(QStringLiteral("Customize capture"), parent), options_(options)
{
    setObjectName(QStringLiteral("customizeCapture"));
    auto* form = new QVBoxLayout(this);
    form->setSpacing(6);

    auto pickerRow = [&](const QString& label, QComboBox* box) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* text = new QLabel(label);
        text->setBuddy(box);
        row->addWidget(text);
        row->addWidget(box, 1);
        form->addLayout(row);
    };

    form->addWidget(toggle(QStringLiteral("Extract rich metadata (EXIF, tags, PDF, xattrs)"), "extractMetadata",
                           &ScanOptions::extractMetadata));
    form->addWidget(toggle(QStringLiteral("Generate thumbnails (images, video, PDF)"), "generateThumbnails",
                           &ScanOptions::generateThumbnails));

    hash_ = new QComboBox;
    hash_->setObjectName(QStringLiteral("hashMode"));
    for (const auto& [text, mode] : hashChoices())
        hash_->addItem(text, int(mode));
    // activated fires for a choice by the user, not for setCurrentIndex. The mode is read from the
    // item's data, so it does not depend on the order of hashChoices.
    connect(hash_, &QComboBox::activated, this, [this](int index) {
        const auto mode = HashMode(hash_->itemData(index).toInt());
        options_.edit([mode](ScanOptions& o) { o.hashMode = mode; });
    });
    pickerRow(QStringLiteral("Content hash"), hash_);
    form->addWidget(new TintedCaption(QStringLiteral("Hashes make duplicate detection exact but require reading file "
                                                     "contents (slow on large or network drives).")));

    snippet_ = new QComboBox;
    snippet_->setObjectName(QStringLiteral("snippetChars"));
    for (const auto& [text, chars] : snippetChoices())
        snippet_->addItem(text, qlonglong(chars));
    connect(snippet_, &QComboBox::activated, this, [this](int index) {
        const int64_t chars = snippet_->itemData(index).toLongLong();
        options_.edit([chars](ScanOptions& o) { o.snippetChars = chars; });
    });
    pickerRow(QStringLiteral("Text snippet per document"), snippet_);

    form->addWidget(toggle(QStringLiteral("Place names for photos with GPS (offline)"), "placeNames",
                           &ScanOptions::placeNames));
    form->addWidget(toggle(QStringLiteral("Read text in screenshots (OCR)"), "ocrScreenshots",
                           &ScanOptions::ocrScreenshots));
    form->addWidget(toggle(QStringLiteral("Read text in every image (OCR, slower)"), "ocrAllImages",
                           &ScanOptions::ocrAllImages));
    form->addWidget(toggle(QStringLiteral("Similar-photo fingerprints (dHash and pHash)"), "perceptualHashes",
                           &ScanOptions::perceptualHashes));
    keyframes_ = toggle(QStringLiteral("Video key frame fingerprints"), "videoKeyframes", &ScanOptions::videoKeyframes);
    form->addWidget(keyframes_);

    // Transcripts need no permission here (switching them on is the
    // permission), so there is no refusal to report: only the opt-in and
    // what it means.
    speechRows_ = new QWidget;
    speechRows_->setObjectName(QStringLiteral("speechRows"));
    auto* speech = new QVBoxLayout(speechRows_);
    speech->setContentsMargins(0, 0, 0, 0);
    speech->setSpacing(6);
    transcribe_ = toggle(QStringLiteral("Transcribe audio and video on this computer (opt-in, slow)"),
                         "transcribeAudio", &ScanOptions::transcribeAudio);
    speech->addWidget(transcribe_);
    speech->addWidget(new TintedCaption(
        QStringLiteral("Uses on-device speech recognition (English) only. Nothing is sent anywhere. Transcripts let "
                       "you find the moment someone said something, even when the drive is offline.")));
    form->addWidget(speechRows_);

    // The profile is corrected first, so the redraw follows the correction. The constructor itself
    // only redraws: a profile that does not match its switches stays until the first change.
    connect(&options_, &ScanOptionsBinding::changed, this, [this] {
        rederiveProfile();
        refresh();
    });
    refresh();
}

void CaptureCustomSections::setSpeechAvailability(SpeechAvailability availability)
{
    speechOverride() = std::move(availability);
}

QList<std::pair<QString, HashMode>> CaptureCustomSections::hashChoices()
{
    return {{QStringLiteral("Do not compute"), HashMode::none},
            {QStringLiteral("Fast partial hash (first and last MB)"), HashMode::partial},
            {QStringLiteral("Full SHA-256"), HashMode::full}};
}

QList<std::pair<QString, int64_t>> CaptureCustomSections::snippetChoices()
{
    return {{QStringLiteral("Off"), 0},
            {QStringLiteral("About 1 KB"), 1000},
            {QStringLiteral("About 4 KB (first page)"), 4000},
            {QStringLiteral("About 16 KB"), 16000}};
}

// Makes a switch tied to one bool of ScanOptions, chosen by member pointer. Ticking writes that
// field through edit; the pair saved in toggles_ lets refresh carry the value the other way. The
// caller has to place the box in a layout, which gives it a parent.
QCheckBox* CaptureCustomSections::toggle(const QString& text, const char* name, bool ScanOptions::*field)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(QLatin1String(name));
    connect(box, &QCheckBox::toggled, this,
            [this, field](bool on) { options_.edit([field, on](ScanOptions& o) { o.*field = on; }); });
    toggles_.append({box, field});
    return box;
}

void CaptureCustomSections::showEvent(QShowEvent* event)
{
    QGroupBox::showEvent(event);
    // Speech availability may have changed while the section was hidden, without a changed signal,
    // so it is asked again on each show.
    refresh();
}

void CaptureCustomSections::rederiveProfile()
{
    const ScanProfile matching = options_.value().matchingProfile();
    // The comparison ends the loop: this edit can signal changed and lead back here, where a
    // profile that now equals the match causes no further edit.
    if (matching != options_.value().profile)
        options_.edit([matching](ScanOptions& o) { o.profile = matching; });
}

void CaptureCustomSections::refresh()
{
    const ScanOptions& o = options_.value();
    for (const auto& [box, field] : toggles_) {
        // Blocked, because setChecked would otherwise send toggled and write the shown value back
        // through edit in the middle of the redraw, while o is still being read.
        const QSignalBlocker block(box);
        box->setChecked(o.*field);
    }
    {
        const QSignalBlocker block(hash_);
        hash_->setCurrentIndex(hash_->findData(int(o.hashMode)));
    }
    {
        // A size set elsewhere that is not one of the four selects nothing.
        const QSignalBlocker block(snippet_);
        // 4000 finds index 2, the first-page entry; 2000 is in none of the entries, so findData
        // gives -1 and the box goes blank.
        snippet_->setCurrentIndex(snippet_->findData(qlonglong(o.snippetChars)));
    }
    // Greyed out, it keeps whatever it holds.
    keyframes_->setEnabled(o.perceptualHashes);
    // Hiding the rows leaves transcribeAudio as it is. The test runs on each refresh, so on each
    // change of the options as well as on each show.
    speechRows_->setVisible(speechAvailable());
}

} // namespace qm

// The capture profile picker, its cost line and the per-signal switches,
// offscreen over a binding of their own: what choosing a profile writes,
// which segment shows, the estimate's wording and durations, and how the
// switches keep the profile equal to what they match.
#include "ByteCountFormat.h"
#include "CaptureProfileTexts.h"
#include "CaptureViews.h"
#include "ScanOptionsBinding.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qm {
namespace {

ScanOptions withProfile(ScanProfile p)
{
    ScanOptions o;
    o.apply(p);
    return o;
}

// ---- cost line ----

TEST(CaptureCostLineTest, DurationsAtTheEdges)
{
    // The unit is chosen from the raw seconds: below 90 whole seconds and at least 1, below 3600
    // minutes, below 36000 hours with one decimal, then whole hours. Rounding comes after that
    // choice, so 3599 s is 59.98 minutes and reads "60 min" rather than "1.0 h", and 35999 s still
    // reads "10.0 h".
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "1 s"},       {0.4, "1 s"},        {89, "89 s"},        {89.4, "89 s"},   {90, "2 min"},
        {3599, "60 min"}, {3600, "1.0 h"},     {35999, "10.0 h"},   {36000, "10 h"},  {5400, "1.5 h"},
    };
    for (const auto& c : cases) {
        ScanCostEstimate e;
        e.seconds = c.seconds;
        EXPECT_EQ(e.durationText(), c.text) << c.seconds;
    }
}

TEST(CaptureCostLineTest, WithoutAMixItSpeaksOfATypicalDriveOfAHundredThousandItems)
{
    for (ScanProfile p : {ScanProfile::quick, ScanProfile::standard, ScanProfile::deep}) {
        const ScanOptions o = withProfile(p);
        // The expected text comes from the same model instead of fixed numbers, so new cost
        // figures do not break this test. The mix, the false and the 4.0 must match what text()
        // uses when it is given no mix, or the two strings drift apart.
        const ScanCostEstimate e = ScanCostModel::estimate(o, CaptureCostLine::typicalMix(), false, 4.0);
        EXPECT_EQ(CaptureCostLine::text(o, std::nullopt),
                  "About " + e.durationText() + " and " + ByteCountFormat::file(e.bytes) +
                      " of catalog per 100,000 items.");
    }
    // A deep scan costs more than a quick one: the options reach the estimate.
    EXPECT_NE(CaptureCostLine::text(withProfile(ScanProfile::quick), std::nullopt),
              CaptureCostLine::text(withProfile(ScanProfile::deep), std::nullopt));
}

TEST(CaptureCostLineTest, WithAMixItCountsThatMixFromTheCatalogAndIgnoresBinaryUnits)
{
    ScanCostModel::Mix mix;
    // Files and folders add up to the 1,234 items in the text, 1200 + 34. The 400 images are not
    // added on top.
    mix.files = 1200;
    mix.folders = 34;
    mix.images = 400;
    const ScanOptions o = withProfile(ScanProfile::standard);
    const ScanCostEstimate e = ScanCostModel::estimate(o, mix, true, 4.0);
    const QString expected = "About " + e.durationText() + " for 1,234 items, catalog grows by about " +
                             ByteCountFormat::file(e.bytes) + ".";
    // The unit setting is static and outlives this test, so it has to be switched back. The check
    // in between is an EXPECT because a failing ASSERT would return early and leave binary units
    // on for the tests that follow. The expected text is built before the switch, so a line that
    // followed the setting would differ from it.
    ByteCountFormat::setUseBinary(true);
    CaptureCostLine line(o, mix);
    EXPECT_EQ(line.text(), expected);
    ByteCountFormat::setUseBinary(false);
    EXPECT_EQ(line.toolTip(), CaptureCostLine::toolTipText);
    line.setMix(std::nullopt);
    EXPECT_TRUE(line.text().endsWith(" of catalog per 100,000 items.")) << line.text().toStdString();
}

// ---- picker ----

class CaptureProfilePickerTest : public ::testing::Test {
protected:
    // Finds the labels by object name, hidden ones included, so the rows can be read while the
    // list is collapsed.
    QStringList captureRows(const CaptureProfilePicker& picker) const
    {
        QStringList out;
        for (QLabel* l : picker.findChildren<QLabel*>("profileCaptureText"))
            out << l->text();
        return out;
    }
};

TEST_F(CaptureProfilePickerTest, QuickAfterDeepTurnsTheProfileFieldsOffButKeepsTranscription)
{
    ScanOptions start;
    start.transcribeAudio = true;
    start.contentMaxChars = 20000;
    start.excludePatterns = {"*.tmp"};
    ScanOptionsBinding binding(start);
    CaptureProfilePicker picker(binding, std::nullopt, true);
    picker.segment(ScanProfile::deep)->click();
    EXPECT_EQ(binding.value().profile, ScanProfile::deep);
    EXPECT_TRUE(binding.value().indexContent);
    EXPECT_TRUE(binding.value().perceptualHashes);

    QSignalSpy writes(&binding, &ScanOptionsBinding::changed);
    picker.segment(ScanProfile::quick)->click();
    // Applying quick changes several fields, but they have to arrive as a single edit; one signal
    // per field would let listeners see mixtures that are neither deep nor quick.
    EXPECT_EQ(writes.count(), 1) << "one write";
    // Built from start, not from the binding, so a field that deep switched on and quick did not
    // switch off would show up as a difference.
    ScanOptions expected = start;
    expected.apply(ScanProfile::quick);
    EXPECT_EQ(binding.value(), expected);
    EXPECT_EQ(binding.value().hashMode, HashMode::none);
    EXPECT_EQ(binding.value().snippetChars, 0);
    EXPECT_FALSE(binding.value().indexContent);
    EXPECT_FALSE(binding.value().perceptualHashes);
    EXPECT_TRUE(binding.value().transcribeAudio);
    EXPECT_EQ(picker.selection(), ScanProfile::quick);
    EXPECT_EQ(picker.descriptionText(), CaptureProfileTexts::description(ScanProfile::quick));
}

TEST_F(CaptureProfilePickerTest, CustomShowsItsSegmentOnlyWhenAllowedAndChoosingItChangesNothing)
{
    ScanOptions custom = withProfile(ScanProfile::standard);
    custom.ocrAllImages = true;
    // Plain assignment does not re-derive the profile, so it is set by hand; otherwise these
    // options would still claim to be standard.
    custom.profile = ScanProfile::custom;

    ScanOptionsBinding allowed(custom);
    CaptureProfilePicker picker(allowed, std::nullopt, true);
    picker.show();
    ASSERT_TRUE(picker.segment(ScanProfile::custom)->isVisible());
    EXPECT_EQ(picker.selection(), ScanProfile::custom);
    QSignalSpy writes(&allowed, &ScanOptionsBinding::changed);
    picker.segment(ScanProfile::custom)->click();
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(allowed.value(), custom);
    EXPECT_EQ(picker.capturesGroup(), nullptr);

    ScanOptionsBinding refused(custom);
    // The last argument disallows custom. The binding still holds it, so the picker has to show a
    // state with no segment chosen: selection() is empty, while the description and the cost line
    // stay.
    CaptureProfilePicker strict(refused, std::nullopt, false);
    strict.show();
    EXPECT_FALSE(strict.segment(ScanProfile::custom)->isVisible());
    EXPECT_EQ(strict.selection(), std::nullopt) << "no segment selected";
    for (ScanProfile p : {ScanProfile::quick, ScanProfile::standard, ScanProfile::deep})
        EXPECT_FALSE(strict.segment(p)->isChecked());
    EXPECT_EQ(strict.descriptionText(), "Your own combination of the switches below.");
    EXPECT_TRUE(strict.costLine()->isVisible());
    EXPECT_EQ(strict.capturesGroup(), nullptr);

    // Choosing a profile from there selects it and brings back the list.
    strict.segment(ScanProfile::standard)->click();
    // Standard is applied as a whole, which also clears the ocrAllImages that made the options
    // custom.
    EXPECT_EQ(refused.value().profile, ScanProfile::standard);
    EXPECT_FALSE(refused.value().ocrAllImages);
    EXPECT_EQ(strict.selection(), ScanProfile::standard);
    EXPECT_NE(strict.capturesGroup(), nullptr);
}

TEST_F(CaptureProfilePickerTest, TheCapturesListFollowsTheProfileAndStartsCollapsed)
{
    ScanOptionsBinding binding(withProfile(ScanProfile::standard));
    CaptureProfilePicker picker(binding, std::nullopt, true);
    picker.show();
    // Fetched once and used again after the profile changes, so the picker has to relabel this
    // button and not replace it.
    auto* toggle = picker.findChild<QToolButton*>("profileCapturesToggle");
    EXPECT_EQ(toggle->text(), "What Standard captures");
    EXPECT_FALSE(picker.capturesExpanded());
    EXPECT_EQ(captureRows(picker), ScanProfiles::captures(ScanProfile::standard));
    EXPECT_TRUE(captureRows(picker).contains("Image labels (object detector)"));
    toggle->click();
    EXPECT_TRUE(picker.capturesExpanded());

    picker.segment(ScanProfile::deep)->click();
    EXPECT_EQ(toggle->text(), "What Deep captures");
    // A fixed number, unlike the Standard rows above, which are compared with
    // ScanProfiles::captures. Adding or removing a Deep capture means changing it here.
    EXPECT_EQ(captureRows(picker).size(), 17);
    picker.hide();
    picker.show();
    EXPECT_FALSE(picker.capturesExpanded()) << "collapsed again each time it is shown";
}

// ---- switches ----

class CaptureSwitchesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The availability check is installed through a static call, not per widget. The lambda
        // reads the speech flag at the time it is called, so a test can change the flag after the
        // sections exist.
        CaptureCustomSections::setSpeechAvailability([this] { return speech; });
    }
    // The installed lambda holds a pointer to this fixture, so it must be replaced before the
    // fixture is destroyed.
    void TearDown() override { CaptureCustomSections::setSpeechAvailability({}); }
    // ASSERT_NE cannot be used here, since it returns without a value. A missing name is reported,
    // but null still goes back to the caller, whose next use of it would crash.
    template <class W>
    static W* child(QWidget& parent, const char* name)
    {
        W* w = parent.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    bool speech = true;
};

TEST_F(CaptureSwitchesTest, EveryImageOcrMakesStandardCustomAndBackAgain)
{
    ScanOptionsBinding binding(withProfile(ScanProfile::standard));
    CaptureCustomSections sections(binding);
    // Sections and picker are joined here by the binding: a click on the switch writes there, and
    // the picker follows the changed value.
    CaptureProfilePicker picker(binding, std::nullopt, true);
    auto* ocr = child<QCheckBox>(sections, "ocrAllImages");
    EXPECT_EQ(ocr->text(), "Read text in every image (OCR, slower)");
    ocr->click();
    EXPECT_TRUE(binding.value().ocrAllImages);
    EXPECT_EQ(binding.value().profile, ScanProfile::custom);
    EXPECT_EQ(picker.selection(), ScanProfile::custom);
    EXPECT_EQ(picker.descriptionText(), "Your own combination of the switches below.");
    ocr->click();
    EXPECT_EQ(binding.value().profile, ScanProfile::standard);
    EXPECT_EQ(picker.selection(), ScanProfile::standard);
}

TEST_F(CaptureSwitchesTest, KeyFramesGreyedOutKeepTheirValue)
{
    ScanOptions o = withProfile(ScanProfile::standard);
    o.videoKeyframes = true;
    o.profile = ScanProfile::custom;
    ScanOptionsBinding binding(o);
    CaptureCustomSections sections(binding);
    auto* keyframes = child<QCheckBox>(sections, "videoKeyframes");
    EXPECT_FALSE(keyframes->isEnabled());
    EXPECT_TRUE(keyframes->isChecked());
    // Key frames depend on perceptual hashes: standard has those off, so the box starts greyed out
    // though checked. Turning the hashes on enables it without touching the stored value.
    child<QCheckBox>(sections, "perceptualHashes")->click();
    EXPECT_TRUE(keyframes->isEnabled());
    EXPECT_TRUE(keyframes->isChecked());
    EXPECT_TRUE(binding.value().videoKeyframes);
    // Both on with the rest of standard plus nothing deep: still custom.
    EXPECT_EQ(binding.value().profile, ScanProfile::custom);
}

TEST_F(CaptureSwitchesTest, SnippetSizesOutsideTheProfilesMakeCustom)
{
    ScanOptionsBinding binding(withProfile(ScanProfile::standard));
    CaptureCustomSections sections(binding);
    auto* snippet = child<QComboBox>(sections, "snippetChars");
    QStringList texts;
    for (int i = 0; i < snippet->count(); ++i)
        texts << snippet->itemText(i);
    EXPECT_EQ(texts, (QStringList{"Off", "About 1 KB", "About 4 KB (first page)", "About 16 KB"}));
    EXPECT_EQ(snippet->currentIndex(), 2);
    // The signal is emitted by hand to stand for a user's pick; setCurrentIndex does not send it.
    // Index 1 is the "About 1 KB" entry, stored as 1000.
    snippet->activated(1);
    EXPECT_EQ(binding.value().snippetChars, 1000);
    EXPECT_EQ(binding.value().profile, ScanProfile::custom);

    // A size set elsewhere selects nothing.
    binding.edit([](ScanOptions& o) { o.snippetChars = 2500; });
    EXPECT_EQ(snippet->currentIndex(), -1);
    EXPECT_EQ(binding.value().profile, ScanProfile::custom);

    auto* hash = child<QComboBox>(sections, "hashMode");
    // Index 2 stands for HashMode::full, so reordering the entries of this box breaks the check.
    hash->activated(2);
    EXPECT_EQ(binding.value().hashMode, HashMode::full);
}

TEST_F(CaptureSwitchesTest, ShowingReDerivesNothingTheFirstChangeDoes)
{
    // Stored as deep although the switches match standard.
    ScanOptions o = withProfile(ScanProfile::standard);
    o.profile = ScanProfile::deep;
    ScanOptionsBinding binding(o);
    // Installed before the sections are built, so a write made during construction would be
    // counted as well as one made by show().
    QSignalSpy writes(&binding, &ScanOptionsBinding::changed);
    CaptureCustomSections sections(binding);
    sections.show();
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(binding.value().profile, ScanProfile::deep);

    // A field outside the twelve changes what is stored, and the watch then
    // corrects the profile.
    child<QCheckBox>(sections, "transcribeAudio")->click();
    EXPECT_TRUE(binding.value().transcribeAudio);
    EXPECT_EQ(binding.value().profile, ScanProfile::standard);
}

TEST_F(CaptureSwitchesTest, TranscriptionRowsOnlyWithTheSpeechModelAndTheyNeverChangeTheProfile)
{
    ScanOptions o = withProfile(ScanProfile::quick);
    o.transcribeAudio = true;
    speech = false;
    ScanOptionsBinding binding(o);
    CaptureCustomSections sections(binding);
    sections.show();
    EXPECT_FALSE(child<QWidget>(sections, "speechRows")->isVisible());
    EXPECT_TRUE(binding.value().transcribeAudio) << "kept though no row shows it";

    speech = true;
    // Availability is asked again when the sections are shown, so hiding and showing them is what
    // brings the rows up after the flag changes.
    sections.hide();
    sections.show();
    auto* transcribe = child<QCheckBox>(sections, "transcribeAudio");
    ASSERT_TRUE(transcribe->isVisible());
    EXPECT_EQ(transcribe->text(), "Transcribe audio and video on this computer (opt-in, slow)");
    EXPECT_TRUE(transcribe->isChecked());
    // Off and on again. The profile is still quick afterwards because transcription is not among
    // the fields it is matched on.
    transcribe->click();
    transcribe->click();
    EXPECT_TRUE(binding.value().transcribeAudio);
    EXPECT_EQ(binding.value().profile, ScanProfile::quick);

    QStringList rows;
    for (QCheckBox* box : sections.findChildren<QCheckBox*>())
        rows << box->text();
    EXPECT_EQ(rows.first(), "Extract rich metadata (EXIF, tags, PDF, xattrs)");
}

} // namespace
} // namespace qm

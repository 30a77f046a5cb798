// The content index section offscreen over a binding of its own: how the
// extension editor's text reads, the size stepper in whole megabytes, the
// text-size picker, and the refill that normalises the list when shown.
#include "ContentIndexSection.h"
#include "ScanOptionsBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(ContentIndexSectionTest, ExtensionTextReadsAsTheListScansUse)
{
    // Commas, spaces and newlines separate; entries are lowercased, lose their leading and
    // trailing dots, and are dropped if nothing is left. "PDF, .Docx\nrtf" thus splits into PDF,
    // an empty piece, .Docx and rtf, and gives three entries. Inner dots and duplicates stay, as
    // tar.gz and txt txt show.
    const struct {
        const char* text;
        QStringList list;
    } cases[] = {
        {"PDF, .Docx\nrtf", {"pdf", "docx", "rtf"}},
        {"txt txt", {"txt", "txt"}},
        {"...", {}},
        {". .. ...", {}},
        {" ,\n, ", {}},
        {"", {}},
        {"..PDF.", {"pdf"}},
        {"tar.gz", {"tar.gz"}},
        {"a\tb", {"a\tb"}},           // a tab does not separate
        {"md\r\nrst", {"md\r", "rst"}}, // nor does a carriage return
        {"Swift,,,GO", {"swift", "go"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentIndexSection::readExtensions(c.text), c.list) << c.text;
}

class ContentIndexSectionViewTest : public ::testing::Test {
protected:
    // findChild also returns hidden widgets, so a row that is switched off can be fetched and
    // asked about its visibility.
    template <class W>
    static W* child(QWidget& parent, const char* name)
    {
        W* w = parent.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

TEST_F(ContentIndexSectionViewTest, TheSizeStepperShowsWholeMegabytesAndStoresThem)
{
    ScanOptions o;
    o.indexContent = true;
    // A megabyte is 1,000,000 bytes here and the label rounds down, so 2.5 MB reads as 2. The step
    // starts from that shown number: up stores 3,000,000, not 3,500,000.
    o.contentMaxFileBytes = 2'500'000;
    ScanOptionsBinding binding(o);
    ContentIndexSection section(binding);
    auto* label = child<QLabel>(section, "contentSizeLabel");
    EXPECT_EQ(label->text(), "Skip files larger than 2 MB");
    child<QToolButton>(section, "contentSizeUp")->click();
    EXPECT_EQ(binding.value().contentMaxFileBytes, 3'000'000);
    EXPECT_EQ(label->text(), "Skip files larger than 3 MB");

    // One byte below a megabyte shows as 0, which lies under the smallest size the stepper stores,
    // so down is disabled and up leads to 1,000,000.
    binding.edit([](ScanOptions& v) { v.contentMaxFileBytes = 999'999; });
    EXPECT_EQ(label->text(), "Skip files larger than 0 MB");
    EXPECT_FALSE(child<QToolButton>(section, "contentSizeDown")->isEnabled());
    child<QToolButton>(section, "contentSizeUp")->click();
    EXPECT_EQ(binding.value().contentMaxFileBytes, 1'000'000) << "the least is one megabyte";
    binding.edit([](ScanOptions& v) { v.contentMaxFileBytes = 500'000'000; });
    EXPECT_FALSE(child<QToolButton>(section, "contentSizeUp")->isEnabled());
}

TEST_F(ContentIndexSectionViewTest, AnUnlistedTextSizeSelectsNothingUntilOneIsPicked)
{
    ScanOptions o;
    o.indexContent = true;
    // Not one of the offered sizes. The picker then shows no entry and leaves the stored value as
    // it is, rather than moving it to the nearest one.
    o.contentMaxChars = 50'000;
    ScanOptionsBinding binding(o);
    ContentIndexSection section(binding);
    auto* chars = child<QComboBox>(section, "contentMaxChars");
    EXPECT_EQ(chars->currentIndex(), -1);
    EXPECT_EQ(binding.value().contentMaxChars, 50'000);
    chars->activated(2);
    EXPECT_EQ(binding.value().contentMaxChars, 500'000);
    EXPECT_EQ(chars->currentText(), "500,000 characters");
}

TEST_F(ContentIndexSectionViewTest, ShowingNormalisesTheStoredListAndIndexingOffHidesTheRows)
{
    ScanOptions o;
    o.contentExtensions = {"PDF", ".md", "a b"};
    ScanOptionsBinding binding(o);
    ContentIndexSection section(binding);
    // Installed after the section is built, so the single write counted below is the one made by
    // show().
    QSignalSpy writes(&binding, &ScanOptionsBinding::changed);
    section.show();
    // The stored entries are joined with spaces for the editor and read back from that text, so "a
    // b" becomes two entries. The editor keeps its capitals and dots; just the stored list is
    // normalised.
    EXPECT_EQ(binding.value().contentExtensions, (QStringList{"pdf", "md", "a", "b"}));
    EXPECT_EQ(section.extensionText(), "PDF .md a b");
    EXPECT_EQ(writes.count(), 1);

    // Off: only the two toggles and their captions.
    EXPECT_FALSE(child<QWidget>(section, "contentIndexRows")->isVisible());
    EXPECT_TRUE(child<QCheckBox>(section, "classifyImages")->isVisible());
    EXPECT_EQ(child<QCheckBox>(section, "classifyImages")->text(),
              "Label photos on this computer (dog, car, bicycle ...)");
    child<QCheckBox>(section, "indexContent")->click();
    EXPECT_TRUE(binding.value().indexContent);
    EXPECT_TRUE(child<QWidget>(section, "contentIndexRows")->isVisible());

    // A list already normalised is not written again when shown.
    section.hide();
    writes.clear();
    section.show();
    EXPECT_EQ(writes.count(), 0);

    // Changing the text writes the list at once, with no separate step to confirm it.
    child<QPlainTextEdit>(section, "contentExtensions")->setPlainText("txt");
    EXPECT_EQ(binding.value().contentExtensions, QStringList{"txt"});
    child<QPushButton>(section, "contentRestoreDefaults")->click();
    EXPECT_EQ(binding.value().contentExtensions, ScanOptions::defaultContentExtensions());
    EXPECT_EQ(section.extensionText(), ScanOptions::defaultContentExtensions().join(' '));
}

} // namespace
} // namespace qm

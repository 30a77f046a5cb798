// The Metadata pane offscreen over an application core on a catalog folder
// of the test's own: the merge-save of its capture fields into what is
// stored, the display switch, the cache measured when shown and the clear
// with its confirmation.
#include "AppCoreFixture.h"

#include "CaptureViews.h"
#include "CatalogStore.h"
#include "DisplayPrefs.h"
#include "FutureWait.h"
#include "MetadataSettings.h"
#include "ScanOptionsBinding.h"
#include "ThumbnailStore.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

namespace qm::test {
namespace {

// Checks where the Metadata pane keeps each of its settings and how it handles the thumbnail
// cache. Capture fields are merged into one stored ScanOptions record that other panes write too,
// while showing thumbnails is a display preference kept apart from it. The cache size is counted
// by a worker and announced by the measured signal, so a test that reads the size waits for that
// signal first. An empty result from stored() means that nothing has saved the record yet.
class MetadataSettingsTest : public AppCoreFixture {
protected:
    std::optional<QByteArray> stored() const { return defaults.jsonData(ScanOptions::defaultsKey); }
    QCheckBox* box(MetadataSettings& pane, const char* name) { return pane.findChild<QCheckBox*>(name); }
    QString thumbFolder() { return app().store().thumbnails().directory(); }
    void shownAndMeasured(MetadataSettings& pane)
    {
        // Created before show(), since the signal may already be sent while show() runs.
        QSignalSpy measured(&pane, &MetadataSettings::measured);
        pane.show();
        // A worker that is done before the answer is chained delivers it at once.
        ASSERT_TRUE(measured.count() > 0 || measured.wait(10000));
    }
};

TEST_F(MetadataSettingsTest, AThumbnailToggleKeepsTheStoredTraversalFields)
{
    ScanOptions traversal;
    traversal.includeHidden = true;
    traversal.excludePatterns = {"*.bak"};
    traversal.archiveEntryLimit = 500;
    ScanOptions::saveDefaults(traversal, defaults);
    MetadataSettings pane(app());

    // Meanwhile another pane stores other traversal fields.
    ScanOptions other = ScanOptions::loadDefaults(defaults);
    // Stored after the pane was built. The pane's next save must therefore read the record again
    // and not write back the traversal fields it saw at the start.
    other.lowPriority = true;
    other.excludeNodeModules = true;
    ScanOptions::saveDefaults(other, defaults);

    auto* generate = box(pane, "generateThumbnailsWhileScanning");
    ASSERT_EQ(generate->text(), "Generate thumbnails while scanning (images, video, PDF)");
    generate->click();
    // Expects the other pane's record with just the thumbnail field and the resulting profile
    // changed.
    ScanOptions expected = other;
    expected.generateThumbnails = false;
    expected.profile = ScanProfile::custom; // standard without thumbnails matches no profile
    EXPECT_EQ(ScanOptions::loadDefaults(defaults), expected);
    // The switch among the capture switches shows the same field.
    EXPECT_FALSE(box(pane, "generateThumbnails")->isChecked());
    box(pane, "generateThumbnails")->click();
    EXPECT_TRUE(generate->isChecked());
    // Turning the field back on gives the earlier record in full, profile included, so the profile
    // is worked out from the fields in both directions.
    EXPECT_EQ(ScanOptions::loadDefaults(defaults), other);
}

TEST_F(MetadataSettingsTest, WithNothingStoredTheFirstChangeStoresAFullRecord)
{
    MetadataSettings pane(app());
    pane.show();
    EXPECT_FALSE(stored()) << "showing saves nothing";
    box(pane, "ocrAllImages")->click();
    ASSERT_TRUE(stored());
    const QJsonObject object = QJsonDocument::fromJson(*stored()).object();
    // One click writes all 23 keys, not just the changed one, so the stored record is complete by
    // itself.
    EXPECT_EQ(object.size(), 23);
    ScanOptions expected;
    expected.ocrAllImages = true;
    expected.profile = ScanProfile::custom;
    EXPECT_EQ(ScanOptions::fromJson(*stored()), expected);
}

TEST_F(MetadataSettingsTest, ShowingSavesNothingAndACaptureFieldStoredElsewhereIsOverwritten)
{
    ScanOptions o;
    o.apply(ScanProfile::deep);
    ScanOptions::saveDefaults(o, defaults);
    // The raw bytes are kept so that even a rewrite with equal values in another form would be
    // noticed.
    const QByteArray before = *stored();
    MetadataSettings pane(app());
    shownAndMeasured(pane);
    pane.hide();
    pane.show();
    EXPECT_EQ(stored(), before);

    // A capture field changed by someone else after the pane was made comes
    // back as the pane's own at its next save.
    ScanOptions changed = o;
    changed.placeNames = false;
    ScanOptions::saveDefaults(changed, defaults);
    box(pane, "transcribeAudio")->click();
    const ScanOptions now = ScanOptions::loadDefaults(defaults);
    // The pane was built with placeNames on, so its save brings that back over the false stored in
    // between.
    EXPECT_TRUE(now.placeNames);
    EXPECT_TRUE(now.transcribeAudio);
    // Unlike ocrAllImages in the test above, switching on transcribeAudio does not turn the
    // profile into custom.
    EXPECT_EQ(now.profile, ScanProfile::deep);
}

TEST_F(MetadataSettingsTest, ShowThumbnailsIsADisplayPreferenceOnly)
{
    MetadataSettings pane(app());
    auto* show = box(pane, "showThumbnails");
    EXPECT_TRUE(show->isChecked());
    show->click();
    EXPECT_FALSE(app().display().showThumbnails());
    EXPECT_EQ(defaults.boolean("display.showThumbnails"), false);
    EXPECT_FALSE(stored());
    // Changed from outside the pane: the open checkbox has to follow without being rebuilt.
    app().display().setShowThumbnails(true);
    EXPECT_TRUE(show->isChecked());
}

TEST_F(MetadataSettingsTest, ClearThumbnailsEmptiesTheFolderAndRaisesTheRevisionCancelChangesNothing)
{
    QDir().mkpath(thumbFolder());
    writeFile(thumbFolder() + "/1.jpg", qsizetype(3000));
    writeFile(thumbFolder() + "/2.jpg", qsizetype(2000));
    MetadataSettings pane(app());
    shownAndMeasured(pane);
    // 3000 + 2000 bytes. The text counts 1000 bytes to the KB, which gives 5 KB.
    EXPECT_EQ(pane.thumbBytes(), 5000);
    EXPECT_EQ(pane.thumbBytesText(), "5 KB");
    const qint64 revision = app().catalogRevision();

    // The box is open when click() returns, without a nested event loop, so the test can fetch it
    // and press its buttons.
    auto confirm = [&] {
        pane.findChild<QPushButton*>("clearThumbnailCache")->click();
        QMessageBox* box = pane.confirmation();
        EXPECT_NE(box, nullptr);
        if (box) {
            EXPECT_EQ(box->text(), "Clear all stored thumbnails?");
            EXPECT_EQ(box->informativeText(),
                      "Thumbnails are only regenerated when items change or are rescanned from scratch.");
        }
        return box;
    };
    QMessageBox* box = confirm();
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Cancel)->click();
    // Lets queued work run before checking that cancelling left both files, the revision and the
    // size alone.
    QCoreApplication::processEvents();
    EXPECT_EQ(QDir(thumbFolder()).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(app().catalogRevision(), revision);
    EXPECT_EQ(pane.thumbBytesText(), "5 KB");

    // Asks again for a new box; the pointer from the cancelled round is not used further.
    box = confirm();
    ASSERT_NE(box, nullptr);
    box->findChild<QPushButton*>("clearThumbnails")->click();
    QCoreApplication::processEvents();
    // Clearing removes the files but keeps the folder itself.
    EXPECT_TRUE(QDir(thumbFolder()).exists());
    EXPECT_TRUE(QDir(thumbFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Goes up by exactly one for the whole clear, not once for each of the two files.
    EXPECT_EQ(app().catalogRevision(), revision + 1);
    EXPECT_EQ(pane.thumbBytes(), 0);
    EXPECT_EQ(pane.thumbBytesText(), "Zero KB");
    EXPECT_EQ(pane.confirmation(), nullptr);
    EXPECT_FALSE(stored());
}

TEST_F(MetadataSettingsTest, AMeasurementOvertakenByAClearIsDropped)
{
    QDir().mkpath(thumbFolder());
    writeFile(thumbFolder() + "/1.jpg", qsizetype(4000));
    MetadataSettings pane(app());
    QSignalSpy measured(&pane, &MetadataSettings::measured);
    pane.show();
    // Called directly, without the confirmation, right after show() has started the count, so the
    // clear can overtake it.
    pane.clearThumbnails();
    QCoreApplication::processEvents();
    // Whatever the worker counted before the clear never shows.
    EXPECT_FALSE(turnUntil([&] { return pane.thumbBytes() != 0; }, 300));
    EXPECT_EQ(pane.thumbBytesText(), "Zero KB");
}

} // namespace
} // namespace qm::test

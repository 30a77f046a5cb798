/*
 * Asks what to do with a volume that is not yet catalogued and carries out the answer. The
 * constructor fills the dialog from the detected volume, and setKind keeps the header symbol and
 * the case number row in step with the chosen type. Adding registers the device and then either
 * queues a scan or raises the scan options for a pending folder; the other answers only drop or
 * ignore the offer. closing_ lets just one of the three answers run, and each of them clears the
 * pending folder held by AppState.
 */
#include "NewDriveSheet.h"

#include "AppState.h"
#include "BlankTrim.h"
#include "ByteCountFormat.h"
#include "Device.h"
#include "FileAccessLinks.h"
#include "ScanCoordinator.h"
#include "SheetStyle.h"
#include "SymbolIcons.h"
#include "VolumeAccess.h"
#include "VolumeRecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

namespace NewDriveTexts {

QString title(bool folderPending)
{
    return folderPending ? QStringLiteral("Add this volume to the catalog?")
                         : QStringLiteral("New drive found - add to catalog?");
}

QString subtitle(const DetectedVolume& v)
{
    QString s = v.name + QStringLiteral(" - ") + ByteCountFormat::format(v.capacity) + QStringLiteral(" - ") + v.fsType;
    // The model is shown only along with a vendor; with an empty vendor the line ends at the file
    // system.
    if (!v.vendor.isEmpty())
        s += QStringLiteral(" - ") + v.vendor + QLatin1Char(' ') + v.model;
    return s;
}

} // namespace NewDriveTexts

// kind_ is read from volume_, not from the moved parameter, which relies on volume_ being declared
// before kind_ in the class.
NewDriveSheet::NewDriveSheet(AppState& app, DetectedVolume volume, QDialog& dialog)
    : QWidget(&dialog), app_(app), volume_(std::move(volume)), dialog_(dialog), kind_(volume_.kind)
{
    using namespace SheetStyle;
    setObjectName(QStringLiteral("newDriveSheet"));
    dialog.setWindowTitle(QStringLiteral("Add to Catalog"));
    auto* outer = new QVBoxLayout(&dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(this);
    setFixedWidth(470);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    symbol_ = symbol(DeviceKinds::symbolName(kind_), 34, palette(), Tint::Accent);
    symbol_->setObjectName(QStringLiteral("kindSymbol"));
    head->addWidget(symbol_);
    auto* titles = new QVBoxLayout;
    // The pending folder is looked at once, here; a later change does not alter the title.
    title_ = text(NewDriveTexts::title(app_.pendingFolderSubpath().has_value()), title3(font()), palette());
    title_->setObjectName(QStringLiteral("newDriveTitle"));
    titles->addWidget(title_);
    QLabel* sub = text(NewDriveTexts::subtitle(volume_), callout(font()), palette(), Tint::Secondary);
    sub->setObjectName(QStringLiteral("newDriveSubtitle"));
    titles->addWidget(sub);
    head->addLayout(titles, 1);
    column->addLayout(head);

    // The next three blocks are optional and add a line only when the volume carries that detail.
    if (volume_.accessIssue) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(symbol(QStringLiteral("lock.shield"), 16, palette(), Tint::Orange), 0, Qt::AlignTop);
        QLabel* issue = text(FileAccessLinks::issueText(*volume_.accessIssue), callout(font()), palette(), Tint::Orange);
        issue->setObjectName(QStringLiteral("accessIssue"));
        row->addWidget(issue, 1);
        column->addLayout(row);
    }
    if (volume_.discID) {
        QLabel* disc = text(QStringLiteral("Audio CD detected (disc ID ") + *volume_.discID + QStringLiteral(")."),
                            callout(font()), palette(), Tint::Secondary);
        disc->setObjectName(QStringLiteral("discLine"));
        column->addWidget(disc);
    }
    if (!volume_.serverShare.isEmpty()) {
        QLabel* share = text(QStringLiteral("Network share: ") + volume_.serverShare, callout(font()), palette(),
                             Tint::Secondary);
        share->setObjectName(QStringLiteral("shareLine"));
        column->addWidget(share);
    }

    form_ = new QFormLayout;
    form_->setLabelAlignment(Qt::AlignRight);
    // Starts with the volume's name, which also stays visible as the placeholder if the user
    // clears the field.
    label_ = new QLineEdit(volume_.name);
    label_->setObjectName(QStringLiteral("label"));
    label_->setPlaceholderText(volume_.name);
    form_->addRow(QStringLiteral("Label"), label_);
    type_ = new QComboBox;
    type_->setObjectName(QStringLiteral("type"));
    // Each entry carries its kind as an int, so the selection is read back from the data and does
    // not depend on the order or wording of the entries.
    for (DeviceKind k : DeviceKinds::allCases())
        type_->addItem(DeviceKinds::displayName(k), int(k));
    // Done before the signal is connected below, so filling the box does not call setKind while
    // the form is still incomplete.
    type_->setCurrentIndex(type_->findData(int(kind_)));
    form_->addRow(QStringLiteral("Type"), type_);
    location_ = new QLineEdit;
    location_->setObjectName(QStringLiteral("location"));
    location_->setPlaceholderText(QStringLiteral("e.g. Shelf B, box 3"));
    form_->addRow(QStringLiteral("Physical location"), location_);
    caseNumber_ = new QLineEdit;
    caseNumber_->setObjectName(QStringLiteral("caseNumber"));
    caseNumber_->setPlaceholderText(QStringLiteral("number on the disc case"));
    form_->addRow(QStringLiteral("Case number"), caseNumber_);
    scanNow_ = new QCheckBox(QStringLiteral("Scan now"));
    scanNow_->setObjectName(QStringLiteral("scanNow"));
    scanNow_->setChecked(true);
    form_->addRow(QString(), scanNow_);
    column->addLayout(form_);

    auto* buttons = new QHBoxLayout;
    auto* ignoreButton = new QPushButton(QStringLiteral("Ignore This Drive"));
    ignoreButton->setObjectName(QStringLiteral("ignore"));
    // Without this the button could take over Return when focused; only "Add to Catalog" is meant
    // to answer it.
    ignoreButton->setAutoDefault(false);
    auto* notNowButton = new QPushButton(QStringLiteral("Not Now"));
    notNowButton->setObjectName(QStringLiteral("notNow"));
    notNowButton->setAutoDefault(false);
    auto* addButton = new QPushButton(QStringLiteral("Add to Catalog"));
    addButton->setObjectName(QStringLiteral("add"));
    addButton->setDefault(true);
    buttons->addWidget(ignoreButton);
    buttons->addStretch(1);
    buttons->addWidget(notNowButton);
    buttons->addWidget(addButton);
    column->addLayout(buttons);

    connect(type_, &QComboBox::currentIndexChanged, this,
            [this] { setKind(DeviceKind(type_->currentData().toInt())); });
    connect(ignoreButton, &QPushButton::clicked, this, &NewDriveSheet::ignore);
    // Rejecting the dialog leads to notNow through the rejected signal, the same path Escape
    // takes.
    connect(notNowButton, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(addButton, &QPushButton::clicked, this, &NewDriveSheet::add);
    connect(&dialog, &QDialog::rejected, this, &NewDriveSheet::notNow);
    // Called by hand because no signal fired for the initial type. It hides the case number row
    // for anything but a disc, and needs the symbol, the form and the row to exist.
    setKind(kind_);
    label_->setFocus();
}

void NewDriveSheet::changeEvent(QEvent* event)
{
    // Labels and symbols took their colours from the palette at construction, so they are coloured
    // again when it changes.
    if (event->type() == QEvent::PaletteChange)
        SheetStyle::retint(this);
    QWidget::changeEvent(event);
}

QString NewDriveSheet::headerSymbol() const
{
    return DeviceKinds::symbolName(kind_);
}

bool NewDriveSheet::caseNumberShown() const
{
    // Asks the form itself, so the answer reflects what setKind last did to the row.
    return form_->isRowVisible(caseNumber_);
}

void NewDriveSheet::setKind(DeviceKind kind)
{
    // Must come first, since headerSymbol reads kind_. The symbol name is then stored on the label
    // before painting, because paint is given only the label and the palette.
    kind_ = kind;
    symbol_->setProperty(SheetStyle::symbolProperty, headerSymbol());
    SheetStyle::paint(symbol_, palette());
    form_->setRowVisible(caseNumber_, DeviceKinds::isOptical(kind));
}

void NewDriveSheet::add()
{
    if (closing_)
        return;
    // Set before anything else, so a second click or a rejection during the calls below cannot add
    // the device twice or undo the work.
    closing_ = true;
    AppState& app = app_;
    const DetectedVolume volume = volume_;
    const bool scanNow = scanNow_->isChecked();
    // Blanks are trimmed from the label only; location and case number go in as typed.
    auto [device, record] = app.addDevice(volume, trimBlanks(label_->text()), kind_, location_->text(),
                                          caseNumber_->text(), QString());
    // Read before it is cleared on the next line, as it decides which kind of scan follows.
    const std::optional<QString> folder = app.pendingFolderSubpath();
    app.setPendingFolderSubpath(std::nullopt);
    app.setNewVolumePrompt(std::nullopt);
    // A pending folder leads on even with "Scan now" unticked, because the user had already chosen
    // something to scan.
    if (scanNow || folder) {
        // The mount recorded for the new volume record is preferred; the path seen at detection
        // serves when there is none.
        const QString mount = app.volumeMounts().value(record->id(), volume.mountPath);
        if (folder) {
            // Nothing is scanned yet in this branch: the request only asks for the options,
            // limited to the chosen folder.
            ScanRequest request;
            request.deviceID = device->id();
            request.volumeID = record->id();
            request.subpath = *folder;
            request.mountPath = mount;
            app.setScanOptionsRequest(request);
        } else {
            // The scan runs on the path returned here, which may differ from the mount.
            const QString prepared = VolumeAccess::shared().prepare(record->id(), mount, device->label(), true);
            std::function<void()> cleanup;
            // Only a differing path has access to give back. When prepare returns the mount
            // itself, cleanup stays empty and stopAccessing is not called.
            if (prepared != mount)
                cleanup = [prepared] {
                    // Posts the release to the application object's thread, so it runs there
                    // whichever thread calls cleanup. prepared is captured by value, as this
                    // function has returned by then.
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(), [prepared] { VolumeAccess::shared().stopAccessing(prepared); },
                        Qt::QueuedConnection);
                };
            app.scans().enqueue(*device, *record, prepared, QString(), app.effectiveOptions(*device), false,
                                std::move(cleanup));
        }
    }
    app.setSidebarSelection(SidebarItem::device(device->id()));
    dialog_.accept();
}

void NewDriveSheet::notNow()
{
    // Also ends the loop with the dialog: the reject below emits rejected again, which comes back
    // here and stops.
    if (closing_)
        return;
    closing_ = true;
    // Clears both the offer and its folder, so neither carries over to a later volume.
    app_.setNewVolumePrompt(std::nullopt);
    app_.setPendingFolderSubpath(std::nullopt);
    dialog_.reject();
}

void NewDriveSheet::ignore()
{
    if (closing_)
        return;
    closing_ = true;
    // A folder chosen on this volume must not follow the next offered one.
    app_.setPendingFolderSubpath(std::nullopt);
    app_.ignoreVolume(volume_);
    // Accepting rather than rejecting keeps this answer from passing through notNow.
    dialog_.accept();
}

} // namespace qm

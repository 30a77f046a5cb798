/*
 * Builds the sheet that explains a refused eject and carries out the user's answer. The text
 * functions turn the report into strings, leaving out a line by returning nothing, and the
 * constructor lays them out inside the given dialog. Every way out passes through closing_, so one
 * sheet acts once: cancel only clears the report held by AppState, while retry clears it, closes
 * the dialog and then ejects whatever ejectRetryTarget picks. A forced retry comes after a
 * separate confirmation box.
 */
#include "EjectBusySheet.h"

#include "AppState.h"
#include "Device.h"
#include "DriveMonitor.h"
#include "SheetStyle.h"
#include "SymbolIcons.h"

#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qm {

namespace EjectSheetTexts {

QString heading(const EjectBusyReport& report)
{
    return QStringLiteral("\"") + report.volumeName + QStringLiteral("\" is in use");
}

QStringList ownLines(const EjectBusyReport& report)
{
    QStringList lines;
    for (const OpenFileHolder& h : report.quillmarsh()) {
        QStringList names;
        // Only the last path component is kept, so two files of the same name in different folders
        // read alike here.
        for (const QString& f : h.files)
            names << QFileInfo(f).fileName();
        lines << names.join(QStringLiteral(", "));
    }
    return lines;
}

QString holderTitle(const OpenFileHolder& holder)
{
    return holder.command + QStringLiteral(" (PID ") + QString::number(holder.pid) + QStringLiteral(")");
}

std::optional<QString> moreLine(const OpenFileHolder& holder)
{
    // files may list fewer entries than fileCount counts: 12 open with 5 listed gives "and 7
    // more", while equal numbers give no line.
    if (holder.fileCount <= holder.files.size())
        return std::nullopt;
    return QStringLiteral("and ") + QString::number(holder.fileCount - holder.files.size()) + QStringLiteral(" more");
}

std::optional<QString> fallback(const EjectBusyReport& report)
{
    // Tests all holders, our own included, so a report that names only this program gets no
    // fallback text either.
    if (!report.holders.isEmpty())
        return std::nullopt;
    return QStringLiteral("No app of yours was found using it. A system service (a desktop file indexer, a backup "
                          "or sync tool) may still be reading it. Wait a minute and try again.");
}

std::optional<QString> systemLine(const EjectBusyReport& report)
{
    // An absent refusal text and an empty one are treated alike, so the prefix never stands alone.
    if (!report.dissenter || report.dissenter->isEmpty())
        return std::nullopt;
    return QStringLiteral("The system says: ") + *report.dissenter;
}

} // namespace EjectSheetTexts

EjectRetryTarget ejectRetryTarget(const std::optional<QUuid>& ejectDeviceID, bool deviceRegistered,
                                  const QList<DetectedVolume>& mounted, const QString& reportMountPath)
{
    EjectRetryTarget target;
    // Both conditions are needed: an ID whose device has left the registry falls through to the
    // search by mount path. A device found here wins even when a mounted volume matches too.
    if (ejectDeviceID && deviceRegistered) {
        target.kind = EjectRetryTarget::Kind::device;
        target.deviceID = *ejectDeviceID;
        return target;
    }
    // The first volume with exactly this mount path is taken; the comparison is plain string
    // equality.
    for (const DetectedVolume& v : mounted)
        if (v.mountPath == reportMountPath) {
            target.kind = EjectRetryTarget::Kind::volume;
            target.volume = v;
            return target;
        }
    // Still Kind::nothing from the default, which retry answers with an alert.
    return target;
}

EjectBusySheet::EjectBusySheet(AppState& app, EjectBusyReport report, QDialog& dialog)
    : QWidget(&dialog), app_(app), report_(std::move(report)), dialog_(dialog)
{
    using namespace SheetStyle;
    setObjectName(QStringLiteral("ejectBusySheet"));
    // The parameter was moved into report_ by the initialiser list, so from here on the text must
    // come from the member.
    dialog.setWindowTitle(EjectSheetTexts::heading(report_));
    auto* outer = new QVBoxLayout(&dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(this);
    // The dialog's layout has no margins, so this width also sets the dialog's content width. The
    // 440 pixels used below for shortened paths depend on it.
    setFixedWidth(520);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(symbol(QStringLiteral("exclamationmark.triangle.fill"), 22, palette(), Tint::Orange));
    QLabel* title = text(EjectSheetTexts::heading(report_), title3(font()), palette(), Tint::Orange);
    title->setObjectName(QStringLiteral("ejectHeading"));
    head->addWidget(title, 1);
    column->addLayout(head);

    const QList<OpenFileHolder> own = report_.quillmarsh();
    // One label per holder of our own, each listing that holder's file names.
    if (!own.isEmpty()) {
        auto* section = new QWidget;
        section->setObjectName(QStringLiteral("ownSection"));
        auto* s = new QVBoxLayout(section);
        s->setContentsMargins(0, 0, 0, 0);
        s->setSpacing(4);
        s->addWidget(text(QStringLiteral("Quillmarsh still has files open on this drive"), headline(font()), palette()));
        for (const QString& line : EjectSheetTexts::ownLines(report_)) {
            QLabel* l = text(line, callout(font()), palette(), Tint::Secondary);
            l->setObjectName(QStringLiteral("ownFiles"));
            s->addWidget(l);
        }
        s->addWidget(text(QStringLiteral("Quillmarsh closes its files before ejecting, so this should not happen. "
                                         "Please send the file names above."),
                          caption(font()), palette(), Tint::Secondary));
        column->addWidget(section);
    }

    const QList<OpenFileHolder> others = report_.others();
    if (!others.isEmpty()) {
        QLabel* using_ = text(QStringLiteral("These apps are using it"), headline(font()), palette());
        using_->setObjectName(QStringLiteral("othersTitle"));
        column->addWidget(using_);
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(6, 6, 6, 6);
        rows->setSpacing(8);
        for (const OpenFileHolder& h : others) {
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("holderRow"));
            auto* r = new QVBoxLayout(row);
            r->setContentsMargins(0, 0, 0, 0);
            r->setSpacing(2);
            QLabel* name = text(EjectSheetTexts::holderTitle(h), scaledFont(font(), 1.0, QFont::Medium), palette());
            name->setObjectName(QStringLiteral("holderTitle"));
            r->addWidget(name);
            for (const QString& f : h.files) {
                // Created empty because the shortening below measures with this label's own
                // caption font, which has to be set first.
                QLabel* path = text(QString(), caption(font()), palette(), Tint::Secondary);
                path->setObjectName(QStringLiteral("holderFile"));
                path->setWordWrap(false);
                // The tooltip keeps the full path, since the visible text may lose its middle.
                path->setToolTip(f);
                // Shortened in the middle to the list's width.
                path->setText(path->fontMetrics().elidedText(f, Qt::ElideMiddle, 440));
                r->addWidget(path);
            }
            if (const auto more = EjectSheetTexts::moreLine(h)) {
                QLabel* l = text(*more, caption(font()), palette(), Tint::Secondary);
                l->setObjectName(QStringLiteral("holderMore"));
                r->addWidget(l);
            }
            rows->addWidget(row);
        }
        // Takes up the spare height when the rows need less than the 110 pixel minimum, so they
        // stay at the top instead of spreading out.
        rows->addStretch(1);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("holderList"));
        scroll->setWidgetResizable(true);
        scroll->setWidget(list);
        scroll->setMinimumHeight(110);
        scroll->setMaximumHeight(200);
        // The area follows its content within limits: a hint of 40 gives 110, 150 gives 154, and
        // 500 gives 200 with the rest reached by scrolling.
        scroll->setFixedHeight(std::clamp(list->sizeHint().height() + 4, 110, 200));
        column->addWidget(scroll);
        column->addWidget(text(QStringLiteral("Quit these apps or close their windows, then try again."),
                               callout(font()), palette()));
    } else if (const auto fallback = EjectSheetTexts::fallback(report_)) {
        // Reached only when no other process holds files and the report has no holders at all.
        QLabel* l = text(*fallback, callout(font()), palette());
        l->setObjectName(QStringLiteral("ejectFallback"));
        column->addWidget(l);
    }

    if (const auto line = EjectSheetTexts::systemLine(report_)) {
        QLabel* l = text(*line, caption(font()), palette(), Tint::Secondary);
        l->setObjectName(QStringLiteral("systemLine"));
        // Lets the user select and copy the system's wording.
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(l);
    }

    auto* buttons = new QHBoxLayout;
    auto* force = new QPushButton(QStringLiteral("Force Eject..."));
    force->setObjectName(QStringLiteral("forceEject"));
    // Buttons in a dialog are auto-default by themselves and would take over Return when focused.
    // Turning that off here and on Cancel leaves Return with "Try Again", so it does not start a
    // forced eject.
    force->setAutoDefault(false);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"));
    cancelButton->setObjectName(QStringLiteral("cancel"));
    cancelButton->setAutoDefault(false);
    auto* again = new QPushButton(QStringLiteral("Try Again"));
    again->setObjectName(QStringLiteral("tryAgain"));
    again->setDefault(true);
    buttons->addWidget(force);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(again);
    column->addLayout(buttons);

    connect(force, &QPushButton::clicked, this, &EjectBusySheet::confirmForce);
    // Goes through the dialog rather than calling cancel directly, because cancel does not close
    // the dialog itself.
    connect(cancelButton, &QPushButton::clicked, &dialog, &QDialog::reject);
    // The clicked signal carries a checked flag, which a direct connection would pass on as force;
    // the lambda fixes it to false.
    connect(again, &QPushButton::clicked, this, [this] { retry(false); });
    // Escape, the close button and "Cancel" all end here.
    connect(&dialog, &QDialog::rejected, this, &EjectBusySheet::cancel);
}

void EjectBusySheet::changeEvent(QEvent* event)
{
    // The labels and symbols were coloured from the palette at construction, so a theme change has
    // to colour them again.
    if (event->type() == QEvent::PaletteChange)
        SheetStyle::retint(this);
    QWidget::changeEvent(event);
}

void EjectBusySheet::cancel()
{
    // Does nothing once retry has begun, so a late rejection cannot clear a report that a new
    // attempt has just set.
    if (closing_)
        return;
    closing_ = true;
    app_.setEjectReport(std::nullopt);
}

void EjectBusySheet::confirmForce()
{
    auto* box = new QMessageBox(QMessageBox::Warning,
                                QStringLiteral("Force eject \"") + report_.volumeName + QStringLiteral("\"?"),
                                QStringLiteral("Force eject \"") + report_.volumeName + QStringLiteral("\"?"),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("forceConfirmation"));
    box->setInformativeText(QStringLiteral("Apps that have files open on the drive can lose unsaved data or report "
                                           "errors. Only do this when you are sure nothing important is being written."));
    QPushButton* forceButton = box->addButton(QStringLiteral("Force Eject"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The button is compared by pointer, so Cancel leaves the sheet open and unchanged.
    connect(box, &QMessageBox::buttonClicked, this, [this, forceButton](QAbstractButton* b) {
        if (b == forceButton)
            QMetaObject::invokeMethod(this, [this] { retry(true); }, Qt::QueuedConnection);
    });
    // Returns at once; the answer arrives through the signal above, and the box deletes itself on
    // closing.
    box->open();
}

void EjectBusySheet::retry(bool force)
{
    if (closing_)
        return;
    closing_ = true;
    // Taken before the report is cleared. Together with the copies below, this means nothing after
    // accept() reads a member of the sheet, which may be on its way out by then.
    const std::optional<QUuid> deviceID = app_.ejectDeviceID();
    AppState& app = app_;
    const EjectBusyReport report = report_;
    // The sheet goes first: a new busy answer opens a sheet of its own.
    app.setEjectReport(std::nullopt);
    dialog_.accept();
    // Looked up again now, since the device may have left the registry while the sheet was open.
    Device* device = deviceID ? app.device(*deviceID) : nullptr;
    const EjectRetryTarget target =
        ejectRetryTarget(deviceID, device != nullptr, app.monitor().volumes(), report.mountPath);
    switch (target.kind) {
    case EjectRetryTarget::Kind::device:
        // Not null here: this kind is chosen only when the lookup above found a device.
        app.eject(*device, force);
        break;
    case EjectRetryTarget::Kind::volume:
        app.eject(target.volume, force);
        break;
    case EjectRetryTarget::Kind::nothing:
        app.setAlert(AlertInfo(QStringLiteral("\"") + report.volumeName + QStringLiteral("\" is no longer connected"),
                               QStringLiteral("Nothing to eject.")));
        break;
    }
}

} // namespace qm

/*
 * Builds the General pane and keeps its controls in step with the stored preferences and the
 * desktop. A user's change is written straight away, to the defaults or, for the login toggle, to
 * the autostart entry, and the controls are then set again from what is really stored. Those
 * read-backs run with the controls' signals blocked, so showing a value can't count as another
 * change. The tray toggles go through GeneralTrayRules, because setting one key can force the
 * other. Catalog actions report in one shared caption and ask for a restart.
 */
#include "GeneralSettings.h"

#include "AppState.h"
#include "CatalogLocation.h"
#include "Defaults.h"
#include "Desktop.h"
#include "LoginItem.h"
#include "PaneFormKit.h"
#include "RegistryStore.h"
#include "SQLiteError.h"
#include "SettingsFormKit.h"
#include "TintedCaption.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <filesystem>

namespace qm {

namespace GeneralTrayRules {

// Keep running counts as showing the tray even if the show key says otherwise: stored show=false
// with keep=true still gives true. With neither key stored the answer is true.
bool showsTray(const Defaults& defaults)
{
    return defaults.boolean(showKey, true) || keepsRunning(defaults);
}

bool keepsRunning(const Defaults& defaults)
{
    return defaults.boolean(keepKey, false);
}

// Turning the tray off must clear the keep key as well, since showsTray would otherwise go on
// answering true. Turning it on leaves the keep key as it is.
void setShowTray(Defaults& defaults, bool on)
{
    defaults.set(showKey, on);
    if (!on)
        defaults.set(keepKey, false);
}

// Only switching on touches the show key. After on and then off again the tray stays shown,
// because the show key keeps the true it was given.
void setKeepRunning(Defaults& defaults, bool on)
{
    defaults.set(keepKey, on);
    if (on)
        defaults.set(showKey, true);
}

} // namespace GeneralTrayRules

namespace {

// What the user reads after "Could not ...: ".
QString describe(const std::exception& e)
{
    // The most specific types are tried first: a SQLiteError has a description of its own, while
    // the plain what() at the end serves every other exception.
    if (const auto* sql = dynamic_cast<const SQLiteError*>(&e))
        return sql->description();
    if (const auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
        QString text = QString::fromStdString(fs->what());
        // The standard library puts this prefix before its message, so "filesystem error: cannot
        // copy" is shown as "cannot copy". Text without the prefix passes unchanged.
        const QString prefix = QStringLiteral("filesystem error: ");
        if (text.startsWith(prefix))
            text = text.mid(prefix.size());
        return text;
    }
    return QString::fromStdString(e.what());
}

} // namespace

// Hands out a reference to a single static function, so assigning to the result replaces the check
// for the whole process. Callers need two pairs of parentheses: one to fetch the function, one to
// run it.
std::function<bool()>& GeneralSettings::trayAvailable()
{
    static std::function<bool()> available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    return available;
}

GeneralSettings::GeneralSettings(AppState& app, QWidget* parent) : QScrollArea(parent), app_(app)
{
    setObjectName(QStringLiteral("GeneralSettings"));
    using namespace SettingsForm;
    QVBoxLayout* form = column(*this);

    // Startup and the system tray.
    QVBoxLayout* startup = rows(section(form, QStringLiteral("Startup and system tray")));
    login_ = toggle(QStringLiteral("Open Quillmarsh at login"));
    // Set before toggled is connected, so showing the present state doesn't write or remove the
    // autostart entry.
    login_->setChecked(LoginItem::isEnabled());
    startup->addWidget(login_);
    loginError_ = caption(QString(), Tint::Red);
    loginError_->hide();
    startup->addWidget(loginError_);
    tray_ = toggle(QStringLiteral("Show Quillmarsh in the system tray"));
    startup->addWidget(tray_);
    keepRunning_ = toggle(QStringLiteral("Keep running in the system tray when the window is closed"));
    startup->addWidget(keepRunning_);
    noTray_ = caption(QStringLiteral("No system tray is available on this desktop."));
    startup->addWidget(noTray_);
    // Needs both keepRunning_ and noTray_ to exist, so it can't move further up.
    refreshTrayPresence();
    // The tray icon announces a tray that comes or goes while we are open.
    connect(&app_, &AppState::trayPreferencesChanged, this, &GeneralSettings::refreshTrayPresence);
    startup->addWidget(caption(QStringLiteral("Scheduled scans and automatic backups only run while Quillmarsh is "
                                              "running. Combine \"Open at login\" with \"Keep running\" for "
                                              "unattended catalogs.")));
    connect(login_, &QCheckBox::toggled, this, &GeneralSettings::setLogin);
    // The keys are written first, then both toggles are read back, as switching the tray off may
    // also have cleared keep running. The signal goes out last, when listeners can already read
    // the new keys.
    connect(tray_, &QCheckBox::toggled, this, [this](bool on) {
        GeneralTrayRules::setShowTray(app_.defaults(), on);
        refreshTray();
        emit app_.trayPreferencesChanged();
    });
    connect(keepRunning_, &QCheckBox::toggled, this, [this](bool on) {
        GeneralTrayRules::setKeepRunning(app_.defaults(), on);
        refreshTray();
        emit app_.trayPreferencesChanged();
    });
    refreshTray();

    // The dashboard's thresholds; the same words for every value, 1 included.
    QVBoxLayout* warnings = rows(section(form, QStringLiteral("Dashboard warnings")));
    stale_ = new SettingsStepper(1, 60, 1, [](int64_t v) {
        return QStringLiteral("Warn when a device was not seen for %1 months").arg(v);
    });
    // The stored value goes in before stepped is connected, so filling in the control can't write
    // to the defaults.
    stale_->setValue(app_.defaults().integer(QString::fromLatin1(staleMonthsKey), staleMonthsDefault));
    notScanned_ = new SettingsStepper(7, 1000, 7, [](int64_t v) {
        return QStringLiteral("Warn when a device was not scanned for %1 days").arg(v);
    });
    notScanned_->setValue(app_.defaults().integer(QString::fromLatin1(notScannedDaysKey), notScannedDaysDefault));
    warnings->addWidget(stale_);
    warnings->addWidget(notScanned_);
    connect(stale_, &SettingsStepper::stepped, this,
            [this](qint64 v) { app_.defaults().set(QString::fromLatin1(staleMonthsKey), v); });
    connect(notScanned_, &SettingsStepper::stepped, this,
            [this](qint64 v) { app_.defaults().set(QString::fromLatin1(notScannedDaysKey), v); });

    // The catalog folder.
    QVBoxLayout* catalog = rows(section(form, QStringLiteral("Catalog")));
    auto* folder = new PaneElidedLabel(1);
    folder->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // folder_ is declared as a plain QLabel, but folderText and refreshFolder cast it back to
    // PaneElidedLabel without a check. Whatever is stored here must stay of that type.
    folder_ = folder;
    catalog->addWidget(titled(QStringLiteral("Folder"), folder_, true));
    QPushButton* reveal = button(QStringLiteral("Show in File Manager"));
    QPushButton* move = button(QStringLiteral("Move Catalog..."));
    QPushButton* useDefault = button(QStringLiteral("Use Default Location"));
    catalog->addWidget(sideBySide({reveal, move, useDefault}));
    message_ = caption(QString());
    message_->hide();
    catalog->addWidget(message_);
    // The folder is looked up at the click, not when the pane is made, so it follows a location
    // changed in the meantime.
    connect(reveal, &QPushButton::clicked, this,
            [this] { app_.desktop().reveal({CatalogLocation::directory(app_.defaults())}); });
    connect(move, &QPushButton::clicked, this, &GeneralSettings::moveCatalog);
    connect(useDefault, &QPushButton::clicked, this, &GeneralSettings::useDefaultLocation);
    refreshFolder();

    // This build.
    QVBoxLayout* about = rows(section(form, QStringLiteral("About this build")));
    auto* flavor = new QLabel(QStringLiteral("Linux (unsandboxed)"));
    flavor->setTextInteractionFlags(Qt::TextSelectableByMouse);
    about->addWidget(titled(QStringLiteral("Flavor"), flavor));
    QPushButton* welcome = button(QStringLiteral("Show Welcome Screen Again"));
    about->addWidget(sideBySide({welcome}));
    connect(welcome, &QPushButton::clicked, this, [this] { app_.setShowOnboarding(true); });
}

// Asks isHidden rather than isVisible: a caption that was shown counts even while the pane itself
// is not on screen.
QString GeneralSettings::loginError() const
{
    return loginError_->isHidden() ? QString() : loginError_->text();
}

QString GeneralSettings::message() const
{
    return message_->isHidden() ? QString() : message_->text();
}

QString GeneralSettings::folderText() const
{
    return static_cast<PaneElidedLabel*>(folder_)->fullText();
}

// Runs for each click on the login toggle. The blocker before the read-back matters: if switching
// on fails, setChecked(false) would otherwise call this again with false, and that removal,
// succeeding with no entry there, would hide the error just shown.
void GeneralSettings::setLogin(bool enabled)
{
    try {
        LoginItem::set(enabled);
        loginError_->hide();
        loginError_->clear();
    } catch (const LoginItem::Error& e) {
        loginError_->setText(QStringLiteral("Could not change the login item: ") + e.description());
        loginError_->show();
    }
    // What the desktop will do, read back: the toggle snaps back after a failure.
    const QSignalBlocker quiet(login_);
    login_->setChecked(LoginItem::isEnabled());
}

void GeneralSettings::moveCatalog()
{
    FileChooser chooser;
    chooser.title = QStringLiteral("Move Catalog");
    chooser.prompt = QStringLiteral("Move Here");
    chooser.folders = true;
    chooser.files = false;
    const std::optional<QStringList> chosen = app_.desktop().choose(chooser);
    // A cancelled chooser, an empty list and an empty path all end here, before anything is saved
    // or copied.
    if (!chosen || chosen->isEmpty() || chosen->front().isEmpty())
        return;
    const QString target = chosen->front();
    // The registry's pending edits go with the copy; a failed save does not
    // stop the move.
    app_.container().save();
    try {
        CatalogLocation::move(target, app_.store(), app_.defaults());
        showMessage(QStringLiteral("The catalog was copied to ") + target
                    + QStringLiteral(". Quit and reopen Quillmarsh to use it. The old copy was left in place."));
    } catch (const std::exception& e) {
        showMessage(QStringLiteral("Could not move the catalog: ") + describe(e));
    }
    // Runs after success and failure alike, so the row shows the folder the defaults name now.
    refreshFolder();
}

// Only forgets the stored location; no catalog files are copied or deleted here.
void GeneralSettings::useDefaultLocation()
{
    app_.defaults().remove(CatalogLocation::key);
    showMessage(QStringLiteral("Quit and reopen Quillmarsh to use the default location."));
    refreshFolder();
}

// Sets both toggles from the rules. Without the blockers, a stored show=false with keep=true would
// tick the tray toggle, and its handler would write show=true merely because the pane was opened.
void GeneralSettings::refreshTray()
{
    const QSignalBlocker quietTray(tray_);
    const QSignalBlocker quietKeep(keepRunning_);
    tray_->setChecked(GeneralTrayRules::showsTray(app_.defaults()));
    keepRunning_->setChecked(GeneralTrayRules::keepsRunning(app_.defaults()));
}

// Only enables or disables the toggle. Its tick and the stored key stay, so the user's choice is
// back in force on screen once a tray returns.
void GeneralSettings::refreshTrayPresence()
{
    const bool there = trayAvailable()();
    keepRunning_->setEnabled(there);
    noTray_->setVisible(!there);
}

void GeneralSettings::refreshFolder()
{
    static_cast<PaneElidedLabel*>(folder_)->setFullText(CatalogLocation::directory(app_.defaults()));
}

// Replaces the previous outcome. Nothing hides the caption again, so message() keeps returning the
// latest text for as long as the pane lives.
void GeneralSettings::showMessage(const QString& text)
{
    message_->setText(text);
    message_->show();
}

} // namespace qm

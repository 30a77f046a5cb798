#include "NotificationSettings.h"

#include "AppState.h"
#include "Defaults.h"
#include "NotificationService.h"
#include "SettingsFormKit.h"
#include "SettingsLinks.h"
#include "TintedCaption.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

const QList<NotificationSettings::Toggle>& NotificationSettings::toggles()
{
    static const QList<Toggle> list{
        {"notifyOnScanComplete", "When a scan finishes (while Quillmarsh is in the background)", true},
        {"notifyWantedOnConnect", "When a device with wanted items connects", true},
        {"notifyEveryConnect", "Whenever any cataloged device connects", false},
    };
    return list;
}

NotificationSettings::NotificationSettings(AppState& app, QWidget* parent) : QScrollArea(parent), app_(app)
{
    setObjectName(QStringLiteral("NotificationSettings"));
    using namespace SettingsForm;
    QVBoxLayout* form = column(*this);

    QVBoxLayout* kinds = rows(section(form));
    for (const Toggle& t : toggles()) {
        QCheckBox* box = SettingsForm::toggle(QString::fromUtf8(t.title));
        const QString key = QString::fromLatin1(t.key);
        box->setObjectName(key);
        box->setChecked(app_.defaults().boolean(key, t.fallback));
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) { app_.defaults().set(key, on); });
        kinds->addWidget(box);
        boxes_.append(box);
    }
    kinds->addWidget(caption(QStringLiteral("\"Notify me when connected\" requests always notify, and show the "
                                            "item in the file manager when one was selected.")));

    QVBoxLayout* system = rows(section(form));
    QPushButton* allow = button(QStringLiteral("Allow Notifications..."));
    QPushButton* open = button(QStringLiteral("Open Notification Settings"));
    system->addWidget(sideBySide({allow, open}));
    connect(allow, &QPushButton::clicked, this, [this] { app_.notifier().requestAuthorization(); });
    connect(open, &QPushButton::clicked, this, [] { SettingsLinks::openNotificationSettings(); });
}

QCheckBox* NotificationSettings::toggle(const QString& key) const
{
    for (QCheckBox* box : boxes_)
        if (box->objectName() == key)
            return box;
    return nullptr;
}

} // namespace qm

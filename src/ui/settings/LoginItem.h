#pragma once
// Opening Quillmarsh when the user logs in: an XDG autostart entry
// "quillmarsh.desktop" in the user's autostart folder ($XDG_CONFIG_HOME/
// autostart, else ~/.config/autostart) that starts this executable. The
// entry is written under a temporary name and renamed into place, so a
// session that starts meanwhile never reads half an entry. There is no
// approval step on Linux: the entry is either there or not.
#include <QString>

#include <stdexcept>

namespace qm::LoginItem {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& description)
        : std::runtime_error(description.toStdString()), description_(description) {}
    const QString& description() const { return description_; }

private:
    QString description_;
};

QString autostartFolder();
QString entryPath();

// The entry is there and not switched off ("Hidden=true", the desktop's
// own way of turning an autostart entry off).
bool isEnabled();

// The text of the entry that starts `executable`.
QByteArray entryText(const QString& executable);

// Writes the entry (for the running executable) or removes it; raises
// Error with the system's description when that fails.
void set(bool enabled);

} // namespace qm::LoginItem

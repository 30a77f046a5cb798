#pragma once
// What the application asks of the desktop it runs on: opening a file or
// link with its usual program, showing a file in the file manager, the
// clipboard, file choosers, confirmations and whether the application is in
// front. Tests and the headless run replace it; only the chooser and the
// confirmation wait for the user.
#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace qm {

struct FileChooser {
    QString title;
    QString prompt;  // the button that confirms
    QString message;
    QString startFolder;
    // Both set: one item that may be a folder or a file, which the
    // platform's own dialogs cannot offer, so the window's chooser is then a
    // non-native one.
    bool folders = false;
    bool files = true;
    bool multiple = false;
    QStringList nameFilters; // e.g. "*.json"; every file when empty
    bool save = false;
    QString suggestedName; // save only
};

// One line of text asked for in a dialog.
struct TextQuestion {
    QString title; // the dialog's title
    QString label; // what is asked for
    QString text;  // the text it starts with
};

// A modal question with its buttons, the first being the default.
struct Confirmation {
    QString message;
    QString informativeText;
    QStringList buttons;
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // False when nothing could open it.
    virtual bool open(const QUrl& url) = 0;
    // Selects the files in the file manager; without one that answers,
    // opens the folder that holds the first.
    virtual void reveal(const QStringList& paths) = 0;
    virtual void copyText(const QString& text) = 0;
    // The chosen paths; nothing when the user cancelled.
    virtual std::optional<QStringList> choose(const FileChooser& chooser) = 0;
    // The index of the button chosen; nothing when dismissed, or when no one
    // can be asked.
    virtual std::optional<int> confirm(const Confirmation&) { return std::nullopt; }
    // The text entered; nothing when cancelled, or when no one can be asked.
    virtual std::optional<QString> askText(const TextQuestion&) { return std::nullopt; }
    virtual bool isApplicationActive() const = 0;

    // Runs a tool found in the usual tool folders with a fixed argument list
    // and a time-out; its standard output when it exited with 0 in time,
    // nothing otherwise (also when there is no such tool).
    virtual std::optional<QByteArray> runTool(const QString&, const QStringList&, double /*timeoutSeconds*/)
    {
        return std::nullopt;
    }
    // The folders that hold the desktop's application entries (.desktop
    // files), the user's own first.
    virtual QStringList applicationFolders() const { return {}; }
    // Starts a program with its arguments, without a shell and without
    // waiting for it; false when it could not be started.
    virtual bool launch(const QString&, const QStringList&) { return false; }

    // Told when something asked of the desktop failed out of the caller's
    // sight: no program opens the file, no file manager shows it. The
    // application core makes it an alert.
    std::function<void(const QString& title, const QString& message)> failed;
};

// The real desktop. File choosers answer "cancelled" until the window
// exists; a headless run is never the active application. Revealing asks
// the file manager over the message bus (the session bus unless another is
// given) without waiting for it; when it does not answer, the folder that
// holds the first file is opened instead.
class SystemDesktop : public Desktop {
public:
    explicit SystemDesktop(bool headless, std::optional<QDBusConnection> bus = std::nullopt);
    bool open(const QUrl& url) override;
    void reveal(const QStringList& paths) override;
    void copyText(const QString& text) override;
    std::optional<QStringList> choose(const FileChooser& chooser) override;
    bool isApplicationActive() const override;
    std::optional<QByteArray> runTool(const QString& name, const QStringList& arguments,
                                      double timeoutSeconds) override;
    QStringList applicationFolders() const override;
    bool launch(const QString& program, const QStringList& arguments) override;

private:
    // Opens the URL when the desktop has a program for it; says so (with
    // this title) when it has none.
    void openOrSay(const QUrl& url, const QString& title);
    void say(const QString& title, const QString& message);

    bool headless_;
    QDBusConnection bus_;
    QObject calls_; // parent of the file-manager calls in flight; main thread only
};

} // namespace qm

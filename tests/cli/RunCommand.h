#pragma once
// Runs the quillmarsh program as a user would, with a private home folder so
// its settings and catalog never touch the real ones.
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

namespace qm::test {

struct CommandResult {
    int code = -1;
    QString out;
    QString err;
};

// The test's environment with `home` as the home folder and `extra` laid over it.
inline QProcessEnvironment homeEnvironment(const QString& home, const QProcessEnvironment& extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.remove("QT_LOGGING_RULES");
    return env;
}

// No application to find on a session bus, and a pinned locale and zone:
// every command runs in its own process.
inline QProcessEnvironment alone()
{
    QProcessEnvironment env;
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qm-no-bus");
    env.insert("LC_ALL", "en_US.UTF-8");
    env.insert("TZ", "UTC");
    return env;
}

// Starts the program and returns at once; the caller waits. `extra` is laid
// over the environment; `folder` is the working folder when given.
inline std::unique_ptr<QProcess> startQuillmarsh(const QString& home, const QStringList& args,
                                                 const QProcessEnvironment& extra = {}, const QString& folder = {})
{
    auto p = std::make_unique<QProcess>();
    if (!folder.isEmpty())
        p->setWorkingDirectory(folder);
    p->setProcessEnvironment(homeEnvironment(home, extra));
    p->start(QStringLiteral(QM_APP_BINARY), args);
    EXPECT_TRUE(p->waitForStarted(10000));
    return p;
}


// Reads standard output until it holds `text` (true) or `ms` have passed;
// what was read is appended to `seen`.
inline bool waitForOutput(QProcess& p, QString& seen, const QString& text, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!seen.contains(text)) {
        if (deadline.hasExpired() || p.state() == QProcess::NotRunning)
            return seen.contains(text);
        p.waitForReadyRead(100);
        seen += QString::fromUtf8(p.readAllStandardOutput());
    }
    return true;
}

inline CommandResult finish(QProcess& p, QString seen = {})
{
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), seen + QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

inline CommandResult runQuillmarsh(const QString& home, const QStringList& args,
                                   const QProcessEnvironment& extra = {})
{
    return finish(*startQuillmarsh(home, args, extra));
}

// Exit code of a program that could not become the user it was to run as.
inline constexpr int kCouldNotDropPrivileges = 120;

// Runs the program to its end as the user `uid` (with the group of the same
// number) when the test runs as root, who may read and write anything; as
// the test's own user otherwise. Root's session bus and runtime folder are
// not that user's, so neither is handed on.
inline CommandResult runQuillmarshAs(uid_t uid, const QString& home, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = homeEnvironment(home);
    env.remove("XDG_RUNTIME_DIR");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    p.setProcessEnvironment(env);
    if (::geteuid() == 0)
        p.setChildProcessModifier([uid] {
            if (::setgid(uid) != 0 || ::setuid(uid) != 0)
                ::_exit(kCouldNotDropPrivileges);
        });
    p.start(QStringLiteral(QM_APP_BINARY), args);
    EXPECT_TRUE(p.waitForStarted(10000));
    return finish(p);
}

} // namespace qm::test

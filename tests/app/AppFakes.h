#pragma once
// Stand-ins for what the application core asks of its surroundings: a
// scheduler whose time moves only when the test says so, a desktop that
// records what it was asked (and answers tool runs and application folders
// as the test sets), a drive monitor with a fixed list of volumes, and a
// private message bus.
#include "Desktop.h"
#include "DriveMonitor.h"
#include "MountEventSource.h"
#include "PrivateBus.h"
#include "Scheduler.h"

#include <QDBusConnection>
#include <QProcess>

#include <map>
#include <memory>

#include <gtest/gtest.h>

namespace qm::test {

class ManualScheduler final : public Scheduler {
public:
    QDateTime now() const override { return start_.addMSecs(elapsedMs_); }
    TaskID runAfter(int64_t delayMs, QObject* context, std::function<void()> task) override
    {
        const TaskID id = next_++;
        tasks_[id] = {elapsedMs_ + std::max<int64_t>(delayMs, 0), QPointer<QObject>(context), context != nullptr,
                      std::move(task)};
        return id;
    }
    void cancel(TaskID id) override { tasks_.erase(id); }

    // Moves time on, running every task that falls due on the way, in time order.
    void advance(int64_t ms)
    {
        const int64_t until = elapsedMs_ + ms;
        for (;;) {
            auto next = tasks_.end();
            for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
                if (it->second.due <= until && (next == tasks_.end() || it->second.due < next->second.due))
                    next = it;
            if (next == tasks_.end())
                break;
            Task task = std::move(next->second);
            tasks_.erase(next);
            elapsedMs_ = task.due;
            ++ran_;
            if (!task.hasContext || task.context)
                task.run();
        }
        elapsedMs_ = until;
    }
    size_t pending() const { return tasks_.size(); }
    int ran() const { return ran_; }

private:
    struct Task {
        int64_t due = 0;
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> run;
    };
    QDateTime start_ = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    int64_t elapsedMs_ = 0;
    TaskID next_ = 1;
    std::map<TaskID, Task> tasks_;
    int ran_ = 0;
};

class FakeDesktop final : public Desktop {
public:
    bool open(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    void reveal(const QStringList& paths) override { revealed << paths; }
    void copyText(const QString& text) override { copied << text; }
    std::optional<QStringList> choose(const FileChooser& chooser) override
    {
        choosers << chooser;
        return chosen;
    }
    std::optional<int> confirm(const Confirmation& question) override
    {
        confirmations << question;
        return answer;
    }
    std::optional<QString> askText(const TextQuestion& question) override
    {
        textQuestions << question;
        return textAnswer;
    }
    bool isApplicationActive() const override { return active; }
    std::optional<QByteArray> runTool(const QString& name, const QStringList& arguments, double timeout) override
    {
        tools << (name + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
        EXPECT_GT(timeout, 0);
        return toolOutput;
    }
    QStringList applicationFolders() const override { return appFolders; }
    bool launch(const QString& program, const QStringList& arguments) override
    {
        launched << (QStringList{program} + arguments);
        return true;
    }

    bool active = false;
    std::optional<QStringList> chosen;  // what every chooser answers; nothing: cancelled
    std::optional<int> answer;          // what every confirmation answers
    std::optional<QString> textAnswer;  // what every text question answers; nothing: cancelled
    QList<TextQuestion> textQuestions;
    std::optional<QByteArray> toolOutput; // what every tool prints
    QStringList appFolders;
    QList<FileChooser> choosers;
    QList<Confirmation> confirmations;
    QList<QUrl> opened;
    QStringList revealed;
    QStringList copied;
    QStringList tools; // "name arg arg" per tool run
    QList<QStringList> launched;
};

class QuietMountEvents final : public MountEventSource {
public:
    void start() override {}
};

inline std::unique_ptr<DriveMonitor> fixedMonitor(QList<DetectedVolume> volumes = {})
{
    return std::make_unique<DriveMonitor>(std::make_unique<QuietMountEvents>(),
                                          [volumes](double, const QSet<QString>&) { return volumes; });
}


} // namespace qm::test

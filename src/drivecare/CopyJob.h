#pragma once
// Copies catalogued files or folders off a mounted device into a folder the
// user chose, one item after another, and shows how far it got: the item
// being copied, how many of how many are done, and a line per failure. The
// wanted list makes one and starts it with the items of a connected drive;
// it resolves each item to a readable source first and picks the folder.
//
// Nothing at the destination is ever replaced or written outside it:
// - a name that is empty, ".", "..", or holds "/" or NUL is refused;
// - an existing name leads to a numbered one ("report 2.pdf"), and the
//   target is then created exclusively, so a name taken meanwhile is a
//   failure, never an overwrite;
// - symbolic links are copied as links, never followed;
// - after a failed copy the partial target this job made is removed, never
//   anything that was there before.
// The source is only read. There is no cancel: a run handles every item.
//
// Main thread only; each copy runs on a worker of the global thread pool.
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>

namespace qm {

class CopyJob : public QObject {
    Q_OBJECT
    Q_PROPERTY(int total READ total NOTIFY totalChanged)
    Q_PROPERTY(int done READ done NOTIFY doneChanged)
    Q_PROPERTY(QString current READ current NOTIFY currentChanged)
    Q_PROPERTY(QStringList errors READ errors NOTIFY errorsChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(bool finished READ finished WRITE setFinished NOTIFY finishedChanged)
public:
    struct Item {
        QString source; // the file or folder to copy
        QString name;   // the name to give the copy
        bool operator==(const Item&) const = default;
    };

    explicit CopyJob(QObject* parent = nullptr);
    // Runs still waiting, and the one under way, end at once; a copy
    // already handed to a worker still completes on its own.
    ~CopyJob() override;

    int total() const { return total_; }
    int done() const { return done_; }
    const QString& current() const { return current_; }
    const QStringList& errors() const { return errors_; }
    bool isRunning() const { return isRunning_; }
    bool finished() const { return finished_; }
    // The wanted list clears it when the user dismisses the result.
    void setFinished(bool finished);

    // Copies the items into the existing folder `destination` in order; the
    // future ends after the last one. A run started while another is under
    // way waits for it, then starts afresh.
    QFuture<void> run(const QList<Item>& items, const QString& destination);

    // The first location, starting with the one given, where nothing exists
    // yet: "B.E", then "B 2.E", "B 3.E" ... (no dot without an extension).
    static QString uniqueTarget(const QString& location);
    // One plain file name: not empty, ".", or "..", and without "/" or NUL.
    static bool isUsableName(const QString& name);
    // Copies `source` to `target`, which it creates itself; the error line
    // ("<source's last component>: <system's error text>") or empty on
    // success. Blocks; runs on a worker.
    static QString copyItem(const QString& source, const QString& target);

signals:
    void totalChanged();
    void doneChanged();
    void currentChanged();
    void errorsChanged();
    void isRunningChanged();
    void finishedChanged();

private:
    struct Run {
        QList<Item> items;
        QString destination;
        std::shared_ptr<QPromise<void>> promise;
    };
    void startNext();
    void copyNext();
    void endRun();
    void setTotal(int v);
    void setDone(int v);
    void setCurrent(const QString& v);
    void appendError(const QString& line);
    void setIsRunning(bool v);

    // main thread only, like everything here
    std::deque<Run> waiting_;
    std::unique_ptr<Run> active_;
    qsizetype next_ = 0;

    int total_ = 0;
    int done_ = 0;
    QString current_;
    QStringList errors_;
    bool isRunning_ = false;
    bool finished_ = false;
};

} // namespace qm

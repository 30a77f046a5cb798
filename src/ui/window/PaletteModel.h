#pragma once
// The command palette's entries: ten fixed destinations and actions, then
// the first twelve devices in label order, narrowed by the typed text (the
// search entry always stays, so whatever is typed can be searched for). The
// list model shows the first fourteen. Running an entry changes AppState
// and then calls the close action given.
//
// The devices are read from the registry at every rebuild, so a device
// added or renamed meanwhile shows at the next keystroke. Main thread only.
#include "AppStateTypes.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace qm {

class AppState;

struct PaletteItem {
    enum class Kind { nav, action, search };
    QString id;
    QString title;
    std::optional<QString> subtitle;
    QString symbol;
    Kind kind = Kind::nav;
    SidebarItem target;           // nav
    std::function<void()> action; // action
};

class PaletteModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int deviceLimit = 12;
    static constexpr int rowLimit = 14;
    enum Role { SubtitleRole = Qt::UserRole + 1, IdRole };

    PaletteModel(AppState& app, std::function<void()> onClose, QObject* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    // The text without surrounding white space and line breaks.
    QString query() const;

    // Every entry that passes the filter, computed afresh.
    QList<PaletteItem> commands() const;
    // Runs the entry and closes the palette; nothing at all without one.
    void run(const std::optional<PaletteItem>& item);
    // What Return does: the first entry.
    void runFirst();
    void runRow(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    AppState& app_;
    std::function<void()> onClose_;
    QString text_;
    QList<PaletteItem> shown_; // the first rowLimit of commands()
};

} // namespace qm

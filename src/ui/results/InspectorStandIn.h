#pragma once
// Until the window's shared small views land: the status dot and the empty
// state, as little as the inspector needs of them. Replaced by the shared
// StatusDot and EmptyStateView when the branches meet.
#include <QString>
#include <QWidget>

namespace qm {

class StatusDotStandIn : public QWidget {
public:
    explicit StatusDotStandIn(bool online, QWidget* parent = nullptr);
    bool isOnline() const { return online_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool online_;
};

class EmptyStateStandIn : public QWidget {
public:
    EmptyStateStandIn(const QString& symbol, const QString& title, const QString& message, QWidget* parent = nullptr);
};

} // namespace qm

#pragma once
// The dashboard: the headline cards, the catalog storage card, the volumes
// that are mounted but not catalogued, the devices online now, the devices
// that need attention, the single copies and what one drive's loss would
// cost. The device lists follow the registry, the drive monitor and the
// scan queue live; the catalog-wide figures are loaded when the screen is
// made and again after every catalog revision (see DashboardModel.h).
#include "DashboardModel.h"

#include <QWidget>

#include <functional>
#include <memory>

class QGroupBox;
class QVBoxLayout;

namespace qm {

class AppState;

class DashboardView : public QWidget {
    Q_OBJECT
public:
    explicit DashboardView(AppState& app, QWidget* parent = nullptr);
    DashboardView(AppState& app, std::shared_ptr<DashboardSource> source, QWidget* parent = nullptr);

    DashboardLoader& loader() const { return *loader_; }
    // The clock and calendar the lists are judged by (the scheduler's clock
    // and the local calendar unless a test sets others).
    void setClock(std::function<QDateTime()> now, MonthsBack calendar);
    // Draws the changes made since the last drawing now rather than at the
    // next turn of the event loop.
    void rebuildNow();

protected:
    void changeEvent(QEvent* event) override;

private:
    QList<DashboardDevice> devices() const;
    DashboardLists lists() const;
    int staleMonths() const;
    int notScannedDays() const;
    void scheduleRebuild();
    void watchScans();

    void buildCards(const QList<DashboardDevice>& devices, const DashboardLists& lists);
    void buildUnknown();
    void buildOnline(const DashboardLists& lists);
    void buildAttention(const DashboardLists& lists);
    void buildRisk(const QList<DashboardDevice>& devices);

    AppState& app_;
    std::unique_ptr<DashboardLoader> loader_;
    std::function<QDateTime()> now_;
    MonthsBack calendar_;
    bool rebuildPending_ = false;
    QWidget* cards_;
    QGroupBox* unknownBox_;
    QGroupBox* onlineBox_;
    QGroupBox* attentionBox_;
    QGroupBox* riskBox_;
    QWidget* emptyState_;
    QVBoxLayout* unknownRows_;
    QVBoxLayout* onlineRows_;
    QVBoxLayout* attentionRows_;
    QVBoxLayout* riskRows_;
};

} // namespace qm

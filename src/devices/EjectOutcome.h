#pragma once
// The result of one eject and, when the volume is in use, the report that
// names the processes keeping it busy.
#include "OpenFileHolder.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace qm {

struct EjectBusyReport {
    QUuid id;                          // new for every report
    QString volumeName;
    QString mountPath;
    QList<OpenFileHolder> holders;     // this application first; may be empty
    std::optional<QString> dissenter;  // the system's refusal text, when it gave one

    // The holders that are this application, and all the others, in order.
    QList<OpenFileHolder> quillmarsh() const;
    QList<OpenFileHolder> others() const;

    bool operator==(const EjectBusyReport&) const = default;
};

struct EjectOutcome {
    enum class Kind {
        ejected, // unmounted, and the eject was requested
        busy,    // not unmounted because the volume is in use: see `report`
        failed,  // not unmounted for another reason: see `message`
    };
    Kind kind = Kind::failed;
    std::optional<EjectBusyReport> report;
    QString message;

    static EjectOutcome ejected() { return {Kind::ejected, std::nullopt, {}}; }
    static EjectOutcome busy(EjectBusyReport report) { return {Kind::busy, std::move(report), {}}; }
    static EjectOutcome failed(QString message) { return {Kind::failed, std::nullopt, std::move(message)}; }

    bool operator==(const EjectOutcome&) const = default;
};

inline QList<OpenFileHolder> EjectBusyReport::quillmarsh() const
{
    QList<OpenFileHolder> out;
    for (const OpenFileHolder& h : holders)
        if (h.isSelf)
            out.append(h);
    return out;
}

inline QList<OpenFileHolder> EjectBusyReport::others() const
{
    QList<OpenFileHolder> out;
    for (const OpenFileHolder& h : holders)
        if (!h.isSelf)
            out.append(h);
    return out;
}

} // namespace qm

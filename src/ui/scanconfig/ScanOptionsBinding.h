#pragma once
// The scan options one host edits, shared by every capture view it embeds:
// the Metadata pane's copy of the global defaults, or the options of the
// scan the options sheet is about to start. The host owns the value and
// decides when it is stored or used; the views read it, write it back
// whole, and redraw on `changed`.
//
// `changed` is raised only when a write really changes the value, so a view
// that writes back what it shows (a refilled editor, a repeated choice)
// triggers nothing. A slot may write again while `changed` is being raised
// (the switches re-derive the profile that way); every slot reads the value
// at the time it runs, so all of them end on the last one.
//
// Main thread only.
#include "ScanOptions.h"

#include <QObject>

#include <utility>

namespace qm {

class ScanOptionsBinding : public QObject {
    Q_OBJECT
public:
    explicit ScanOptionsBinding(ScanOptions initial = {}, QObject* parent = nullptr)
        : QObject(parent), value_(std::move(initial))
    {
    }

    const ScanOptions& value() const { return value_; }
    void set(const ScanOptions& value)
    {
        if (value == value_)
            return;
        value_ = value;
        emit changed();
    }
    // One write of a copy changed by `change`.
    template <class F>
    void edit(F&& change)
    {
        ScanOptions next = value_;
        change(next);
        set(next);
    }

signals:
    void changed();

private:
    ScanOptions value_;
};

} // namespace qm

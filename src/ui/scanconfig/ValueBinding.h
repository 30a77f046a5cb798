#pragma once
// A two-way binding to a value that lives elsewhere: a field of the
// automatic-scan schedule, a field of a device's stored rules. The editors
// hold no copy: they show what get() returns and hand every change to set(),
// whose owner decides where the value is stored; after a write they read
// the value back, so what they show is always what was kept.
#include <functional>
#include <utility>

namespace qm {

template <class T>
struct ValueBinding {
    std::function<T()> get;
    std::function<void(const T&)> set;

    // A binding to one member of a larger value reached through another binding.
    template <class Whole>
    static ValueBinding member(ValueBinding<Whole> whole, T Whole::*field)
    {
        return {[whole, field] { return whole.get().*field; },
                [whole, field](const T& v) {
                    Whole w = whole.get();
                    w.*field = v;
                    whole.set(w);
                }};
    }
};

} // namespace qm

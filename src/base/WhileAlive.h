#pragma once
// Continuations that land on an object of the main thread and run only
// while it lives.
//
// QFuture::then(context, f) and onFailed(context, f) read their QPointer to
// the context on the thread that finishes the future, and post to the object
// they read: one destroyed on the main thread in between is posted to after
// it is gone, and the program crashes (closing a sheet while its query ran
// did). Given the application as the context instead, which outlives every
// future, the continuation is posted safely, and `whileAlive` reads its own
// QPointer on the main thread, where the object is destroyed:
//
//   store.count().then(appContext(), whileAlive(this, [this](int64_t n) { show(n); }));
//
// A continuation whose object is gone does nothing and gives a default value.
#include <QCoreApplication>
#include <QPointer>

#include <utility>

namespace qm {

inline QObject* appContext()
{
    return QCoreApplication::instance();
}

namespace detail {

template <typename F, typename Call> struct AliveCall;

template <typename F, typename R, typename C, typename... A> struct AliveCall<F, R (C::*)(A...) const> {
    QPointer<QObject> context;
    F f;
    R operator()(A... a)
    {
        if (!context)
            return R();
        return f(std::forward<A>(a)...);
    }
};

template <typename F, typename R, typename C, typename... A> struct AliveCall<F, R (C::*)(A...)> {
    QPointer<QObject> context;
    F f;
    R operator()(A... a)
    {
        if (!context)
            return R();
        return f(std::forward<A>(a)...);
    }
};

} // namespace detail

template <typename F> auto whileAlive(QObject* context, F f)
{
    Q_ASSERT(context && context->thread() == QCoreApplication::instance()->thread());
    return detail::AliveCall<F, decltype(&F::operator())>{ QPointer<QObject>(context), std::move(f) };
}

} // namespace qm

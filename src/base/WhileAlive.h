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

template <typename F, typename R, typename... A>
struct AliveCall {
    QPointer<QObject> context;
    F f;
    R operator()(A... a)
    {
        if (!context)
            return R();
        return f(std::forward<A>(a)...);
    }
};

// The call of a lambda, mutable or not, with its result and arguments as
// they are: QFuture tells from them what the continuation takes.
template <typename Call>
struct CallShape;

template <typename R, typename C, typename... A>
struct CallShape<R (C::*)(A...) const> {
    template <typename F>
    using Alive = AliveCall<F, R, A...>;
};

template <typename R, typename C, typename... A>
struct CallShape<R (C::*)(A...)> {
    template <typename F>
    using Alive = AliveCall<F, R, A...>;
};

} // namespace detail

template <typename F>
auto whileAlive(QObject* context, F f)
{
    Q_ASSERT(context && context->thread() == QCoreApplication::instance()->thread());
    using Alive = typename detail::CallShape<decltype(&F::operator())>::template Alive<F>;
    return Alive{QPointer<QObject>(context), std::move(f)};
}

} // namespace qm

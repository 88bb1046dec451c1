#pragma once

#include <QObject>
#include <QPointer>
#include <optional>
#include <type_traits>

#include <QCoroTask>

// Awaiting on behalf of an object (a screen, a manager): its coroutine goes on after a co_await
// only while the object still lives. The awaited task's result (or its exception) reaches the
// coroutine only then; once the object is gone the result is dropped and an exception is
// swallowed, since nobody is left to show it.
//
//   QCoro::Task<> TitlePage::load()
//   {
//       const Guarded guard(this);
//       auto detail = co_await guard(service.detail(id));   // std::optional<Detail>
//       if (!detail)
//           co_return;                                       // the page is gone: touch nothing
//       ...
//       if (!co_await guard(Scheduler::current().sleep(200ms)))  // a void task gives bool
//           co_return;
//   }
//
// Where the awaited work's failure must still reach the caller after the object is gone, the
// coroutine awaits it bare and asks the guard afterwards:
//
//       co_await write;
//       if (!guard)
//           co_return;
//
// A callback the object hands out keeps a copy and reaches the object through it:
//
//   const Guarded self(this);
//   button->onClick = [self] {
//       if (self)
//           self->toggle();
//   };
template<typename T = const QObject>
class Guarded
{
public:
    explicit Guarded(T *object) : m_object(object) { }

    bool alive() const { return !m_object.isNull(); }
    explicit operator bool() const { return alive(); }

    // The object, or null once it is gone.
    T *get() const { return m_object.data(); }
    T *operator->() const { return m_object.data(); }

    template<typename V>
    QCoro::Task<std::optional<V>> operator()(QCoro::Task<V> task) const
    {
        return awaitValue(tracked(), std::move(task));
    }
    QCoro::Task<bool> operator()(QCoro::Task<> task) const { return awaitVoid(tracked(), std::move(task)); }

    // Any other awaitable (a Completion, a sleep, a reply): true while the object lives.
    template<typename Awaitable>
    requires(!std::is_same_v<std::decay_t<Awaitable>, QCoro::Task<>>) QCoro::Task<bool> after(Awaitable awaitable)
    const { return awaitAny(tracked(), std::move(awaitable)); }

private:
    QPointer<const QObject> tracked() const { return QPointer<const QObject>(m_object.data()); }

    template<typename V>
    static QCoro::Task<std::optional<V>> awaitValue(QPointer<const QObject> object, QCoro::Task<V> task)
    {
        std::optional<V> out;
        try {
            out.emplace(co_await std::move(task));
        } catch (...) {
            if (object.isNull())
                co_return std::nullopt;
            throw;
        }
        if (object.isNull())
            co_return std::nullopt;
        co_return out;
    }

    static QCoro::Task<bool> awaitVoid(QPointer<const QObject> object, QCoro::Task<> task)
    {
        try {
            co_await std::move(task);
        } catch (...) {
            if (object.isNull())
                co_return false;
            throw;
        }
        co_return !object.isNull();
    }

    template<typename Awaitable>
    static QCoro::Task<bool> awaitAny(QPointer<const QObject> object, Awaitable awaitable)
    {
        try {
            co_await std::move(awaitable);
        } catch (...) {
            if (object.isNull())
                co_return false;
            throw;
        }
        co_return !object.isNull();
    }

    QPointer<T> m_object;
};

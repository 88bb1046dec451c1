#pragma once

#include <QObject>
#include <QPointer>
#include <optional>
#include <type_traits>

#include <QCoroTask>

// Awaiting on behalf of a widget: a screen's coroutine goes on after a co_await only while the
// widget still lives. The awaited task's result (or its exception) reaches the coroutine only then;
// once the widget is gone the result is dropped and an exception is swallowed, since nobody is
// left to show it.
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
class Guarded
{
public:
    explicit Guarded(const QObject *object) : m_object(object) {}

    bool alive() const { return !m_object.isNull(); }
    explicit operator bool() const { return alive(); }

    template<typename T>
    QCoro::Task<std::optional<T>> operator()(QCoro::Task<T> task) const
    {
        return awaitValue(m_object, std::move(task));
    }
    QCoro::Task<bool> operator()(QCoro::Task<> task) const { return awaitVoid(m_object, std::move(task)); }

    // Any other awaitable (a Completion, a sleep, a reply): true while the object lives.
    template<typename Awaitable>
        requires(!std::is_same_v<std::decay_t<Awaitable>, QCoro::Task<>>)
    QCoro::Task<bool> after(Awaitable awaitable) const
    {
        return awaitAny(m_object, std::move(awaitable));
    }

private:
    template<typename T>
    static QCoro::Task<std::optional<T>> awaitValue(QPointer<const QObject> object, QCoro::Task<T> task)
    {
        std::optional<T> out;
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

    QPointer<const QObject> m_object;
};

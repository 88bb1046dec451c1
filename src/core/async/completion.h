#pragma once

#include <QVariant>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

// A result that arrives later, awaitable any number of times: co_await completion gives the value
// once complete() was called (at once when it already was). Copies share the same state, so the
// producer (a page stack, an overlay) keeps one copy and hands another to the caller, who may also
// drop it. Waiting coroutines are resumed inside complete(), after the value is stored.
template<typename T>
class Completion
{
    struct State
    {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    Completion() : m_state(std::make_shared<State>()) { }

    bool isDone() const { return m_state->value.has_value(); }
    // The value once done.
    const std::optional<T> &value() const { return m_state->value; }

    // Stores the value and resumes the waiters; later calls do nothing (returns whether it took).
    bool complete(T value) const
    {
        auto state = m_state; // a waiter may drop the last other copy
        if (state->value)
            return false;
        state->value = std::move(value);
        auto waiters = std::move(state->waiters);
        state->waiters.clear();
        for (auto h : waiters)
            h.resume();
        return true;
    }

    struct Awaiter
    {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        T await_resume() const { return *state->value; }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<State> m_state;
};

// What pages and overlays hand back: an empty QVariant when closed without an answer.
using ResultCompletion = Completion<QVariant>;

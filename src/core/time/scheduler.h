#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

#include <QCoroTask>

// The one seam through which time reaches the code: one-shot and periodic callbacks, an awaitable
// sleep and the clocks. Production uses QTimer and the system clock; tests install a manual clock
// (tests/support) that fires what is due in time order.
class Scheduler
{
public:
    using Duration = std::chrono::milliseconds;

    // A scheduled callback; cancelling (or destroying the handle's last copy with cancelOnDrop)
    // stops it. Cancelling an already fired one-shot does nothing.
    class Handle
    {
    public:
        Handle() = default;
        void cancel();
        bool active() const;
        explicit operator bool() const { return active(); }

    private:
        friend class Scheduler;
        struct State
        {
            bool cancelled = false;
            bool done = false;
            std::function<void()> onCancel;
        };
        explicit Handle(std::shared_ptr<State> s) : m_state(std::move(s)) { }
        std::shared_ptr<State> m_state;
    };

    virtual ~Scheduler() = default;

    // Expires when this scheduler is destroyed: work that may outlive the scheduler it started
    // under (a request still on its way when a test's clock goes) checks it before using it again.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

    // The scheduler in force for the process (the real one unless a test installed another).
    static Scheduler &current();
    // Installs a scheduler (tests); nullptr restores the real one. Not owned.
    static void install(Scheduler *scheduler);

    // Monotonic milliseconds, for measuring intervals.
    virtual qint64 monotonicMs() const = 0;
    // Wall-clock time (UTC).
    virtual QDateTime nowUtc() const = 0;

    // Runs callback once after delay, unless cancelled or context is destroyed first.
    Handle singleShot(Duration delay, const QObject *context, std::function<void()> callback);
    // A one-shot that limits outside work (a whole-answer time limit) rather than a wait of the
    // code's own: it runs like singleShot; a test clock that skips ahead over waits leaves it to
    // the test to reach its time.
    Handle deadline(Duration delay, const QObject *context, std::function<void()> callback);
    // Runs callback every interval until cancelled or context is destroyed.
    Handle periodic(Duration interval, const QObject *context, std::function<void()> callback);

    // Awaitable sleep: co_await Scheduler::current().sleep(350ms).
    struct SleepAwaiter
    {
        Scheduler *scheduler;
        Duration delay;
        bool await_ready() const noexcept { return delay.count() <= 0 && !scheduler->recordsZeroSleeps(); }
        void await_suspend(std::coroutine_handle<> h);
        void await_resume() const noexcept { }
    };
    SleepAwaiter sleep(Duration delay) { return SleepAwaiter{this, delay}; }

protected:
    struct Entry
    {
        std::shared_ptr<Handle::State> state;
        QPointer<const QObject> context;
        bool hasContext = false;
        bool deadline = false;
        std::function<void()> callback;
    };
    // Arms a one-shot or periodic timer for the entry; the entry's state tells whether it still runs.
    virtual void arm(Duration delay, bool repeating, std::shared_ptr<Entry> entry) = 0;
    virtual bool recordsZeroSleeps() const { return false; }
    static void fire(const std::shared_ptr<Entry> &entry, bool repeating);

private:
    std::shared_ptr<const void> m_lifetime = std::make_shared<int>(0);
};

// The production scheduler: QTimer and the system clock.
class RealScheduler final : public Scheduler
{
public:
    qint64 monotonicMs() const override;
    QDateTime nowUtc() const override;

protected:
    void arm(Duration delay, bool repeating, std::shared_ptr<Entry> entry) override;
};

#pragma once

#include "core/time/scheduler.h"
#include "core/services/title/player_models.h"
#include "features/player/services/player_sources.h"

#include <QObject>
#include <QRandomGenerator>
#include <chrono>
#include <functional>
#include <optional>

#include <QCoroTask>

// The player's watch-position reports: one every 600 s plus a fresh random 0–15 s while an online
// source plays, and a final one when the page closes. A report needs a known duration, a position
// of at least 1 s and 30 s of progress since the last one (the final report skips the last two).
class PlayPositionReporter final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kReportInterval{600};
    static constexpr int kReportJitterSeconds = 15;
    static constexpr qint64 kMinProgressSeconds = 30;
    static constexpr qint64 kMaxNumber = 99999;

    // What the player shows now.
    struct Reading
    {
        double positionSeconds = 0;
        double durationSeconds = 0;
        std::optional<DesktopPlayerSource> source;
    };
    using Probe = std::function<Reading()>;
    // Sends one report (the title service's savePlayData by default). It must not depend on the
    // reporter: the final report outlives it.
    using Sender = std::function<QCoro::Task<>(QString apiBase, qint64 current, qint64 duration, qint64 part,
                                               qint64 postId, qint64 quality, qint64 season)>;

    PlayPositionReporter(SinglePlayerParams params, Probe probe, QObject *parent = nullptr);

    void setSender(Sender sender) { m_sender = std::move(sender); }
    void setRandomSeed(quint32 seed) { m_random.seed(seed); }

    // Restarts the timer (online play only).
    void start();
    void stop();
    bool running() const { return m_timer.active(); }
    // The report the numbers allow now, or nothing (force: the final report).
    QCoro::Task<> maybeSave(bool force);

private:
    void scheduleNext();

    SinglePlayerParams m_params;
    Probe m_probe;
    Sender m_sender;
    QRandomGenerator m_random;
    Scheduler::Handle m_timer;
    qint64 m_lastSavedSecond = -1;
};

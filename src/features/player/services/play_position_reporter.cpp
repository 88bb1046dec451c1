/*
 * Runs a chain of one-shot timers and turns the player's current reading into a watch-position
 * report at each firing. start() arms the chain through scheduleNext(), whose callback calls
 * maybeSave(false) and arms the next shot. maybeSave() asks the probe, filters the reading and
 * hands clamped numbers to the sender, with the last saved second linking one report to the next.
 */
#include "features/player/services/play_position_reporter.h"

#include "core/async/detached.h"
#include "core/services/title/single_service.h"

#include <algorithm>
#include <memory>

namespace {

// Everything is taken by value so that the coroutine frame owns it: the shared pointer keeps the
// service alive until savePlayData finishes.
QCoro::Task<> sendWithService(std::shared_ptr<SingleService> service, QString apiBase, qint64 current, qint64 duration,
                              qint64 part, qint64 postId, qint64 quality, qint64 season)
{
    co_await service->savePlayData(apiBase, current, duration, part, postId, quality, season);
}

} // namespace

PlayPositionReporter::PlayPositionReporter(SinglePlayerParams params, Probe probe, QObject *parent)
    : QObject(parent), m_params(std::move(params)), m_probe(std::move(probe)),
      m_random(QRandomGenerator::global()->generate())
{
    m_sender = [](QString apiBase, qint64 current, qint64 duration, qint64 part, qint64 postId, qint64 quality,
                  qint64 season) {
        return sendWithService(std::make_shared<SingleService>(), apiBase, current, duration, part, postId, quality,
                               season);
    };
}

void PlayPositionReporter::start()
{
    // Cancelling first keeps a second start() from leaving two chains running.
    stop();
    if (m_params.launchMode == PlayerLaunchMode::online)
        scheduleNext();
}

void PlayPositionReporter::stop()
{
    m_timer.cancel();
    m_timer = Scheduler::Handle();
}

void PlayPositionReporter::scheduleNext()
{
    if (m_params.launchMode != PlayerLaunchMode::online)
        return;
    // The upper bound of bounded() is exclusive, so the + 1 lets the full 15 s occur.
    const auto jitter = std::chrono::seconds(m_random.bounded(kReportJitterSeconds + 1));
    m_timer = Scheduler::current().singleShot(kReportInterval + jitter, this, [this] {
        Detached::run(this, maybeSave(false));
        scheduleNext();
    });
}

QCoro::Task<> PlayPositionReporter::maybeSave(bool force)
{
    if (m_params.launchMode != PlayerLaunchMode::online || m_params.postId <= 0)
        co_return;
    const Reading now = m_probe ? m_probe() : Reading();
    // The cast drops fractions, so a duration of 0.9 s counts as unknown.
    const qint64 duration = std::min<qint64>(qint64(now.durationSeconds), PlayerSources::kMaxSeconds);
    if (duration <= 0)
        co_return;
    const qint64 current = std::clamp<qint64>(qint64(now.positionSeconds), 0, PlayerSources::kMaxSeconds);
    if (!force) {
        if (current < 1)
            co_return;
        // After a save at 100, second 129 is skipped and 130 is sent; -1 means nothing was saved
        // yet.
        if (m_lastSavedSecond >= 0 && current - m_lastSavedSecond < kMinProgressSeconds)
            co_return;
    }
    // Set before the await, so a call made during the send already measures from here.
    m_lastSavedSecond = current;
    const qint64 quality = now.source ? PlayerSources::reportedQuality(*now.source) : 0;
    const bool series = m_params.isSeries();
    const qint64 season = series ? m_params.season.value_or(0) : 0;
    const qint64 part = series ? m_params.part.value_or(0) : 0;
    // The sender is copied: the coroutine it starts must not need this reporter.
    const Sender sender = m_sender;
    co_await sender(m_params.apiBase, current, duration, std::clamp<qint64>(part, 0, kMaxNumber), m_params.postId,
                    std::clamp<qint64>(quality, 0, kMaxNumber), std::clamp<qint64>(season, 0, kMaxNumber));
}

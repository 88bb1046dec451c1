/*
 * Loads a series' episodes, keeps them sorted and tracks the shown season and the picked episode.
 * loadEpisodes() fills the list and chooses the season; groupedEpisodes() derives its grouping
 * from that list on each call. Loading and season changes are announced by changed(), a pick by
 * episodePicked().
 */
#include "features/title/single_episodes_screen_state.h"

#include "core/async/guarded.h"
#include "core/network/tarvio_api_exception.h"
#include "features/title/title_episodes.h"

SingleEpisodesScreenState::SingleEpisodesScreenState(SingleEpisodesStateParams params, QObject *parent)
    : QObject(parent), m_params(std::move(params))
{ }

std::map<qint64, QList<SingleSeriesEpisode>> SingleEpisodesScreenState::groupedEpisodes() const
{
    return TitleEpisodes::groupedEpisodes(m_episodes);
}

QCoro::Task<> SingleEpisodesScreenState::loadEpisodes()
{
    if (m_params.apiBase.trimmed().isEmpty() || m_params.postId <= 0) {
        m_error = QStringLiteral("شناسه عنوان معتبر نیست.");
        Q_EMIT changed();
        co_return;
    }
    const Guarded self(this);
    m_loading = true;
    m_error.reset();
    // Forgetting the earlier pick lets the same episode be picked again after a reload.
    m_pendingPickKey.reset();
    Q_EMIT changed();
    std::optional<SingleSeriesEpisodesData> data;
    std::optional<QString> failure;
    try {
        data = co_await m_service.fetchSeriesEpisodes(m_params.apiBase, m_params.postId);
    } catch (...) {
        failure = TarvioApiException::shownMessage(
            std::current_exception(), QStringLiteral("دریافت لیست قسمت‌ها انجام نشد."));
    }
    // The sheet may have closed during the wait, so self is tested before a member is touched;
    // until then the outcome stays in locals.
    if (!self)
        co_return;
    if (data) {
        m_episodes = TitleEpisodes::sortedEpisodes(data->episodes);
        m_selectedSeason = TitleEpisodes::resolveInitialSeason(m_episodes, m_params.currentSeason);
        if (!m_episodes.isEmpty()) {
            m_error.reset();
        } else {
            const QString message = data->message.value_or(QString()).trimmed();
            m_error = message.isEmpty() ? QStringLiteral("قسمتی برای این عنوان ثبت نشده است.") : message;
        }
    } else {
        // Episodes and season from an earlier load stay as they were; only the error changes.
        m_error = failure;
    }
    m_loading = false;
    Q_EMIT changed();
}

void SingleEpisodesScreenState::selectSeason(qint64 season)
{
    if (m_selectedSeason == season)
        return;
    m_selectedSeason = season;
    Q_EMIT changed();
}

void SingleEpisodesScreenState::selectEpisode(const SingleSeriesEpisode &episode)
{
    const QString key = TitleEpisodes::pickKey(episode);
    if (m_pendingPickKey == key)
        return;
    // Stored before the signal, so a handler that picks the same episode again is ignored.
    m_pendingPickKey = key;
    Q_EMIT episodePicked(episode);
}

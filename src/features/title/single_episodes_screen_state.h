#pragma once

#include "core/services/title/single_models.h"
#include "core/services/title/single_service.h"

#include <QList>
#include <QObject>
#include <QString>
#include <map>
#include <optional>

#include <QCoroTask>

// What the episodes sheet starts from: the API base, the title's post id and the episode the
// player plays (none from the title page).
struct SingleEpisodesStateParams
{
    QString apiBase;
    qint64 postId = 0;
    std::optional<qint64> currentSeason;
    std::optional<qint64> currentPart;
};

// The episodes sheet's state, apart from its widgets: the load of the series' episodes through its
// own service, what the body shows instead of the list (a failure or the no-episode text), the
// season shown and the episode already picked. The sheet renders from it and rebuilds on changed();
// a pick is episodePicked() instead, which closes the sheet with the episode.
class SingleEpisodesScreenState : public QObject
{
    Q_OBJECT
public:
    explicit SingleEpisodesScreenState(SingleEpisodesStateParams params, QObject *parent = nullptr);

    const SingleEpisodesStateParams &params() const { return m_params; }
    SingleService &service() { return m_service; }

    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    // All episodes of the title in (season, episode) order.
    const QList<SingleSeriesEpisode> &episodes() const { return m_episodes; }
    std::optional<qint64> selectedSeason() const { return m_selectedSeason; }
    // The key (season ":" episode) of the episode already picked.
    const std::optional<QString> &pendingPickKey() const { return m_pendingPickKey; }
    // Each season's episodes in episode order, the seasons ascending.
    std::map<qint64, QList<SingleSeriesEpisode>> groupedEpisodes() const;

    // Loads the list (when the sheet opens and from the retry action); nothing is asked without a
    // post id or with a blank API base.
    QCoro::Task<> loadEpisodes();
    void selectSeason(qint64 season);
    // The first pick of an episode answers it; the same pick again changes nothing.
    void selectEpisode(const SingleSeriesEpisode &episode);

Q_SIGNALS:
    void changed();
    void episodePicked(const SingleSeriesEpisode &episode);

private:
    SingleEpisodesStateParams m_params;
    SingleService m_service;
    bool m_loading = false;
    std::optional<QString> m_error;
    QList<SingleSeriesEpisode> m_episodes;
    std::optional<qint64> m_selectedSeason;
    std::optional<QString> m_pendingPickKey;
};

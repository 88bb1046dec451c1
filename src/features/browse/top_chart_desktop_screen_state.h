#pragma once

#include "core/async/paged_loader.h"
#include "core/async/screen_presence.h"
#include "core/models/catalogue_models.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

class DesktopApiService;

// One ranked chart's state, apart from its widgets: the API base, service and endpoint paths the
// shell handed in, and the rows loaded page by page (24 a page), with the rules of what a card
// shows. The screen draws from it and rebuilds on changed().
class TopChartDesktopScreenState final : public QObject
{
    Q_OBJECT
public:
    // The next page is asked for while the grid ends within this distance of the view's end.
    static constexpr int kNextPageDistance = 900;

    explicit TopChartDesktopScreenState(QObject *parent = nullptr);

    // The screen's presence, and how far its grid is from its end (none while the grid is not the
    // page shown).
    void setView(ScreenPresence *presence, std::function<std::optional<int>()> remainingScroll);

    // New inputs from the shell (the service is not owned; it outlives the state): the first ones,
    // another trimmed base or another path list start over. Nothing loads before the first.
    void setInputs(const QString &apiBase, DesktopApiService *api, const QStringList &paths);
    const QStringList &paths() const { return m_paths; }

    // Forgets the rows and loads page 1 (the retry).
    void resetAndLoad() { m_loader.restart(); }
    // The grid scrolled: the next page when it ends near the view.
    void checkNearEnd() { m_loader.checkNearEnd(); }

    const Paging::PagingState<TopChartItem> &paging() const { return m_loader.state(); }
    // Counts the starts over (and retries): a load belongs to the one it was asked in.
    quint64 generation() const { return m_loader.generation(); }

    // The rules of the chart and its cards.
    static QString heroSubtitle(const QStringList &paths);
    // The two texts of a card's value line (each none when blank).
    static std::pair<std::optional<QString>, std::optional<QString>> valueLine(const TopChartItem &item);
    static QStringList metaBadges(const TopChartItem &item);
    static QString formatEpisodes(const QString &episodes);
    static QString displayRating(const QString &rating);
    // Right to left when the text holds a character of U+0600 … U+06FF.
    static Qt::LayoutDirection resolveTextDirection(const QString &text);

Q_SIGNALS:
    void changed();

private:
    QString m_apiBase;
    DesktopApiService *m_api = nullptr;
    QStringList m_paths;
    bool m_started = false;
    std::function<std::optional<int>()> m_remainingScroll;
    Paging::PagedLoader<TopChartItem> m_loader;
};

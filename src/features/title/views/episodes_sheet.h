#pragma once

#include "core/services/title/single_models.h"
#include "core/services/title/single_service.h"
#include "features/title/title_episodes.h"
#include "features/title/views/title_controls.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QCoroTask>

Q_DECLARE_METATYPE(SingleSeriesEpisode)

namespace Motion {
class Tween;
}
class QGraphicsDropShadowEffect;
class QLabel;

// One episode of the sheet's grid: its number badge, title, season line, status chip, progress
// caption and bar. The current episode is framed amber; a tile rises under the pointer. A picked
// tile no longer reacts.
class EpisodeSheetTile final : public TitleControls::PaintedTap
{
    Q_OBJECT
public:
    static constexpr int kHeight = 176;

    EpisodeSheetTile(SingleSeriesEpisode episode, TitleEpisodes::Numbering numbering, bool isCurrent, bool isPicked,
                     std::function<void()> onTap, QWidget *parent = nullptr);

    const SingleSeriesEpisode &episode() const { return m_episode; }
    void setPicked(bool picked);
    // How far the tile has risen (0 to 3 px); the grid places it that much higher.
    double lift() const;

    // For tests: whether the tile is framed as the current episode or was picked, and the texts
    // it paints: its status chip and its progress caption (may be empty).
    bool isCurrent() const { return m_current; }
    bool isPicked() const { return m_picked; }
    QString chipText() const;
    QString captionText() const;

Q_SIGNALS:
    void liftChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    SingleSeriesEpisode m_episode;
    TitleEpisodes::Numbering m_numbering;
    bool m_current;
    bool m_picked;
    Motion::Tween *m_rise;
    QGraphicsDropShadowEffect *m_shadow;
};

// The grid of one season: a heading with the season's title and its count, then the tiles in
// episode order, one to three columns by the grid's width (320 px a column), 16 px apart.
class EpisodesSheetGrid final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kGap = 16;

    EpisodesSheetGrid(qint64 season, QList<SingleSeriesEpisode> episodes, TitleEpisodes::Numbering numbering,
                      std::optional<qint64> currentSeason,
                      std::optional<qint64> currentPart, std::optional<QString> pendingPickKey,
                      std::function<void(const SingleSeriesEpisode &)> onSelectEpisode, QWidget *parent = nullptr);

    QList<EpisodeSheetTile *> tiles() const { return m_tiles; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // For tests: how many columns the tiles are placed in at the grid's width.
    int columns() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QWidget *m_heading = nullptr;
    QWidget *m_empty = nullptr;
    QList<EpisodeSheetTile *> m_tiles;
};

// The seasons on the sheet's right: the heading "فصل‌ها" and one card per season, ascending; the
// selected season's card is framed amber.
class EpisodesSeasonRail final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 220;

    EpisodesSeasonRail(const std::map<qint64, QList<SingleSeriesEpisode>> &episodesBySeason,
                       std::optional<qint64> selectedSeason, std::function<void(qint64)> onSelectSeason,
                       QWidget *parent = nullptr);
};

// The episodes sheet: the series' episodes by season with their watch progress, loaded by the
// sheet itself; picking one closes the sheet with it. Shown over the window by
// showSingleEpisodesSheet.
class SingleEpisodesSheet final : public QWidget
{
    Q_OBJECT
public:
    struct Params
    {
        QString apiBase;
        qint64 postId = 0;
        QString title;
        std::optional<qint64> currentSeason;
        std::optional<qint64> currentPart;
    };

    explicit SingleEpisodesSheet(Params params, QWidget *parent = nullptr);

    // The panel's size in a window of the given size.
    static QSize panelSize(const QSize &window);

    QCoro::Task<> loadEpisodes();
    void selectSeason(qint64 season);
    void selectEpisode(const SingleSeriesEpisode &episode);


    // For tests: the load's state, the episodes loaded, the season shown and its grid (the
    // grid is rebuilt with each season, so they ask for the one in place).
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const QList<SingleSeriesEpisode> &episodes() const { return m_episodes; }
    std::optional<qint64> selectedSeason() const { return m_selectedSeason; }
    EpisodesSheetGrid *grid() const { return m_grid; }

Q_SIGNALS:
    // After every change of what the body shows.
    void stateChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();

    Params m_params;
    SingleService m_service;
    bool m_loading = false;
    std::optional<QString> m_error;
    QList<SingleSeriesEpisode> m_episodes;
    std::optional<qint64> m_selectedSeason;
    std::optional<QString> m_pendingPickKey;

    QLabel *m_title = nullptr;
    QLabel *m_summary = nullptr;
    QWidget *m_body = nullptr;
    EpisodesSheetGrid *m_grid = nullptr;
};

// Shows the episodes sheet over context's window and answers the episode picked, or none when the
// sheet is closed by its button or the barrier. The player passes the episode it plays.
QCoro::Task<std::optional<SingleSeriesEpisode>> showSingleEpisodesSheet(QWidget *context, QString apiBase,
                                                                         qint64 postId, QString title,
                                                                         std::optional<qint64> currentSeason = {},
                                                                         std::optional<qint64> currentPart = {});

#pragma once

#include "core/services/title/single_models.h"
#include "features/title/single_episodes_screen_state.h"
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
// tile no longer reacts. Its accessible description carries the two painted texts, the chip and
// the caption (may be empty), one a line.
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

Q_SIGNALS:
    void liftChanged();
    // A click on a tile not yet picked.
    void chosen();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString chipText() const;
    QString captionText() const;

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
                      std::optional<qint64> currentSeason, std::optional<qint64> currentPart,
                      std::optional<QString> pendingPickKey,
                      std::function<void(const SingleSeriesEpisode &)> onSelectEpisode, QWidget *parent = nullptr);

    QList<EpisodeSheetTile *> tiles() const { return m_tiles; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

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
// sheet's state; picking one closes the sheet with it. Shown over the window by
// showSingleEpisodesSheet. The body is rebuilt from the state on each of its changes.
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

    SingleEpisodesScreenState &state() { return *m_state; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void picked(const SingleSeriesEpisode &episode);

    Params m_params;
    SingleEpisodesScreenState *m_state;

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

#pragma once

#include "core/services/title/download_labels.h"
#include "ui/theme/app_theme.h"
#include "features/title/views/title_controls.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;
namespace Motion {
class Tween;
}

// The title page's download tab ("باکس دانلود"): a film as one row per file, a series as season
// panels holding quality-and-version panels, each opening on a grid of episode buttons with the
// two bulk actions, or on a locked notice with a purchase button. Every file picked becomes a
// DownloadRequest handed to the page; the views keep nothing but the panels' open flags.

// What the rows and panels show and hand over, apart from the widgets.
namespace DownloadTabRules {

// One entry of a meta line: key and value.
using MetaEntry = QPair<QString, QString>;

// The largest number a size can hold (ten terabytes in bytes): a size beyond it, or below zero,
// is no size and is not shown.
inline constexpr double kMaxFileSize = 1e13;

// "نسخه", "کیفیت", "حجم", "انکود", "نوع زیرنویس" of a film file, each only when it has a value
// (a value cut to what a row shows, a size only when it can be one); "نسخه" with "نامشخص" when
// none has.
QList<MetaEntry> movieMetaEntries(const SingleMovieDownloadItem &item);
// "نسخه", "کیفیت", "میانگین حجم", "انکود", "تعداد قسمت" of a quality item, likewise.
QList<MetaEntry> qualityMetaEntries(const SingleSeriesQualityItem &item);
// The film row's button: the server's text, else by access.
QString movieButtonLabel(const SingleMovieDownloadItem &item);
// The request of an open film file for the page's display title.
DownloadLabels::DownloadRequest movieDownloadRequest(const SingleMovieDownloadItem &item, const QString &title);
// An episode button's label: the link's title, else "دانلود قسمت " and its position.
QString episodeButtonLabel(const SingleEpisodeDownloadLink &link, int index);
// The grid's columns for the width it is given: 5 from 1500, 4 from 1100, 3 from 780, else 2.
int episodeGridColumns(int width);
// What "copy all links" puts on the clipboard: the trimmed addresses, blank ones left out, one a line.
QString copyAllLinksText(const QList<SingleEpisodeDownloadLink> &links);

// The colour a download version's accent is shown in.
QRgb accentColor(DownloadLabels::DownloadAccent accent);

inline constexpr QRgb kLockedFill = AppTheme::Colors::lockedFill;
inline constexpr int kGridSpacing = 8;

} // namespace DownloadTabRules

struct DownloadTabHandlers
{
    std::function<void()> onRetry;
    std::function<void(const DownloadLabels::DownloadRequest &)> onDownloadRequest;
    std::function<void(const QList<DownloadLabels::DownloadRequest> &)> onBulkDownloadRequests;
    std::function<void(const QString &notice)> onPurchaseRequired;
};

// A button of the tab: a centred label with an inset at both ends, filled, or outlined over a
// translucent fill.
class DownloadActionButton final : public TitleControls::PaintedTap
{
    Q_OBJECT
public:
    DownloadActionButton(const QString &label, QColor fill, QColor labelColor, std::function<void()> onTap,
                         bool outlined, int horizontalInset, QWidget *parent = nullptr);
    QColor fill() const { return m_fill; }
    QColor labelColor() const { return m_labelColor; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_labelColor;
    bool m_outlined;
    int m_inset;
};

// A circle with an arrow that points down while closed and turns half a turn while open.
class ToggleCircle final : public QWidget
{
    Q_OBJECT
public:
    explicit ToggleCircle(QWidget *parent = nullptr);
    void setExpanded(bool expanded);
    bool expanded() const { return m_expanded; }
    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_expanded = false;
    Motion::Tween *m_turn;
};

// The episode buttons of one quality item, as many columns as the width it has allows, flowing
// from the right in the links' order.
class EpisodesGrid final : public QWidget
{
    Q_OBJECT
public:
    EpisodesGrid(const QList<QWidget *> &buttons, QWidget *parent = nullptr);
    int columns() const { return DownloadTabRules::episodeGridColumns(width()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QWidget *> m_buttons;
};

// A collapsible panel: a header that flips it on each tap and a body made when first opened.
class DownloadPanel : public QWidget
{
    Q_OBJECT
public:
    bool expanded() const { return m_expanded; }
    void toggle();

protected:
    DownloadPanel(qreal radius, QColor fill, QColor outline, QWidget *parent);
    void setHeader(QWidget *content);
    virtual QWidget *buildBody() = 0;
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QColor m_fill;
    QColor m_outline;
    QVBoxLayout *m_column;
    ToggleCircle *m_toggle = nullptr;
    TitleControls::PaintedTap *m_header = nullptr;
    QWidget *m_body = nullptr;
    bool m_expanded = false;
};

// One season: its name and the quality panels of its items.
class SeasonDownloadPanel final : public DownloadPanel
{
    Q_OBJECT
public:
    SeasonDownloadPanel(SingleSeasonDownloadGroup group, QString title, DownloadTabHandlers handlers,
                        QWidget *parent = nullptr);

protected:
    QWidget *buildBody() override;

private:
    SingleSeasonDownloadGroup m_group;
    QString m_title;
    DownloadTabHandlers m_handlers;
};

// One quality and version of a season: its meta line, then the episodes or the locked notice.
class SeriesQualityPanel final : public DownloadPanel
{
    Q_OBJECT
public:
    SeriesQualityPanel(SingleSeriesQualityItem item, QString seasonName, QString title, DownloadTabHandlers handlers,
                       QWidget *parent = nullptr);

protected:
    QWidget *buildBody() override;

private:
    SingleSeriesQualityItem m_item;
    QString m_seasonName;
    QString m_title;
    DownloadTabHandlers m_handlers;
    QRgb m_accent;
};

// The tab. The page keeps one for its life and hands it the state's download fields on every
// change; the content is built again only when what it shows changed (a running load, an error,
// another box), so open panels stay open across the page's other changes.
class DownloadTab final : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        std::optional<SingleDownloadsData> data;
        bool loading = false;
        std::optional<QString> error;
        // The page's display title: every file title starts with it.
        QString title;
        // Changes whenever the state holds another box.
        quint64 revision = 0;
    };

    explicit DownloadTab(DownloadTabHandlers handlers, QWidget *parent = nullptr);
    void setInputs(Inputs inputs);

private:
    void rebuild();

    DownloadTabHandlers m_handlers;
    Inputs m_inputs;
    bool m_built = false;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
};

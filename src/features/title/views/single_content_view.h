#pragma once

#include "features/title/title_display.h"
#include "features/title/views/single_tab_views.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class NetworkCoverImage;
class PartSlot;
class SingleBackdrop;
class SingleInfoPanel;

// What the title page's content calls: every control raises one of these and changes nothing itself.
struct SingleContentHandlers
{
    std::function<void()> onRetry;
    std::function<void(const QString &year)> onOpenArchiveByYear;
    std::function<void(const QString &genre)> onOpenArchiveByGenre;
    std::function<void(SingleTab)> onSelectTab;
    // The hero's download button (the download tab, brought into view).
    std::function<void()> onDownload;
    std::function<void()> onPlay;
    std::function<void()> onTrailer;
    std::function<void()> onEpisodes;
    std::function<void()> onToggleWatchlist;
    std::function<void(bool like)> onVote;
    SingleTabHandlers tabs; // onOpenArchiveField also serves the hero panel's people rows
};

// The title page's content: the hero block over the backdrop (poster, info panel, tab bar), then
// the band of the active tab. Wide (1060 and more) the poster stands at the right of the panel;
// narrow it stands centred above it. Built for one width; the page's later values at that width are
// filled in where they stand (`setInputs`), and the download box (the download tab's view, kept by
// the page) follows in its view. The form and the poster follow `formWidth`, the width the content
// has with the sidebar at rest, so that a sidebar widened over the page narrows the content without
// restacking it; the rest is laid out in `width`.
class SingleContentView final : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        TitleDisplay::SingleDisplayValues values;
        bool downloadLoading = false;
        std::optional<QString> downloadError;
        // The comments tab's view (the page keeps it across redraws), shown while that tab is active.
        QWidget *commentsView = nullptr;
        // The download tab's view (also kept by the page), shown while that tab is active.
        QWidget *downloadView = nullptr;
    };
    SingleContentView(const Inputs &inputs, const SingleContentHandlers &handlers, int width, int formWidth,
                      QWidget *parent = nullptr);
    ~SingleContentView() override;

    // Shows other values at the width the content was built for: texts, counts and pictures change
    // where they stand, and a row or the tab's view is made again only when what it shows changed.
    // A page view no longer shown (the comments or download tab's) is taken out by the page first.
    void setInputs(const Inputs &inputs);

    static constexpr int kWideFrom = 1060;
    static bool isWideForm(int width) { return width >= kWideFrom; }
    // 0.24 of the width, clamped to 220..360.
    static int posterWidth(int width);

    bool wide() const { return m_wide; }

private:
    struct Shown;

    bool m_wide;
    int m_tabWidth;
    SingleContentHandlers m_handlers;
    SingleBackdrop *m_backdrop;
    NetworkCoverImage *m_poster;
    SingleInfoPanel *m_panel;
    PartSlot *m_tabBar;
    PartSlot *m_tabView;
    std::unique_ptr<Shown> m_shown;
};

// What a rebuilt content keeps of the one it replaces: the sideways scroll of the cast and
// user-list rows while their item count stays, and the watchlist toggle's look, from which the
// new toggle animates to its own.
class SingleContentCarryOver
{
public:
    static SingleContentCarryOver of(const QWidget *content);
    void applyTo(QWidget *content) const;

private:
    struct Row
    {
        QString name;
        int itemCount = 0;
        int offset = 0;
    };
    QList<Row> m_rows;
    std::optional<std::pair<qreal, qreal>> m_watchlistLook; // in the watchlist, busy
};

// The hero panel beside (or under) the poster, filled in place as the values change.
class SingleInfoPanel final : public QWidget
{
public:
    SingleInfoPanel(const TitleDisplay::SingleDisplayValues &values, const SingleContentHandlers &handlers,
                    QWidget *parent = nullptr);
    ~SingleInfoPanel() override;
    void setValues(const TitleDisplay::SingleDisplayValues &values);

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

QWidget *buildSingleInfoPanel(const TitleDisplay::SingleDisplayValues &values, const SingleContentHandlers &handlers);

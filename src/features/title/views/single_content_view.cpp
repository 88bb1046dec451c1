/*
 * Builds the content of a title page for one width and then keeps it current in place. The
 * constructor lays out the fixed frame, the hero block over its backdrop and the tab band below,
 * and ends by calling setInputs, which later updates use too. That method compares new values with
 * those last shown, held in Shown, and refills only what differs. When the whole widget is
 * replaced, SingleContentCarryOver reads scroll offsets and the watchlist look from the old
 * content and applies them to the new one.
 */
#include "features/title/views/single_content_view.h"

#include "ui/theme/app_theme.h"
#include "ui/cards/network_cover_image.h"
#include "features/title/views/title_controls.h"
#include "features/title/views/horizontal_strip.h"
#include "features/title/views/part_slot.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace {

// The shades over the backdrop that keep the text readable: darker towards the bottom, towards
// the left (where the panel's text ends) and around the edges.
void paintBackdropShade(QPainter &p, const QRectF &r)
{
    // The three fills are drawn over one another, so the shade builds up. Here the scrim's alpha
    // goes from 0x6E (about 43%) at the top through 0xAA (67%) just past the middle to 0xFA (98%)
    // at the bottom.
    QLinearGradient vertical(r.topLeft(), r.bottomLeft());
    vertical.setColorAt(0, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0x6E)));
    vertical.setColorAt(0.55, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0xAA)));
    vertical.setColorAt(1, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0xFA)));
    p.fillRect(r, vertical);
    QLinearGradient horizontal(r.topRight(), r.topLeft());
    horizontal.setColorAt(0, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0x3C)));
    horizontal.setColorAt(1, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0xBE)));
    p.fillRect(r, horizontal);
    // The radius is three quarters of the longer side, so the outer stop lies beyond the corners:
    // a 1200 by 600 block has radius 900 and corners 671 from the centre, about 75% of the way to
    // that stop.
    QRadialGradient radial(r.center(), std::max(r.width(), r.height()) * 0.75);
    radial.setColorAt(0, AppTheme::color(AppTheme::Colors::clear));
    radial.setColorAt(1, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0x8C)));
    p.fillRect(r, radial);
}

} // namespace

// The backdrop picture filling exactly the block it sits under, anchored at its top.
class SingleBackdrop final : public QWidget
{
public:
    SingleBackdrop(const QString &imageUrl, QWidget *child)
        : m_cover(new NetworkCoverImage(imageUrl, CornerRadii(), nullptr, Qt::AlignTop | Qt::AlignHCenter, this))
    {
        setObjectName(QStringLiteral("singleBackdrop"));
        m_cover->setObjectName(QStringLiteral("singleBackdropImage"));
        m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Composed with the picture: one opaque layer under the text, reused across rebuilds.
        m_cover->setShade(QStringLiteral("singleBackdrop"), paintBackdropShade);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the child part of this block and sizes the block by it alone; the
        // picture stays outside the layout and has no say in the height.
        layout->addWidget(child);
        m_cover->lower();
    }
    void setImageUrl(const QString &imageUrl) { m_cover->setImageUrl(imageUrl); }

protected:
    // The picture is in no layout, so it has to be given the block's size here.
    void resizeEvent(QResizeEvent *) override { m_cover->setGeometry(rect()); }

private:
    NetworkCoverImage *m_cover;
};

namespace {

NetworkCoverImage *posterPanel(const QString &url, int width)
{
    auto *poster = new NetworkCoverImage(url, CornerRadii::all(16), nullptr, Qt::AlignTop | Qt::AlignHCenter);
    poster->setObjectName(QStringLiteral("singlePoster"));
    poster->setFixedSize(width, qRound(width * 1.5));
    return poster;
}

} // namespace

int SingleContentView::posterWidth(int width)
{
    // A form of 1060 gives 254; 800 would give 192 and is raised to 220, and 1600 would give 384
    // and is cut to 360.
    return std::clamp(qRound(0.24 * width), 220, 360);
}

namespace {

// What the tab bar shows.
struct TabBarKey
{
    QList<SingleTab> tabs;
    SingleTab active = SingleTab::download;
    friend bool operator==(const TabBarKey &, const TabBarKey &) = default;
};

// What the band's view shows: the values that view reads (the rest left at their defaults), or
// the page's own view, which follows its data itself.
struct TabViewKey
{
    TitleDisplay::SingleDisplayValues values;
    bool downloadLoading = false;
    std::optional<QString> downloadError;
    // Compared by address: new content inside the same page view does not count as a change, while
    // another view or none does.
    const QWidget *pageView = nullptr;
    friend bool operator==(const TabViewKey &, const TabViewKey &) = default;
};

TabViewKey tabViewKeyOf(const SingleContentView::Inputs &in)
{
    const TitleDisplay::SingleDisplayValues &v = in.values;
    TabViewKey key;
    // Copied for every tab, so that switching tabs changes the key even when both tabs' values are
    // empty.
    key.values.activeTab = v.activeTab;
    switch (v.activeTab) {
    case SingleTab::related:
        key.values.related = v.related;
        break;
    case SingleTab::moreInfo:
        // The key must hold each value the tab's view reads, or that value would change without
        // the view being made again. Like counts are not copied, so a new vote leaves this tab
        // alone.
        key.values.episodeLabel = v.episodeLabel;
        key.values.seasonLabel = v.seasonLabel;
        key.values.broadcastDays = v.broadcastDays;
        key.values.seriesStatus = v.seriesStatus;
        key.values.network = v.network;
        key.values.country = v.country;
        key.values.year = v.year;
        key.values.genres = v.genres;
        key.values.language = v.language;
        key.values.imdbRate = v.imdbRate;
        key.values.voteCount = v.voteCount;
        key.values.stars = v.stars;
        key.values.ageRating = v.ageRating;
        key.values.awards = v.awards;
        key.values.cast = v.cast;
        break;
    case SingleTab::userLists:
        key.values.lists = v.lists;
        break;
    case SingleTab::download:
        key.pageView = in.downloadView;
        // Loading and error count towards the key only while there is no download view; with one,
        // they stay at their defaults and cannot cause a rebuild.
        if (!in.downloadView) {
            key.downloadLoading = in.downloadLoading;
            key.downloadError = in.downloadError;
        }
        break;
    case SingleTab::comments:
        key.pageView = in.commentsView;
        break;
    }
    return key;
}

} // namespace

struct SingleContentView::Shown
{
    // The URLs last handed to the two pictures, set by the constructor as well so that its closing
    // setInputs finds nothing to change there.
    QString posterUrl;
    QString backdropUrl;
    ShownKey<TabBarKey> tabBar;
    ShownKey<TabViewKey> tabView;
};

SingleContentView::SingleContentView(const Inputs &in, const SingleContentHandlers &handlers, int width, int formWidth,
                                     QWidget *parent)
    : QWidget(parent), m_wide(isWideForm(formWidth)), m_handlers(handlers), m_shown(std::make_unique<Shown>())
{
    setObjectName(QStringLiteral("singleContent"));
    const TitleDisplay::SingleDisplayValues &v = in.values;
    const int poster = posterWidth(formWidth);
    constexpr int kSide = 32;
    // What the side margins leave for the tab's view: a width of 1200 gives 1136. It is set only
    // here, so later tab views are built for the same width.
    m_tabWidth = width - 2 * kSide;

    auto *hero = new QWidget;
    hero->setObjectName(m_wide ? QStringLiteral("singleHeroWide") : QStringLiteral("singleHeroNarrow"));
    auto *heroColumn = new QVBoxLayout(hero);
    heroColumn->setContentsMargins(kSide, 28, kSide, 0);
    heroColumn->setSpacing(24);
    m_panel = new SingleInfoPanel(v, m_handlers);
    m_poster = posterPanel(v.posterUrl, poster);
    m_shown->posterUrl = v.posterUrl;
    if (m_wide) {
        auto *row = new QHBoxLayout;
        row->setSpacing(32);
        row->addWidget(m_poster, 0, Qt::AlignTop);
        row->addWidget(m_panel, 1, Qt::AlignTop);
        heroColumn->addLayout(row);
    } else {
        heroColumn->addWidget(m_poster, 0, Qt::AlignHCenter);
        heroColumn->addWidget(m_panel);
    }
    m_tabBar = new PartSlot;
    heroColumn->addWidget(m_tabBar);

    auto *band = new QWidget;
    band->setObjectName(QStringLiteral("singleTabBand"));
    band->setAutoFillBackground(true);
    QPalette bandPalette = band->palette();
    bandPalette.setColor(QPalette::Window, AppTheme::color(AppTheme::Colors::titleBand));
    band->setPalette(bandPalette);
    auto *bandColumn = new QVBoxLayout(band);
    bandColumn->setContentsMargins(kSide, 24, kSide, 40);
    m_tabView = new PartSlot;
    bandColumn->addWidget(m_tabView);
    // Takes the spare height, so a short tab view stays at the top of the band.
    bandColumn->addStretch(1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_backdrop = new SingleBackdrop(v.backdropUrl, hero);
    m_shown->backdropUrl = v.backdropUrl;
    column->addWidget(m_backdrop);
    column->addWidget(band, 1);
    // Must come last: it uses the panel, the backdrop, both slots and m_shown, and it is what
    // first fills the tab bar and the tab's view.
    setInputs(in);
}

SingleContentView::~SingleContentView() = default;

void SingleContentView::setInputs(const Inputs &in)
{
    const TitleDisplay::SingleDisplayValues &v = in.values;
    if (v.posterUrl != m_shown->posterUrl) {
        m_shown->posterUrl = v.posterUrl;
        m_poster->setImageUrl(v.posterUrl);
    }
    if (v.backdropUrl != m_shown->backdropUrl) {
        m_shown->backdropUrl = v.backdropUrl;
        m_backdrop->setImageUrl(v.backdropUrl);
    }
    m_panel->setValues(v);
    if (m_shown->tabBar.changes({v.tabs, v.activeTab}))
        m_tabBar->fill({new SingleTabBar(v.tabs, v.activeTab, m_handlers.onSelectTab)});
    if (m_shown->tabView.changes(tabViewKeyOf(in)))
        m_tabView->fill({buildSingleTabView(v, m_handlers.tabs, in.downloadLoading, in.downloadError, m_tabWidth,
                                            in.commentsView, in.downloadView)});
    // What changed is laid out now, from the innermost layouts out: a layout asks its widget's
    // parent again only a turn of the loop later, level by level, and the content's height and the
    // next frame would meet the sizes the parts had before.
    const QList<QWidget *> parts = findChildren<QWidget *>();
    // findChildren lists a parent before its children, so walking the list backwards activates the
    // inner layouts first and each outer one then works with sizes already up to date. It runs
    // after the fills so that new parts are included.
    for (auto part = parts.crbegin(); part != parts.crend(); ++part)
        if (QLayout *layout = (*part)->layout())
            layout->activate();
}

namespace {

// The rows whose place the user scrolls to and a rebuild keeps.
const QStringList &keptRows()
{
    static const QStringList names{QStringLiteral("castRow"), QStringLiteral("userListsRow")};
    return names;
}

} // namespace

SingleContentCarryOver SingleContentCarryOver::of(const QWidget *content)
{
    // Holds plain values and no pointers into the content, so the old widget may be deleted before
    // applyTo runs. A null content gives an empty object, with which applyTo changes nothing.
    SingleContentCarryOver carried;
    if (!content)
        return carried;
    for (const QString &name : keptRows())
        if (const auto *row = content->findChild<HorizontalStrip *>(name))
            carried.m_rows.append({name, row->itemCount(), row->offset()});
    if (const auto *toggle =
            content->findChild<TitleControls::WatchlistToggleButton *>(QStringLiteral("watchlistToggle"))) {
        const TitleControls::WatchlistToggleButton::Look look = toggle->look();
        carried.m_watchlistLook = std::make_pair(look.inWatchlist, look.busy);
    }
    return carried;
}

void SingleContentCarryOver::applyTo(QWidget *content) const
{
    if (!content)
        return;
    for (const Row &kept : m_rows) {
        // Null when the new content has no such row; the kept offset is then skipped.
        auto *row = content->findChild<HorizontalStrip *>(kept.name);
        // A changed number of items opens the row at its start again.
        if (row && row->itemCount() == kept.itemCount)
            row->restoreOffset(kept.offset);
    }
    if (m_watchlistLook)
        if (auto *toggle =
                content->findChild<TitleControls::WatchlistToggleButton *>(QStringLiteral("watchlistToggle")))
            toggle->continueFrom({m_watchlistLook->first, m_watchlistLook->second});
}

#include "features/title/views/single_content_view.h"

#include "ui/theme/app_theme.h"
#include "ui/cards/network_cover_image.h"
#include "features/title/views/title_controls.h"
#include "features/title/views/horizontal_strip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace {

// The shades over the backdrop that keep the text readable: darker towards the bottom, towards
// the left (where the panel's text ends) and around the edges.
void paintBackdropShade(QPainter &p, const QRectF &r)
{
    QLinearGradient vertical(r.topLeft(), r.bottomLeft());
    vertical.setColorAt(0, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0x6E)));
    vertical.setColorAt(0.55, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0xAA)));
    vertical.setColorAt(1, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0xFA)));
    p.fillRect(r, vertical);
    QLinearGradient horizontal(r.topRight(), r.topLeft());
    horizontal.setColorAt(0, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0x3C)));
    horizontal.setColorAt(1, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0xBE)));
    p.fillRect(r, horizontal);
    QRadialGradient radial(r.center(), std::max(r.width(), r.height()) * 0.75);
    radial.setColorAt(0, AppTheme::color(AppTheme::Colors::clear));
    radial.setColorAt(1, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0x8C)));
    p.fillRect(r, radial);
}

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
        layout->addWidget(child);
        m_cover->lower();
    }

protected:
    void resizeEvent(QResizeEvent *) override { m_cover->setGeometry(rect()); }

private:
    NetworkCoverImage *m_cover;
};

QWidget *posterPanel(const QString &url, int width)
{
    auto *poster = new NetworkCoverImage(url, CornerRadii::all(16), nullptr, Qt::AlignTop | Qt::AlignHCenter);
    poster->setObjectName(QStringLiteral("singlePoster"));
    poster->setFixedSize(width, qRound(width * 1.5));
    return poster;
}

} // namespace

int SingleContentView::posterWidth(int width)
{
    return std::clamp(qRound(0.24 * width), 220, 360);
}

SingleContentView::SingleContentView(const Inputs &in, const SingleContentHandlers &handlers, int width, int formWidth,
                                     QWidget *parent)
    : QWidget(parent), m_wide(isWideForm(formWidth))
{
    setObjectName(QStringLiteral("singleContent"));
    const TitleDisplay::SingleDisplayValues &v = in.values;
    const int poster = posterWidth(formWidth);
    constexpr int kSide = 32;

    auto *hero = new QWidget;
    hero->setObjectName(m_wide ? QStringLiteral("singleHeroWide") : QStringLiteral("singleHeroNarrow"));
    auto *heroColumn = new QVBoxLayout(hero);
    heroColumn->setContentsMargins(kSide, 28, kSide, 0);
    heroColumn->setSpacing(24);
    QWidget *panel = buildSingleInfoPanel(v, handlers);
    if (m_wide) {
        auto *row = new QHBoxLayout;
        row->setSpacing(32);
        row->addWidget(posterPanel(v.posterUrl, poster), 0, Qt::AlignTop);
        row->addWidget(panel, 1, Qt::AlignTop);
        heroColumn->addLayout(row);
    } else {
        heroColumn->addWidget(posterPanel(v.posterUrl, poster), 0, Qt::AlignHCenter);
        heroColumn->addWidget(panel);
    }
    heroColumn->addWidget(new SingleTabBar(v.tabs, v.activeTab, handlers.onSelectTab));

    auto *band = new QWidget;
    band->setObjectName(QStringLiteral("singleTabBand"));
    band->setAutoFillBackground(true);
    QPalette bandPalette = band->palette();
    bandPalette.setColor(QPalette::Window, AppTheme::color(AppTheme::Colors::titleBand));
    band->setPalette(bandPalette);
    auto *bandColumn = new QVBoxLayout(band);
    bandColumn->setContentsMargins(kSide, 24, kSide, 40);
    bandColumn->addWidget(buildSingleTabView(v, handlers.tabs, in.downloadLoading, in.downloadError, width - 2 * kSide,
                                             in.commentsView, in.downloadView));
    bandColumn->addStretch(1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SingleBackdrop(v.backdropUrl, hero));
    column->addWidget(band, 1);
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

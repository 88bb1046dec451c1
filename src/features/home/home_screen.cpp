/*
 * Builds the whole home page in the constructor from the view data and does not update it
 * afterwards. The sections run down one vertical scroll area: a text section becomes a notice, and
 * a rail becomes a heading over a strip of card tiles that scrolls by itself. Parents own all the
 * widgets, so nothing here is deleted by hand.
 */
#include "features/home/home_screen.h"

#include "app/theme/app_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Plain text format keeps Qt from guessing: a title from the feed that looks like markup is shown
// as its letters and not rendered.
QLabel *plainLabel(const QString &text, QFont font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

QWidget *cardTile(const HomeMediaItem &item, HomeRailLayout layout, QWidget *parent)
{
    auto *tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("homeCard"));
    // The strip height in railRow() depends on the same layout and is 4 pixels more than the tile,
    // 124 for 120 and 194 for 190. Change both together, or the tiles are cut off.
    tile->setFixedSize(layout == HomeRailLayout::updatedSeriesGrid ? QSize(260, 120) : QSize(150, 190));
    // The selector limits the rule to the tile. Without it the labels inside would inherit the
    // border and background as well.
    tile->setStyleSheet(QStringLiteral("#homeCard { background: #0E1318; border: 1px solid #1E2630; border-radius: 10px; }"));
    auto *v = new QVBoxLayout(tile);
    v->setContentsMargins(10, 10, 10, 10);
    auto *title = plainLabel(item.title, AppTheme::font(AppTheme::TextRole::titleSmall), tile);
    title->setWordWrap(true);
    v->addWidget(title);
    if (item.faName && *item.faName != item.title)
        v->addWidget(plainLabel(*item.faName, AppTheme::font(AppTheme::TextRole::bodyMedium), tile));
    // Missing values leave no gap or stray separator: a year 2020 and a rating 8.1 without labels
    // give "2020 · 8.1", and with none of the four no line is added.
    QStringList badges;
    if (item.releaseYear)
        badges << *item.releaseYear;
    if (item.ratingText)
        badges << *item.ratingText;
    if (item.seasonLabel)
        badges << *item.seasonLabel;
    if (item.episodeLabel)
        badges << *item.episodeLabel;
    v->addStretch(1);
    if (!badges.isEmpty()) {
        auto *meta = plainLabel(badges.join(QStringLiteral(" · ")), AppTheme::font(AppTheme::TextRole::labelSmall), tile);
        meta->setStyleSheet(QStringLiteral("color: #D79608;"));
        v->addWidget(meta);
    }
    return tile;
}

QWidget *railRow(const HomeRail &rail, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    auto *heading = plainLabel(rail.title, AppTheme::font(AppTheme::TextRole::titleMedium, 18, 500), box);
    heading->setObjectName(QStringLiteral("homeRailTitle"));
    v->addWidget(heading);
    auto *scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *strip = new QWidget(scroll);
    auto *h = new QHBoxLayout(strip);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    for (const HomeMediaItem &item : rail.items)
        h->addWidget(cardTile(item, rail.layout, strip));
    // Takes the spare width, so a few cards stay together at the start of the strip.
    h->addStretch(1);
    scroll->setWidget(strip);
    scroll->setFixedHeight(rail.layout == HomeRailLayout::updatedSeriesGrid ? 124 : 194);
    v->addWidget(scroll);
    return box;
}

} // namespace

HomeScreen::HomeScreen(HomeViewData viewData, QWidget *parent) : QWidget(parent), m_viewData(std::move(viewData))
{
    setObjectName(QStringLiteral("homeScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(32, 24, 32, 24);
    v->setSpacing(20);

    // Read from the member, since the parameter has been moved from. A feed without sections shows
    // its rails in their order instead.
    QList<HomeFeedSection> sections = m_viewData.sections;
    if (sections.isEmpty())
        for (const HomeRail &rail : m_viewData.rails)
            sections.append(HomeFeedSection::rail(rail));
    for (const HomeFeedSection &section : sections) {
        if (section.type == HomeFeedSectionType::text && section.textWidget) {
            auto *notice = plainLabel(section.textWidget->text, AppTheme::font(AppTheme::TextRole::bodyLarge), content);
            notice->setObjectName(QStringLiteral("homeNotice"));
            notice->setWordWrap(true);
            notice->setStyleSheet(QStringLiteral("background: #121212; border-radius: 8px; padding: 10px;"));
            v->addWidget(notice);
        } else if (section.homeRail) {
            v->addWidget(railRow(*section.homeRail, content));
        }
    }
    v->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

/*
 * Turns a stored feed plan into a column of widgets. The constructor keeps the plan, and build()
 * reads it to make either the empty-state card or the hero and the sections. A click inside those
 * widgets comes back through lambdas that look up the view's public callbacks at that moment and
 * do nothing when the callback is unset.
 */
#include "features/home/views/home_feed_view.h"

#include "ui/theme/app_theme.h"
#include "ui/rtl.h"
#include "features/home/views/home_text_notice.h"
#include "features/home/views/poster_rail.h"
#include "features/home/views/top_hero_slider.h"
#include "features/home/views/updated_series_rail.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *feedText(const QString &text, const QFont &font, QRgb color)
{
    return makeTextBlock(text, font, AppTheme::color(color));
}

} // namespace

HomeFeedView::HomeFeedView(HomeFeedPlan plan, QWidget *parent) : QWidget(parent), m_plan(std::move(plan))
{
    setObjectName(QStringLiteral("home-feed-content"));
}

// Meant to run once per view: the layout is installed on this widget, and Qt refuses a second
// layout on a widget that has one.
void HomeFeedView::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_plan.empty) {
        // The stretches share the spare height one to two, so the card sits above the middle: 300
        // spare pixels put 100 above it and 200 below.
        column->addStretch(1);
        column->addWidget(buildEmptyState(), 0, Qt::AlignHCenter);
        column->addStretch(2);
        return;
    }
    const auto openSingle = [this](const HomeMediaItem &item) {
        if (onOpenTitle)
            onOpenTitle(TitleRef::ofCard(item));
    };
    if (!m_plan.heroItems.isEmpty()) {
        // The hero goes straight into the column, outside the inset of the sections, so it spans
        // the full width.
        auto *hero = new TopHeroSlider(m_plan.heroItems, openSingle);
        hero->setObjectName(QStringLiteral("hero-slider"));
        column->addWidget(hero);
        column->addSpacing(kGap);
    }
    auto *sections = new QVBoxLayout();
    sections->setContentsMargins(kSideInset, 0, kSideInset, 0);
    sections->setSpacing(0);
    for (const HomeFeedSection &section : m_plan.sections) {
        QWidget *view = nullptr;
        // A text section without its text widget falls through to the rail test, and a section
        // with neither leaves view null.
        if (section.type == HomeFeedSectionType::text && section.textWidget) {
            view = new HomeTextNotice(section.textWidget->text);
            view->setObjectName(QStringLiteral("text-notice"));
        } else if (section.homeRail) {
            // The archive callback below captures this copy by value, so it doesn't depend on the
            // plan's storage.
            const HomeRail rail = *section.homeRail;
            if (rail.layout == HomeRailLayout::updatedSeriesGrid) {
                view = new UpdatedSeriesRail(rail.title, rail.items, openSingle);
            } else {
                view = new PosterRail(rail.title, rail.items, openSingle, [this, rail] {
                    if (onOpenArchiveForRail)
                        onOpenArchiveForRail(rail);
                });
            }
            view->setObjectName(QStringLiteral("rail-") + rail.id);
        }
        // Skipping here also skips the gap, so an unusable section leaves no hole in the column.
        if (!view)
            continue;
        sections->addWidget(view);
        sections->addSpacing(kGap);
    }
    column->addLayout(sections);
    column->addStretch(1);
}

// The card is returned without a parent; adding it to the column in build() gives it one.
QWidget *HomeFeedView::buildEmptyState()
{
    auto *card = new QWidget();
    card->setObjectName(QStringLiteral("home-feed-empty"));
    card->setMaximumWidth(520);
    // A child widget doesn't paint its palette's Window colour unless this is on.
    card->setAutoFillBackground(true);
    QPalette p = card->palette();
    p.setColor(QPalette::Window, AppTheme::color(AppTheme::Colors::surface));
    card->setPalette(p);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addWidget(feedText(QStringLiteral("محتوای صفحه اصلی در دسترس نیست"),
                               AppTheme::font(AppTheme::TextRole::titleLarge), AppTheme::Colors::text));
    layout->addWidget(
        feedText(QString::fromUtf16(u"داده\u200Cای برای نمایش دریافت نشد. اتصال سرور یا کش محلی را بررسی کنید "
                                    u"و در صورت نیاز از آرشیو وارد برنامه شوید."),
                 AppTheme::font(AppTheme::TextRole::bodyMedium), AppTheme::Colors::mutedText));
    auto *button = new QPushButton(QStringLiteral("رفتن به آرشیو"));
    button->setObjectName(QStringLiteral("open-archive"));
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("role", QStringLiteral("filled"));
    connect(button, &QPushButton::clicked, this, [this] {
        if (onOpenArchive)
            onOpenArchive();
    });
    layout->addWidget(button, 0, Rtl::alignRight);
    return card;
}

#include "ui/theme/app_theme.h"
#include "features/title/views/single_content_view.h"
#include "ui/elided_text.h"
#include "features/title/views/title_controls.h"
#include "ui/flow_layout.h"
#include "features/title/views/horizontal_strip.h"
#include "ui/rtl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace TitleControls;
using namespace TitleDisplay;

namespace {

QString text(const OptionalText &t)
{
    return t.value_or(QString()).trimmed();
}

// A row of people or places: the label and ":" in a column of 108, then the names as pills at the
// right end of the rest, scrolling (opening at the far end) when wider.
QWidget *linkedInfoRow(const QString &label, const QStringList &values, const SingleContentHandlers &h)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("linkedInfoRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *caption = makePlainLabel(label + QStringLiteral(":"));
    caption->setFont(AppTheme::font(AppTheme::TextRole::labelLarge));
    setTextColor(caption, AppTheme::color(kMuted));
    caption->setFixedWidth(108);
    caption->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
    layout->addWidget(caption);
    auto *strip = new HorizontalStrip(8);
    strip->setOpenReversed(true);
    for (const QString &value : values) {
        auto open = h.tabs.onOpenArchiveField;
        strip->addItem(new TextPill(value, true, [open, label, value] {
            if (open)
                open(label, value);
        }));
    }
    layout->addWidget(strip, 1);
    return row;
}

} // namespace

QWidget *buildSingleInfoPanel(const SingleDisplayValues &v, const SingleContentHandlers &h)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("singleInfoPanel"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Title and bookmark.
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    QLabel *title = TitleControls::textBlock(v.shownTitle, AppTheme::font(AppTheme::TextRole::headlineMedium, 30, 700),
                                             AppTheme::color(AppTheme::Colors::onSurface));
    title->setObjectName(QStringLiteral("singleTitle"));
    titleRow->addWidget(title, 1);
    titleRow->addWidget(new WatchlistToggleButton(v.inWatchlist, v.watchlistBusy, h.onToggleWatchlist), 0,
                        Qt::AlignTop);
    column->addLayout(titleRow);

    if (v.faName && !v.faName->isEmpty()) {
        QLabel *fa = TitleControls::textBlock(*v.faName, AppTheme::font(AppTheme::TextRole::titleMedium),
                                              AppTheme::color(kLight));
        fa->setObjectName(QStringLiteral("singleFaName"));
        column->addWidget(fa);
    }

    if (v.loadError) {
        auto *errorRow = new QHBoxLayout;
        errorRow->setSpacing(8);
        errorRow->addStretch(1);
        // Painted line by line: a wrapping label sized to its text draws a right-to-left line
        // that ends at a wrap one blank further left, cutting its last word at the edge.
        auto *error = new ElidedText(*v.loadError, 0);
        error->setObjectName(QStringLiteral("singleLoadError"));
        error->setColor(AppTheme::color(kAmber));
        errorRow->addWidget(error);
        auto *retry = new QPushButton(QStringLiteral("تلاش مجدد"));
        retry->setObjectName(QStringLiteral("singleRetry"));
        retry->setCursor(Qt::PointingHandCursor);
        retry->setFlat(true);
        retry->setStyleSheet(
            QStringLiteral(
                "QPushButton { color: %1; background: transparent; border: none; font-weight: 600; padding: 4px 8px; }")
                .arg(AppTheme::cssColor(AppTheme::Colors::primary)));
        QObject::connect(retry, &QPushButton::clicked, retry, [onRetry = h.onRetry] {
            if (onRetry)
                onRetry();
        });
        errorRow->addWidget(retry);
        column->addLayout(errorRow);
    }

    // Chips: IMDb, running time, year (opens the archive), genres (each opens the archive).
    auto *chips = new HorizontalStrip(8);
    chips->setObjectName(QStringLiteral("singleChips"));
    if (v.imdbRate)
        chips->addItem(new ImdbChip(*v.imdbRate, text(v.voteCount)));
    if (v.runtime)
        chips->addItem(new TextPill(*v.runtime, false, nullptr));
    if (v.year) {
        auto open = h.onOpenArchiveByYear;
        const QString year = *v.year;
        chips->addItem(new TextPill(year, true, [open, year] {
            if (open)
                open(year);
        }));
    }
    for (const QString &genre : v.genres) {
        auto open = h.onOpenArchiveByGenre;
        chips->addItem(new TextPill(genre, true, [open, genre] {
            if (open)
                open(genre);
        }));
    }
    if (chips->itemCount() > 0)
        column->addWidget(chips);
    else
        delete chips;

    // Actions, right under the chips rather than last under the votes: the first view of the page
    // shows them whole at any length of the plot.
    column->addWidget(sectionDivider());
    auto *actions = new HorizontalStrip(10);
    actions->setObjectName(QStringLiteral("singleActions"));
    actions->setOpenReversed(true);
    const QColor primary = AppTheme::color(AppTheme::Colors::primary);
    actions->addItem(new ActionButton(v.isSeries ? QStringLiteral("پخش آخرین قسمت") : QStringLiteral("پخش آنلاین"),
                                      {primary, AppTheme::color(AppTheme::Colors::onPrimary), false},
                                      QStringLiteral("ic_player_play"), true, h.onPlay));
    auto onSelect = h.onSelectTab;
    auto onDownload = h.onDownload;
    auto *download = new ActionButton(QStringLiteral("دانلود"),
                                      {AppTheme::color(kBlue), AppTheme::color(AppTheme::Colors::onSurface), false},
                                      QStringLiteral("ic_bottom_download"), true, [onSelect, onDownload] {
                                          if (onDownload)
                                              onDownload();
                                          else if (onSelect)
                                              onSelect(SingleTab::download);
                                      });
    download->setObjectName(QStringLiteral("singleDownloadAction"));
    actions->addItem(download);
    actions->addItem(new ActionButton(QStringLiteral("پخش تریلر"),
                                      {QColor(), AppTheme::color(AppTheme::Colors::onSurface), true},
                                      QStringLiteral("ic_history_play"), !text(v.trailerUrl).isEmpty(), h.onTrailer));
    if (v.isSeries)
        actions->addItem(new ActionButton(QStringLiteral("نمایش قسمت\u200Cها"),
                                          {QColor(), AppTheme::color(AppTheme::Colors::onSurface), true},
                                          QStringLiteral("ic_player_episodes"), true, h.onEpisodes));
    column->addWidget(actions);
    column->addWidget(sectionDivider());
    QLabel *plot =
        TitleControls::textBlock(v.plot, AppTheme::font(AppTheme::TextRole::bodyLarge), AppTheme::color(kLight));
    plot->setObjectName(QStringLiteral("singlePlot"));
    column->addWidget(plot);

    const struct
    {
        const char16_t *label;
        OptionalText value;
    } people[] = {{u"ستارگان", v.stars}, {u"کارگردان", v.director}, {u"نویسنده", v.writer}, {u"کشور", v.country}};
    QList<QWidget *> rows;
    for (const auto &person : people) {
        const QStringList items = splitArchiveItems(person.value);
        if (!items.isEmpty())
            rows.append(linkedInfoRow(QString::fromUtf16(person.label), items, h));
    }
    if (!rows.isEmpty()) {
        column->addWidget(sectionDivider());
        for (QWidget *row : rows)
            column->addWidget(row);
    }

    // Votes: like, dislike and the satisfaction line, wrapping.
    column->addWidget(sectionDivider());
    auto *votes = new QWidget;
    votes->setObjectName(QStringLiteral("singleVotes"));
    auto *flow = new FlowLayout(votes, 10, 8);
    auto onVote = h.onVote;
    flow->addWidget(
        new VoteButton(QStringLiteral("پسندیدم"), v.likes, QStringLiteral("ic_thumb_up"), v.userVote == true, [onVote] {
            if (onVote)
                onVote(true);
        }));
    flow->addWidget(new VoteButton(QStringLiteral("نپسندیدم"), v.dislikes, QStringLiteral("ic_thumb_down"),
                                   v.userVote == false, [onVote] {
                                       if (onVote)
                                           onVote(false);
                                   }));
    // The percent sign before the number, as Persian text sets it (and the user panel's gauge):
    // drawn at the number's left.
    QLabel *satisfaction =
        makePlainLabel(QStringLiteral("%") + QString::number(v.satisfaction) + QStringLiteral(" رضایت براساس (")
                       + QString::number(v.totalVotes) + QStringLiteral(" رای کاربران)"));
    satisfaction->setObjectName(QStringLiteral("singleSatisfaction"));
    satisfaction->setFont(AppTheme::font(AppTheme::TextRole::bodyMedium));
    setTextColor(satisfaction, AppTheme::color(kMuted));
    satisfaction->setMinimumHeight(38);
    flow->addWidget(satisfaction);
    column->addWidget(votes);

    for (const OptionalText &notice : {v.notice1, v.notice2})
        if (!text(notice).isEmpty())
            column->addWidget(heroNoticeBox(text(notice)));

    return panel;
}

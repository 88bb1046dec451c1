/*
 * Builds the information column that goes with the poster and updates it in place. The constructor
 * creates the frame once, with labels and buttons that last as long as the panel and empty slots
 * for the parts that vary in shape, then calls setValues for the first fill. setValues changes the
 * lasting widgets directly, and makes a slot's part again only when the values in its key differ
 * from those last shown. The row builders work from the values and the handlers copied into Parts,
 * and their controls do no more than call those handlers.
 */
#include "ui/theme/app_theme.h"
#include "features/title/views/single_content_view.h"
#include "ui/elided_text.h"
#include "features/title/views/title_controls.h"
#include "ui/flow_layout.h"
#include "features/title/views/horizontal_strip.h"
#include "ui/rtl.h"
#include "core/text/bidi_text.h"
#include "features/title/views/part_slot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace TitleControls;
using namespace TitleDisplay;

namespace {

QString text(const OptionalText &t)
{
    // A missing text and one of blanks alone both come out empty, so callers need a single isEmpty
    // test.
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
    // The same width in each row, so the pills of rows standing under one another begin at the
    // same place.
    caption->setFixedWidth(108);
    caption->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
    layout->addWidget(caption);
    auto *strip = new HorizontalStrip(8);
    strip->setOpenReversed(true);
    for (const QString &value : values) {
        // Copies go into the pill's callback because it runs after this function has returned. The
        // handler gets the label without the colon that was added for the caption.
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

namespace {

// What the parts of the panel that are made again show.
struct ErrorKey
{
    OptionalText error;
    friend bool operator==(const ErrorKey &, const ErrorKey &) = default;
};

struct ChipsKey
{
    // Must hold all that chipsRow reads; a value missing here would change without the chips being
    // made again.
    OptionalText imdbRate, voteCount, runtime, year;
    QStringList genres;
    friend bool operator==(const ChipsKey &, const ChipsKey &) = default;
};

struct ActionsKey
{
    bool isSeries = false;
    // Only whether there is a trailer: the button calls onTrailer without an address, so a
    // different address does not need new buttons.
    bool hasTrailer = false;
    friend bool operator==(const ActionsKey &, const ActionsKey &) = default;
};

struct PeopleKey
{
    OptionalText stars, director, writer, country;
    friend bool operator==(const PeopleKey &, const PeopleKey &) = default;
};

struct NoticesKey
{
    QString notice1, notice2;
    friend bool operator==(const NoticesKey &, const NoticesKey &) = default;
};

QWidget *errorRow(const QString &message, const SingleContentHandlers &h)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addStretch(1);
    // Painted line by line: a wrapping label sized to its text draws a right-to-left line
    // that ends at a wrap one blank further left, cutting its last word at the edge.
    auto *error = new ElidedText(message, 0);
    error->setObjectName(QStringLiteral("singleLoadError"));
    error->setColor(AppTheme::color(kAmber));
    layout->addWidget(error);
    auto *retry = new QPushButton(QStringLiteral("تلاش مجدد"));
    retry->setObjectName(QStringLiteral("singleRetry"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setFlat(true);
    retry->setStyleSheet(
        QStringLiteral(
            "QPushButton { color: %1; background: transparent; border: none; font-weight: 600; padding: 4px 8px; }")
            .arg(AppTheme::cssColor(AppTheme::Colors::primary)));
    // The handler is copied into the connection, which ends with the button. It is tested before
    // the call because calling an empty std::function throws std::bad_function_call.
    QObject::connect(retry, &QPushButton::clicked, retry, [onRetry = h.onRetry] {
        if (onRetry)
            onRetry();
    });
    layout->addWidget(retry);
    return row;
}

// Chips: IMDb, running time, year (opens the archive), genres (each opens the archive); none when
// there is nothing to show.
QWidget *chipsRow(const SingleDisplayValues &v, const SingleContentHandlers &h)
{
    auto *chips = new HorizontalStrip(8);
    chips->setObjectName(QStringLiteral("singleChips"));
    // The vote count goes only into this chip, so without a rating it is not shown here.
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
    // The strip has no parent yet, so an empty one has to be deleted here; the null result makes
    // setValues fill the slot with an empty list.
    if (chips->itemCount() > 0)
        return chips;
    delete chips;
    return nullptr;
}

QWidget *actionsRow(const SingleDisplayValues &v, const SingleContentHandlers &h)
{
    auto *actions = new HorizontalStrip(10);
    actions->setObjectName(QStringLiteral("singleActions"));
    actions->setOpenReversed(true);
    const QColor primary = AppTheme::color(AppTheme::Colors::primary);
    // isSeries picks the caption here and adds the episodes button below, so a series gets four
    // buttons and any other title three.
    actions->addItem(new ActionButton(v.isSeries ? QStringLiteral("پخش آخرین قسمت") : QStringLiteral("پخش آنلاین"),
                                      {primary, AppTheme::color(AppTheme::Colors::onPrimary), false},
                                      QStringLiteral("ic_player_play"), true, h.onPlay));
    auto onSelect = h.onSelectTab;
    auto onDownload = h.onDownload;
    auto *download = new ActionButton(QStringLiteral("دانلود"),
                                      {AppTheme::color(kBlue), AppTheme::color(AppTheme::Colors::onSurface), false},
                                      QStringLiteral("ic_bottom_download"), true, [onSelect, onDownload] {
                                          // onDownload wins when it is set; selecting the download
                                          // tab is the fallback, and with neither handler a click
                                          // does nothing.
                                          if (onDownload)
                                              onDownload();
                                          else if (onSelect)
                                              onSelect(SingleTab::download);
                                      });
    download->setObjectName(QStringLiteral("singleDownloadAction"));
    actions->addItem(download);
    // Added whether or not there is a trailer; a missing or blank address passes false where the
    // other buttons pass true.
    actions->addItem(new ActionButton(QStringLiteral("پخش تریلر"),
                                      {QColor(), AppTheme::color(AppTheme::Colors::onSurface), true},
                                      QStringLiteral("ic_history_play"), !text(v.trailerUrl).isEmpty(), h.onTrailer));
    if (v.isSeries)
        actions->addItem(new ActionButton(QStringLiteral("نمایش قسمت\u200Cها"),
                                          {QColor(), AppTheme::color(AppTheme::Colors::onSurface), true},
                                          QStringLiteral("ic_player_episodes"), true, h.onEpisodes));
    return actions;
}

// The people and places, under a divider: none when there are none.
QList<QWidget *> peopleRows(const SingleDisplayValues &v, const SingleContentHandlers &h)
{
    // The order here is the order of the rows. Each label is also what linkedInfoRow hands to
    // onOpenArchiveField when a pill is pressed, so rewording one changes what that handler
    // receives.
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
    // Added only once the rows are known, so the divider never stands alone. With just stars and
    // country set, the list holds three widgets: the divider and two rows.
    if (!rows.isEmpty())
        rows.prepend(sectionDivider());
    return rows;
}

// A label's plain text, set only when it changes (a label set again measures its text again).
void showText(QLabel *label, const QString &text)
{
    // The comparison uses the isolated form because that is what the label holds; comparing the
    // raw text would find a difference each time for text that the isolation alters.
    const QString shown = BidiText::withSignedRunsIsolated(text);
    if (label->text() != shown)
        label->setText(shown);
}

} // namespace

// The panel's parts that follow its values, and what the parts made again were made for.
struct SingleInfoPanel::Parts
{
    // A copy, because setValues makes parts again when the constructor's argument may be long
    // gone.
    SingleContentHandlers handlers;
    QLabel *title = nullptr;
    WatchlistToggleButton *watchlist = nullptr;
    PartSlot *faName = nullptr;
    PartSlot *error = nullptr;
    PartSlot *chips = nullptr;
    PartSlot *actions = nullptr;
    QLabel *plot = nullptr;
    PartSlot *people = nullptr;
    VoteButton *like = nullptr;
    VoteButton *dislike = nullptr;
    QLabel *satisfaction = nullptr;
    PartSlot *notices = nullptr;
    // What each slot was last filled for. Filling a slot without asking its key would leave the
    // two out of step.
    ShownKey<QString> faNameShown;
    ShownKey<ErrorKey> errorShown;
    ShownKey<ChipsKey> chipsShown;
    ShownKey<ActionsKey> actionsShown;
    ShownKey<PeopleKey> peopleShown;
    ShownKey<NoticesKey> noticesShown;
};

SingleInfoPanel::SingleInfoPanel(const SingleDisplayValues &v, const SingleContentHandlers &h, QWidget *parent)
    : QWidget(parent), m_parts(std::make_unique<Parts>())
{
    Parts &m = *m_parts;
    m.handlers = h;
    setObjectName(QStringLiteral("singleInfoPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Title and bookmark.
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    m.title = TitleControls::textBlock(v.shownTitle, AppTheme::font(AppTheme::TextRole::headlineMedium, 30, 700),
                                       AppTheme::color(AppTheme::Colors::onSurface));
    m.title->setObjectName(QStringLiteral("singleTitle"));
    titleRow->addWidget(m.title, 1);
    m.watchlist = new WatchlistToggleButton(v.inWatchlist, v.watchlistBusy, h.onToggleWatchlist);
    titleRow->addWidget(m.watchlist, 0, Qt::AlignTop);
    column->addLayout(titleRow);

    // Slots go into the column even while they are empty, which fixes the order of the parts
    // whatever is filled later.
    m.faName = new PartSlot;
    column->addWidget(m.faName);

    m.error = new PartSlot;
    column->addWidget(m.error);
    m.chips = new PartSlot;
    column->addWidget(m.chips);

    // Actions, right under the chips rather than last under the votes: the first view of the page
    // shows them whole at any length of the plot.
    column->addWidget(sectionDivider());
    m.actions = new PartSlot;
    column->addWidget(m.actions);
    column->addWidget(sectionDivider());
    m.plot =
        TitleControls::textBlock(QString(), AppTheme::font(AppTheme::TextRole::bodyLarge), AppTheme::color(kLight));
    m.plot->setObjectName(QStringLiteral("singlePlot"));
    column->addWidget(m.plot);

    // This slot and the one for notices can hold several widgets, and both are given 14, the same
    // number as the column's spacing.
    m.people = new PartSlot(14);
    column->addWidget(m.people);

    // Votes: like, dislike and the satisfaction line, wrapping.
    column->addWidget(sectionDivider());
    auto *votes = new QWidget;
    votes->setObjectName(QStringLiteral("singleVotes"));
    auto *flow = new FlowLayout(votes, 10, 8);
    auto onVote = h.onVote;
    // If userVote holds no value it equals neither true nor false, so neither button is marked.
    m.like =
        new VoteButton(QStringLiteral("پسندیدم"), v.likes, QStringLiteral("ic_thumb_up"), v.userVote == true, [onVote] {
            if (onVote)
                onVote(true);
        });
    flow->addWidget(m.like);
    m.dislike = new VoteButton(QStringLiteral("نپسندیدم"), v.dislikes, QStringLiteral("ic_thumb_down"),
                               v.userVote == false, [onVote] {
                                   if (onVote)
                                       onVote(false);
                               });
    flow->addWidget(m.dislike);
    m.satisfaction = makePlainLabel(QString());
    m.satisfaction->setObjectName(QStringLiteral("singleSatisfaction"));
    m.satisfaction->setFont(AppTheme::font(AppTheme::TextRole::bodyMedium));
    setTextColor(m.satisfaction, AppTheme::color(kMuted));
    m.satisfaction->setMinimumHeight(38);
    flow->addWidget(m.satisfaction);
    column->addWidget(votes);

    m.notices = new PartSlot(14);
    column->addWidget(m.notices);
    // Last, because it reaches into the parts made above through m_parts.
    setValues(v);
}

SingleInfoPanel::~SingleInfoPanel() = default;

void SingleInfoPanel::setValues(const SingleDisplayValues &v)
{
    Parts &m = *m_parts;
    showText(m.title, v.shownTitle);
    m.watchlist->setState(v.inWatchlist, v.watchlistBusy);
    const QString faName = v.faName.value_or(QString());
    // A missing name and an empty one give the same key. For both the slot is filled with an empty
    // list, so an old name does not remain.
    if (m.faNameShown.changes(faName)) {
        QList<QWidget *> line;
        if (!faName.isEmpty()) {
            QLabel *fa = TitleControls::textBlock(faName, AppTheme::font(AppTheme::TextRole::titleMedium),
                                                  AppTheme::color(kLight));
            fa->setObjectName(QStringLiteral("singleFaName"));
            line.append(fa);
        }
        m.faName->fill(line);
    }

    // The same message again leaves the row and its retry button as they are; when the error goes,
    // the empty list takes the row's place.
    if (m.errorShown.changes({v.loadError}))
        m.error->fill(v.loadError ? QList<QWidget *>{errorRow(*v.loadError, m.handlers)} : QList<QWidget *>());
    if (m.chipsShown.changes({v.imdbRate, v.voteCount, v.runtime, v.year, v.genres})) {
        QWidget *chips = chipsRow(v, m.handlers);
        m.chips->fill(chips ? QList<QWidget *>{chips} : QList<QWidget *>());
    }
    // The trailer test must match the one in actionsRow: a blank address counts as none in both.
    if (m.actionsShown.changes({v.isSeries, !text(v.trailerUrl).isEmpty()}))
        m.actions->fill({actionsRow(v, m.handlers)});
    showText(m.plot, v.plot);
    if (m.peopleShown.changes({v.stars, v.director, v.writer, v.country}))
        m.people->fill(peopleRows(v, m.handlers));

    m.like->setValues(v.likes, v.userVote == true);
    m.dislike->setValues(v.dislikes, v.userVote == false);
    // The percent sign before the number, as Persian text sets it (and the user panel's gauge):
    // drawn at the number's left.
    const QString satisfaction = QStringLiteral("%") + QString::number(v.satisfaction)
        + QStringLiteral(" رضایت براساس (") + QString::number(v.totalVotes) + QStringLiteral(" رای کاربران)");
    // With a satisfaction of 87 and 120 votes the string begins with %87 and has 120 inside the
    // brackets.
    showText(m.satisfaction, satisfaction);

    if (m.noticesShown.changes({text(v.notice1), text(v.notice2)})) {
        QList<QWidget *> notices;
        // notice1 comes before notice2 and a blank one is left out, so the slot gets none, one or
        // two boxes.
        for (const OptionalText &notice : {v.notice1, v.notice2})
            if (!text(notice).isEmpty())
                notices.append(heroNoticeBox(text(notice)));
        m.notices->fill(notices);
    }
}

QWidget *buildSingleInfoPanel(const SingleDisplayValues &v, const SingleContentHandlers &h)
{
    // Returned without a parent, so it is the caller's to delete until a layout or a parent widget
    // takes it.
    return new SingleInfoPanel(v, h);
}

/*
 * Shows the artists directory as a paged grid of cards under a search bar with two selectors. The
 * search field and the selectors' sheets only write to the state object; its changed signal leads
 * to rebuild(), which refreshes the selectors and then shows either a first-page state or the
 * grid. The grid asks for its cells through a factory that reads the state's current items, and
 * scrolling it prompts the state to check whether the end is near. The API reaches the state
 * through setContext(), not through the constructor.
 */
#include "features/browse/views/artists_desktop_screen.h"
#include "core/text/shown_text.h"
#include "ui/browse_painted.h"

#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "ui/cards/network_cover_image.h"
#include "core/async/guarded.h"
#include "ui/overlay_host.h"
#include "ui/rtl.h"
#include "ui/widget_presence.h"

#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

using BrowseParts::LabelButton;

namespace {

// A selector's fixed-size button: plain text colour on "any", the primary colour otherwise.
LabelButton::Look selectorLook(bool active)
{
    LabelButton::Look look;
    look.fill = AppTheme::color(AppTheme::Colors::clear);
    look.border = AppTheme::color(AppTheme::Colors::clear);
    look.hoverFill = AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x0E));
    look.text = active ? BrowseParts::color(AppTheme::Colors::primary) : BrowseParts::color(AppTheme::Colors::text);
    // The same height as the search field's minimum, so that the field and both selectors line up
    // in the bar.
    look.height = 44;
    look.padding = 16;
    look.radius = 10;
    look.font = AppTheme::font(AppTheme::TextRole::labelLarge, 14, active ? 700 : 500);
    return look;
}

// The line is painted as the widget's window colour, which a plain child widget fills in only with
// autoFillBackground on. It is made without a parent: the layout it is added to gives it one.
QWidget *divider()
{
    auto *line = new QWidget();
    line->setFixedSize(1, 26);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x24)));
    line->setPalette(pal);
    return line;
}

// The outlined box of the search bar.
class SearchBox final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::color(AppTheme::Colors::outline), 1));
        p.setBrush(BrowseParts::color(AppTheme::Colors::panelFill));
        // A one pixel pen is centred on its path. Moved in by half a pixel, the outline of a 100
        // pixel wide box covers pixels 0 and 99 in full instead of being half cut off at the
        // edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// One artist: the picture over the free height, the English name, the name and the career.
class ArtistCard final : public BrowseParts::TapCard
{
public:
    // The grid fixes the card's height, so the text lines take what they need and the picture,
    // alone with a stretch factor, gets the rest. A card without a career line therefore has a
    // taller picture.
    ArtistCard(const ArtistDirectoryItem &item, std::function<void()> onTap, QWidget *parent)
        : TapCard(std::move(onTap), {}, parent)
    {
        setObjectName(QStringLiteral("artistCard"));
        setAccessibleName(ShownText::capped(item.name.trimmed(), ShownText::kNameLength));
        setCursor(Qt::PointingHandCursor);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 10);
        column->setSpacing(4);
        auto *picture = new NetworkCoverImage(item.imageUrl.trimmed(), CornerRadii::all(12), nullptr,
                                              Qt::AlignTop | Qt::AlignHCenter);
        picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(picture, 1);
        column->addSpacing(4);
        // Adds one centred line below those already there. It captures by reference, so it must
        // not be kept beyond the constructor.
        const auto addLine = [&](const QString &text, const QFont &font, QRgb color, const QString &name) {
            auto *line = new BrowseParts::OneLineText(font, BrowseParts::color(color));
            line->setObjectName(name);
            line->setAlignment(Qt::AlignHCenter);
            // The direction comes from the text itself, so a Latin name reads left to right
            // whatever the direction of the page.
            line->setTextDirection(Qt::LayoutDirectionAuto);
            line->setText(text);
            line->setToolTip(Rtl::plainToolTip(text));
            column->addWidget(line);
        };
        addLine(item.englishName, AppTheme::font(AppTheme::TextRole::titleSmall, 14, 700), AppTheme::Colors::text,
                QStringLiteral("artistEnglishName"));
        addLine(item.name, AppTheme::font(AppTheme::TextRole::bodyMedium, 13, 400), AppTheme::Colors::textMuted,
                QStringLiteral("artistName"));
        // A career of nothing but spaces counts as none, which spares the card an empty line. The
        // two name lines are added even when they are empty.
        if (!item.career.trimmed().isEmpty())
            addLine(item.career, AppTheme::font(AppTheme::TextRole::bodySmall, 11, 400), AppTheme::Colors::panelText,
                    QStringLiteral("artistCareer"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Hovering is read from underMouse() at each paint and not stored, so the border is right
        // only as of the last repaint.
        p.setPen(QPen(underMouse() ? BrowseParts::withOpacity(AppTheme::Colors::primary, 0.7)
                                   : AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x16)),
                      1));
        p.setBrush(AppTheme::color(AppTheme::Colors::tileFill));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

// The choice sheet of a selector: its title, then the options, the current one filled.
class SelectSheet final : public QWidget
{
public:
    // The sheet keeps no selection of its own: pressing an option closes the overlay with that
    // option's value, not its label, and showSelectSheet() receives it as the answer.
    SelectSheet(const QString &title, const ArtistsDesktopScreenState::Options &options, const QString &current,
                QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("artistsSelectSheet"));
        setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 18, 20, 20);
        layout->setSpacing(8);
        QLabel *heading = makeTextBlock(title, AppTheme::font(AppTheme::TextRole::titleMedium, 18, 700),
                                        BrowseParts::color(AppTheme::Colors::text));
        layout->addWidget(heading);
        for (const auto &[value, label] : options) {
            LabelButton::Look look = value == current ? LabelButton::primary() : LabelButton::secondary();
            look.height = 46;
            look.alignment = Rtl::alignRight | Qt::AlignVCenter;
            // The value is copied into the handler, because the click comes long after the loop's
            // reference into the options has ended.
            auto *option = new LabelButton(label, look, [this, v = value] { OverlayHost::closeOverlay(this, v); });
            option->setObjectName(QStringLiteral("artistsOption-") + value);
            option->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            layout->addWidget(option);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(BrowseParts::color(AppTheme::Colors::panelSurface));
        // The shape runs 20 pixels, its corner radius, past the bottom edge. The lower round
        // corners are clipped away, and the sheet looks rounded at the top only.
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 20), 20, 20);
    }
};

} // namespace

// --- rules ---

LazyGridView::Metrics ArtistsDesktopScreen::gridMetrics(int width)
{
    LazyGridView::Metrics m;
    m.sideMargin = 4;
    m.columnGap = 14;
    m.rowGap = 14;
    // Seven columns while each card keeps room for its picture and a name; a narrower place takes
    // fewer, wider cards.
    const double room = width - 2 * m.sideMargin + m.columnGap;
    // n cards need n * 140 + (n - 1) * 14 pixels; the one extra gap in room turns that into a
    // plain division by 154. A width of 1000 gives room 1006, and 1006 / 154 = 6.5 makes six
    // columns; seven start at a width of 1072. At 300 the division gives one, which the clamp
    // raises to two.
    m.columns = std::clamp(int(room / (kMinCardWidth + m.columnGap)), 2, 7);
    // Shares out what the margins and gaps leave: at 1000 with six columns, (1000 - 8 - 70) / 6 is
    // about 153.7. The two-column minimum can push a card below kMinCardWidth (139 at a width of
    // 300), and the floor of 1 keeps the size positive before the grid has a real width.
    m.cellWidth = std::max(1.0, (width - 2 * m.sideMargin - (m.columns - 1) * m.columnGap) / m.columns);
    // A card is 0.84 times as wide as it is tall, so a cell of 153.7 gives rows of about 183.
    m.rowHeight = m.cellWidth / 0.84;
    return m;
}

// --- the screen ---

ArtistsDesktopScreen::ArtistsDesktopScreen(ScreenContext context, QWidget *parent)
    : QWidget(parent), m_navigator(context.navigator), m_state(new ArtistsDesktopScreenState(this))
{
    // Only the navigator is taken from the context here. The API base and the API itself wait for
    // setContext().
    setObjectName(QStringLiteral("artists-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 0);
    layout->setSpacing(16);

    auto *bar = new SearchBox();
    bar->setObjectName(QStringLiteral("artistsSearchBar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 4);
    barLayout->setSpacing(6);
    m_search = new QLineEdit();
    m_search->setObjectName(QStringLiteral("artistsSearch"));
    m_search->setPlaceholderText(QStringLiteral("جستجوی هنرمند"));
    m_search->setAccessibleName(m_search->placeholderText());
    m_search->setAlignment(Rtl::alignRight);
    m_search->setLayoutDirection(Qt::RightToLeft);
    m_search->setFrame(false);
    m_search->setMinimumHeight(44);
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; color: %1; border: none; padding: 0 8px; }")
            .arg(AppTheme::cssColor(AppTheme::Colors::text)));
    // textChanged also fires when the text is set from code, so the state follows the field
    // however it changes.
    connect(m_search, &QLineEdit::textChanged, m_state, &ArtistsDesktopScreenState::setSearchText);
    barLayout->addWidget(m_search, 1);
    barLayout->addWidget(divider());
    // The label stays empty until updateSelectors() fills it at the end of the constructor. The
    // sheet is a coroutine, which a plain click handler cannot await, so it is run detached.
    m_careerButton =
        new LabelButton(QString(), selectorLook(false), [this] { Detached::run(this, showSelectSheet(true)); });
    m_careerButton->setObjectName(QStringLiteral("artistsCareer"));
    // A fixed width keeps the bar still when the label changes or turns bolder for an active
    // choice.
    m_careerButton->setFixedWidth(120);
    barLayout->addWidget(m_careerButton);
    barLayout->addWidget(divider());
    m_genderButton =
        new LabelButton(QString(), selectorLook(false), [this] { Detached::run(this, showSelectSheet(false)); });
    m_genderButton->setObjectName(QStringLiteral("artistsGender"));
    m_genderButton->setFixedWidth(120);
    barLayout->addWidget(m_genderButton);
    layout->addWidget(bar);

    m_grid = new LazyGridView(&ArtistsDesktopScreen::gridMetrics);
    m_grid->setObjectName(QStringLiteral("artistsGrid"));
    // The page's layout has no bottom margin, so that cards scroll right down to the edge; this
    // blank footer gives the last row its space instead.
    auto *bottom = new QWidget();
    bottom->setFixedHeight(24);
    m_grid->setFooter(bottom);
    m_gridPage = new BrowseParts::GridPage(m_grid, QStringLiteral("در حال بارگیری بیشتر..."));
    // The state is the context object, so the connection ends with it and the handler cannot reach
    // a deleted state.
    connect(m_grid, &LazyGridView::scrolled, m_state, [this] { m_state->checkNearEnd(); });
    m_body = new BrowseParts::StateStack(m_gridPage);
    layout->addWidget(m_body, 1);
    // Lets the state ask how much scrolling is left. While a spinner or message stands in place of
    // the grid there is no answer, since the grid's position then says nothing about the list on
    // view.
    m_state->setView(new WidgetPresence(this), [this]() -> std::optional<int> {
        if (!m_body->contentShown())
            return std::nullopt;
        return m_grid->remainingScroll();
    });
    // Connected once the grid, its page and the stack exist, because rebuild() uses all three.
    connect(m_state, &ArtistsDesktopScreenState::changed, this, [this] { rebuild(); });
    updateSelectors();
}

ArtistsDesktopScreen::~ArtistsDesktopScreen() = default;

// Cards look up m_navigator when tapped, so those built earlier follow a new navigator without
// being rebuilt.
void ArtistsDesktopScreen::setContext(ScreenContext context)
{
    m_navigator = context.navigator;
    m_state->setInputs(context.apiBase, context.api);
}

// Both buttons are derived from the state alone; a choice is never written to them directly. A
// value other than "any" gets the active look.
void ArtistsDesktopScreen::updateSelectors()
{
    using State = ArtistsDesktopScreenState;
    m_careerButton->setLabel(State::optionLabel(State::careerOptions(), m_state->career()));
    m_careerButton->setLook(selectorLook(m_state->career() != u"any"));
    m_genderButton->setLabel(State::optionLabel(State::genderOptions(), m_state->gender()));
    m_genderButton->setLook(selectorLook(m_state->gender() != u"any"));
}

// Runs the sheet for either selector: career true is the artist type, false the gender. The flag
// is passed by value, so it is still valid after the wait.
QCoro::Task<> ArtistsDesktopScreen::showSelectSheet(bool career)
{
    OverlayHost *host = OverlayHost::of(this);
    if (!host)
        co_return;
    // The screen can be destroyed while the sheet is open. The guard is taken before the wait and
    // tested first after it, before any member is touched.
    const Guarded guard(this);
    auto *sheet = new SelectSheet(career ? QStringLiteral("نوع هنرمند") : QStringLiteral("جنسیت"),
                                  career ? ArtistsDesktopScreenState::careerOptions()
                                         : ArtistsDesktopScreenState::genderOptions(),
                                  career ? m_state->career() : m_state->gender());
    const QVariant answer = co_await host->open(sheet, OverlayOptions::bottomSheet(520));
    // An invalid answer means that the sheet closed without a choice, and the selection stays as
    // it was.
    if (!guard || !answer.isValid())
        co_return;
    if (career)
        m_state->chooseCareer(answer.toString());
    else
        m_state->chooseGender(answer.toString());
}

void ArtistsDesktopScreen::rebuild()
{
    // Done before the early return below, so the selectors show the current choice even while the
    // first page is loading or has failed.
    updateSelectors();
    const Paging::PagingState<ArtistDirectoryItem> &state = m_state->paging();
    // True means that a first-page state was put up in place of the grid; the grid is then left
    // untouched.
    if (m_body->showFirstPageState(state, std::nullopt, [this] { m_state->resetAndLoad(); }))
        return;
    m_gridFill.show(m_grid, m_state->generation(), int(state.items.size()),
                    [this](int i, const LazyGridView::Metrics &, QWidget *parent) -> QWidget * {
                        // The factory runs whenever the grid needs a cell, possibly after the list
                        // has changed. It therefore reads the items afresh instead of capturing
                        // them, and checks the index against their present number.
                        const QList<ArtistDirectoryItem> &items = m_state->paging().items;
                        if (i < 0 || i >= items.size())
                            return nullptr;
                        // A copy, because the tap handler outlives this call and the list may be
                        // replaced before the card is tapped.
                        const ArtistDirectoryItem item = items[i];
                        return new ArtistCard(
                            item,
                            [this, item] {
                                // An artist without usable names gives no pair, and the navigator
                                // may be gone; in either case the tap does nothing.
                                const auto names = ArtistsDesktopScreenState::artistNames(item);
                                if (names && m_navigator)
                                    m_navigator->openArchiveByArtist(names->first, names->second);
                            },
                            parent);
                    });
    m_body->showContent();
    m_gridPage->setLoadingMore(state.loadingMore);
}

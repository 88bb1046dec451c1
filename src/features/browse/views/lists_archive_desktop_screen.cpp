/*
 * Shows the lists users have made as a scrolling grid of cards, fetched page by page. The state
 * object holds the items and the paging. Its changed signal makes rebuild() choose between
 * spinner, error, empty message and grid, while the grid's scrolling goes back to the state, which
 * asks through a callback how much is left to scroll. The constructor wires these parts and keeps
 * the navigator, but the API access reaches the state only through setContext(). Cards are made by
 * a factory as the grid needs them, and a tap goes to the navigator that is current at that
 * moment.
 */
#include "features/browse/views/lists_archive_desktop_screen.h"
#include "core/text/shown_text.h"
#include "ui/browse_controls.h"
#include "ui/browse_painted.h"

#include "ui/theme/app_theme.h"
#include "ui/cards/network_cover_image.h"
#include "ui/rtl.h"
#include "ui/svg_icon.h"
#include "ui/widget_presence.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr std::chrono::milliseconds kHover{140};
constexpr double kGlowBlur = 28;

// A thin line across the card.
QWidget *hairline()
{
    // Made without a parent: the layout it is added to gives it one. The fill needs
    // autoFillBackground, which paints the palette's Window colour.
    auto *line = new QWidget();
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, BrowseParts::color(AppTheme::Colors::hairline));
    line->setPalette(pal);
    return line;
}

// An icon of assets/icons drawn in one colour.
class Icon final : public QWidget
{
public:
    Icon(const QString &path, int size, const QColor &color, QWidget *parent = nullptr)
        : QWidget(parent), m_path(path), m_color(color)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        SvgIcon::paint(p, QRectF(rect()), m_path, m_color);
    }

private:
    QString m_path;
    QColor m_color;
};

// Drawn over a card's content: the page colour outside its rounded box (so the mosaic keeps the
// card's corners) and the border, faint or amber by the hover share.
class CardFrame final : public QWidget
{
public:
    // The frame covers the whole card, so pointer events have to pass through it to the card
    // below.
    explicit CardFrame(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setHover(double t)
    {
        m_hover = t;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset puts the centre of the 1 px pen in the middle of a pixel, so the
        // border stays within the widget and its straight sides stay sharp.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath inside;
        inside.addRoundedRect(box, 14, 14);
        p.fillPath(outside.subtracted(inside), BrowseParts::color(AppTheme::Colors::pageBackground));
        QColor border = AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x1A));
        // At rest the alpha is 0x1A of 255, about 0.1, and the amber border also starts from 0.1,
        // so the strength does not jump when a hover begins. Halfway through, it is 0.1 + 0.9 *
        // 0.5 = 0.55.
        if (m_hover > 0) {
            border = BrowseParts::color(AppTheme::Colors::primary);
            border.setAlphaF(0.1 + 0.9 * m_hover);
        }
        p.setPen(QPen(border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 14, 14);
    }

private:
    double m_hover = 0;
};

// One public list: the mosaic of up to six posters, the title row and the author row.
class ListsArchiveCard final : public BrowseParts::TapCard
{
public:
    // The most of the card's width the date takes.
    static constexpr double kDateShare = 0.4;

    // The width has to be the cell width the grid will give the card: the mosaic is placed by hand
    // from it and does not follow a later resize. This holds because LazyGridView deletes its
    // cells and builds them again when the cell width changes. A card that is not enabled gets an
    // empty tap function, an arrow cursor and a muted chevron.
    ListsArchiveCard(const UserListArchiveItem &item, double width, bool enabled, std::function<void()> onTap,
                     QWidget *parent)
        : TapCard(enabled ? std::move(onTap) : std::function<void()>(), kHover, parent)
    {
        setObjectName(QStringLiteral("listCard-%1").arg(item.listId));
        setAccessibleName(ShownText::capped(item.title.trimmed(), ShownText::kNameLength));
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        m_frame = new CardFrame(this);
        // The soft accent glow around a hovered card; off (and free) while the pointer is away.
        m_glow = new QGraphicsDropShadowEffect(this);
        m_glow->setObjectName(QStringLiteral("listCardGlow"));
        m_glow->setOffset(0, 0);
        m_glow->setEnabled(false);
        setGraphicsEffect(m_glow);

        auto *column = new QVBoxLayout(this);
        // This 1 px on each side is left for the border that CardFrame draws, and is why the
        // mosaic's inner width is the card's width less 2.
        column->setContentsMargins(1, 1, 1, 1);
        column->setSpacing(0);
        // Six cells in three columns and two rows, 1 px apart, each 1.3 as wide as tall.
        const double inner = width - 2;
        // Two 1 px gaps come off before the split in three. A card 356 wide has an inner width of
        // 354 and cells of 352 / 3 = 117.33 by 90.26; the columns then start at 237, 118 and 0,
        // and the second row at 91.
        const double cellWidth = (inner - 2) / 3;
        const double cellHeight = cellWidth / 1.3;
        auto *mosaic = new QWidget();
        mosaic->setObjectName(QStringLiteral("listMosaic"));
        mosaic->setFixedHeight(int(std::round(ListsArchiveDesktopScreen::mosaicHeight(width))));
        for (int i = 0; i < 6; ++i) {
            const int row = i / 3, col = i % 3;
            // Reading order: the first cell at the right.
            const QRect cell(int(std::round(inner - (col + 1) * cellWidth - col)),
                             int(std::round(row * (cellHeight + 1))), int(std::round(cellWidth)),
                             int(std::round(cellHeight)));
            // Previews past the sixth are not shown, and a list with fewer fills the remaining
            // cells with the placeholder colour, so every card keeps the same height.
            if (i < item.previews.size()) {
                auto *image = new NetworkCoverImage(item.previews[i].imageUrl.value_or(QString()), CornerRadii(),
                                                    nullptr, Qt::AlignTop | Qt::AlignHCenter, mosaic);
                image->setObjectName(QStringLiteral("listPreview"));
                image->setGeometry(cell);
            } else {
                auto *plain = new QWidget(mosaic);
                plain->setObjectName(QStringLiteral("listEmptyCell"));
                plain->setAutoFillBackground(true);
                QPalette pal = plain->palette();
                pal.setColor(QPalette::Window, AppTheme::color(AppTheme::Colors::listCoverPlaceholder));
                plain->setPalette(pal);
                plain->setGeometry(cell);
            }
        }
        column->addWidget(mosaic);
        column->addWidget(hairline());

        auto *titleRow = new QHBoxLayout();
        titleRow->setContentsMargins(14, 10, 14, 10);
        titleRow->setSpacing(8);
        auto *title = new BrowseParts::OneLineText(AppTheme::font(AppTheme::TextRole::titleSmall, 15, 700),
                                                   BrowseParts::color(AppTheme::Colors::text));
        title->setObjectName(QStringLiteral("listTitle"));
        // User-made titles and names keep their own direction: a cut Latin one ends in the ellipsis.
        title->setTextDirection(Qt::LayoutDirectionAuto);
        title->setText(item.title);
        title->setToolTip(Rtl::plainToolTip(item.title));
        titleRow->addWidget(title, 1);
        auto *chevron = new Icon(QStringLiteral("assets/icons/ic_chevron_left.svg"), 18,
                                 enabled ? BrowseParts::color(AppTheme::Colors::text)
                                         : BrowseParts::withOpacity(AppTheme::Colors::panelText, 0.45));
        chevron->setObjectName(enabled ? QStringLiteral("listChevron") : QStringLiteral("listChevronMuted"));
        titleRow->addWidget(chevron);
        column->addLayout(titleRow);
        column->addWidget(hairline());

        auto *metaRow = new QHBoxLayout();
        metaRow->setContentsMargins(14, 8, 14, 10);
        metaRow->setSpacing(8);
        metaRow->addWidget(new Icon(QStringLiteral("assets/icons/ic_sidebar_user.svg"), 16,
                                    BrowseParts::color(AppTheme::Colors::panelText)));
        // A missing text and one of blanks only both become a dash, so the row never has an empty
        // place.
        const auto orDash = [](const std::optional<QString> &text) {
            const QString t = text.value_or(QString()).trimmed();
            return t.isEmpty() ? QStringLiteral("-") : t;
        };
        auto *author = new BrowseParts::OneLineText(AppTheme::font(AppTheme::TextRole::bodySmall, 13, 500),
                                                    BrowseParts::color(AppTheme::Colors::textMuted));
        author->setObjectName(QStringLiteral("listAuthor"));
        author->setTextDirection(Qt::LayoutDirectionAuto);
        author->setText(orDash(item.author));
        metaRow->addWidget(author, 1);
        // The date keeps to its own share of the row, cut with an ellipsis, so the author stays.
        auto *date = new BrowseParts::OneLineText(AppTheme::font(AppTheme::TextRole::bodySmall, 12, 400),
                                                  BrowseParts::color(AppTheme::Colors::panelText));
        date->setObjectName(QStringLiteral("listDate"));
        date->setTextDirection(Qt::LayoutDirectionAuto);
        date->setText(orDash(item.date));
        date->setToolTip(Rtl::plainToolTip(orDash(item.date)));
        // A card 356 wide lets the date take 142 px. Below a width of 150 the share would fall
        // under 60, and the floor of 60 px takes over.
        date->setMaximumWidth(std::max(60, int(width * kDateShare)));
        metaRow->addWidget(date);
        column->addLayout(metaRow);
        // The card's height comes from gridMetrics(), not from its contents. The stretch takes
        // what is left over, so the rows above are not pulled apart.
        column->addStretch(1);
    }

protected:
    void hoverChanged(double share) override
    {
        // Border and glow follow the same share: at 0.5 the glow has an alpha of 0.275 and a blur
        // of 14. At 0 the effect is switched off again, so the card is drawn directly.
        m_frame->setHover(share);
        QColor glow = BrowseParts::color(AppTheme::Colors::primary);
        glow.setAlphaF(0.55 * share);
        m_glow->setColor(glow);
        m_glow->setBlurRadius(kGlowBlur * share);
        m_glow->setEnabled(share > 0);
    }
    void resizeEvent(QResizeEvent *) override
    {
        // The frame is in no layout, so it is sized here. It was created before the mosaic and the
        // rows, which therefore stack above it until it is raised.
        m_frame->setGeometry(rect());
        m_frame->raise();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The same inset and radius of 14 as in CardFrame keep the fill inside the border; change
        // them together.
        p.setBrush(AppTheme::color(AppTheme::Colors::tileFill));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

private:
    CardFrame *m_frame;
    QGraphicsDropShadowEffect *m_glow;
};

} // namespace

// --- rules ---

LazyGridView::Metrics ListsArchiveDesktopScreen::gridMetrics(int width)
{
    // LazyGridView calls this with its viewport's width at every relayout. Width beyond the cap is
    // split evenly between the two side margins.
    LazyGridView::Metrics m;
    const int capped = std::min(width, kMaxContentWidth);
    m.sideMargin = (width - capped) / 2.0;
    m.columns = capped >= 1420 ? 4 : capped >= 1080 ? 3 : capped >= 720 ? 2 : 1;
    m.columnGap = 16;
    m.rowGap = 16;
    // A capped width of 1100 gives 3 columns of (1100 - 32) / 3 = 356. The floor of 1 keeps the
    // width positive in a view too narrow for a card.
    m.cellWidth = std::max(1.0, (capped - (m.columns - 1) * 16.0) / m.columns);
    // The first term follows the two poster rows and the 81 is fixed, whatever the width. For a
    // card 356 wide the row is about 262.5 high and mosaicHeight() about 181.5, which leaves some
    // 81 px for the lines, the title row and the author row. Larger fonts or margins in those rows
    // need a larger constant here.
    m.rowHeight = (m.cellWidth - 2) / 3 / 1.3 * 2 + 81;
    return m;
}

double ListsArchiveDesktopScreen::mosaicHeight(double cardWidth)
{
    // This must match the cell arithmetic in ListsArchiveCard: two cell heights and the 1 px gap
    // between them. Otherwise the lower posters are cut off or a strip stays free under them.
    const double inner = cardWidth - 2;
    return (inner - 2) / 3 / 1.3 * 2 + 1;
}

// --- the screen ---

ListsArchiveDesktopScreen::ListsArchiveDesktopScreen(ScreenContext context, QWidget *parent)
    : QWidget(parent), m_navigator(context.navigator), m_state(new ListsArchiveDesktopScreenState(this))
{
    setObjectName(QStringLiteral("lists-archive-screen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 0);
    outer->setSpacing(16);

    auto *headerRow = new QHBoxLayout();
    auto *header = new QWidget();
    header->setMaximumWidth(kMaxContentWidth);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(6);
    QLabel *title =
        makeTextBlock(QStringLiteral("لیست ها"), AppTheme::font(AppTheme::TextRole::headlineMedium, 26, 700),
                      BrowseParts::color(AppTheme::Colors::text));
    QLabel *line = makeTextBlock(
        QStringLiteral("آرشیو لیست هایی که کاربران ساخته‌اند."),
        AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 400), BrowseParts::color(AppTheme::Colors::textMuted));
    headerLayout->addWidget(title);
    headerLayout->addWidget(line);
    headerRow->addWidget(header);
    outer->addLayout(headerRow);

    m_grid = new LazyGridView(&ListsArchiveDesktopScreen::gridMetrics);
    m_grid->setObjectName(QStringLiteral("listsGrid"));
    auto *bottom = new QWidget();
    // A bare widget hints no height of its own; LazyGridView takes the fixed 24 px from its
    // minimum and maximum. The grid owns the footer from here on.
    bottom->setFixedHeight(24);
    m_grid->setFooter(bottom);
    m_gridPage = new BrowseParts::GridPage(m_grid, QStringLiteral("در حال بارگذاری..."));
    // With the state as the receiver, the connection ends when the state is destroyed, so a late
    // scroll cannot reach it.
    connect(m_grid, &LazyGridView::scrolled, m_state, [this] { m_state->checkNearEnd(); });
    m_body = new BrowseParts::StateStack(m_gridPage);
    outer->addWidget(m_body, 1);
    // Set after the grid and the body exist, since the callback reads both. While a spinner or
    // message is shown there is no scroll distance to report, hence nullopt rather than 0, which
    // would read as the end of the list.
    m_state->setView(new WidgetPresence(this), [this]() -> std::optional<int> {
        if (!m_body->contentShown())
            return std::nullopt;
        return m_grid->remainingScroll();
    });
    connect(m_state, &ListsArchiveDesktopScreenState::changed, this, [this] { rebuild(); });
}

ListsArchiveDesktopScreen::~ListsArchiveDesktopScreen() = default;

void ListsArchiveDesktopScreen::setContext(ScreenContext context)
{
    // Cards read this member when tapped, not when built, so cards already in the grid use the new
    // navigator too.
    m_navigator = context.navigator;
    m_state->setInputs({context.apiBase, context.api, {}});
}

void ListsArchiveDesktopScreen::rebuild()
{
    using View = ListsArchiveDesktopScreenState::View;
    const Paging::PagingState<UserListArchiveItem> &state = m_state->paging();
    const auto retry = [this] { m_state->resetAndLoad(); };
    switch (m_state->view()) {
    case View::firstPageSpinner:
        m_body->showSpinner();
        return;
    case View::error:
        // The view may be error only while state.error holds a value, because it is dereferenced
        // here.
        m_body->showState(StateView::Kind::failed, std::nullopt, *state.error, QStringLiteral("تلاش دوباره"), retry);
        return;
    case View::empty:
        m_body->showState(StateView::Kind::empty, std::nullopt, QStringLiteral("هنوز لیستی برای نمایش ثبت نشده است."),
                          QStringLiteral("تلاش دوباره"), retry);
        return;
    case View::grid:
        break;
    }
    // The factory runs later as well, when scrolling brings cells near, so it reads the items from
    // the state each time instead of keeping those of this call.
    m_gridFill.show(m_grid, m_state->generation(), int(state.items.size()),
                    [this](int i, const LazyGridView::Metrics &m, QWidget *parent) -> QWidget * {
                        const QList<UserListArchiveItem> &items = m_state->paging().items;
                        // For a null cell LazyGridView stores nothing and leaves the place empty
                        // until it next asks.
                        if (i < 0 || i >= items.size())
                            return nullptr;
                        // The tap handler keeps its own copy, so it does not depend on the state's
                        // list staying as it is.
                        const UserListArchiveItem item = items[i];
                        return new ListsArchiveCard(
                            item, m.cellWidth, ListsArchiveDesktopScreenState::opens(item),
                            [this, item] {
                                if (m_navigator)
                                    m_navigator->openArchiveByUserList(item.listId);
                            },
                            parent);
                    });
    // Reached only for the grid view; the other cases return before it and leave the loading mark
    // as it was. From here the scroll callback reports a distance again.
    m_body->showContent();
    m_gridPage->setLoadingMore(state.loadingMore);
}

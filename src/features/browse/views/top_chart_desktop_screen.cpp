/*
 * Shows a ranked chart as a scrolling grid of cards under a centred hero and loads further pages
 * as the grid nears its end. setContext hands the API base, the service and the chart's paths to
 * the state object, whose changed signal runs rebuild; that picks the spinner, an error, an empty
 * message or the grid. Scrolling calls back into the state, which learns through a view callback
 * how much scroll is left. Cards come from a factory that reads the state's current items by
 * index, and tapping one that has a post id opens the title through the stored context.
 */
#include "features/browse/views/top_chart_desktop_screen.h"
#include "core/text/shown_text.h"
#include "ui/browse_controls.h"
#include "ui/browse_page.h"
#include "ui/browse_painted.h"

#include "ui/theme/app_theme.h"
#include "ui/network_image_loader.h"
#include "ui/flow_layout.h"
#include "ui/rtl.h"
#include "ui/widget_presence.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The 102 × 154 poster: the picture fitted to cover, or a dark box with a small image glyph
// (crossed out without an address, broken when the picture failed to load).
class ChartPoster final : public QWidget
{
public:
    explicit ChartPoster(const std::optional<QString> &url, QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedSize(102, 154);
        const QString address = url.value_or(QString()).trimmed();
        m_blank = address.isEmpty();
        // A blank address sends no request, and the struck-through glyph shows from the first
        // paint.
        if (!m_blank)
            NetworkImageLoader::shared().load(address, this, [this](const QImage &image) {
                // A null image is how a failed load arrives. Until this callback runs, both the
                // image and the failed flag are unset, which paintEvent takes as still loading.
                m_image = image;
                m_failed = image.isNull();
                update();
            });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        // The clip rounds the corners of both the fill and the picture, which is drawn as a plain
        // rectangle.
        p.setClipPath(clip);
        p.fillRect(rect(), AppTheme::color(AppTheme::Colors::placeholderFill));
        if (!m_image.isNull()) {
            const QSizeF img = m_image.size();
            // The larger ratio makes the picture cover the box, and the overflow is cropped
            // evenly. A 204 × 462 picture gives ratios 0.5 and 0.33, so the scale is 0.5, the part
            // shown is 204 × 308, and it starts 77 px down the source.
            const double scale = std::max(width() / img.width(), height() / img.height());
            const QSizeF shown(width() / scale, height() / scale);
            p.drawImage(QRectF(rect()), m_image,
                        QRectF(QPointF((img.width() - shown.width()) / 2, (img.height() - shown.height()) / 2), shown));
            return;
        }
        // With an address and no failure the picture is still on its way, so the plain dark box is
        // left without a glyph.
        if (!m_blank && !m_failed)
            return;
        // The glyph: a small picture frame, struck through or cracked.
        const QRectF frame(width() / 2.0 - 14, height() / 2.0 - 11, 28, 22);
        p.setPen(QPen(BrowseParts::color(AppTheme::Colors::panelText), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame, 3, 3);
        if (m_blank) {
            p.drawLine(frame.topLeft() + QPointF(-3, -3), frame.bottomRight() + QPointF(3, 3));
        } else {
            QPainterPath crack;
            crack.moveTo(frame.center().x() - 2, frame.top());
            crack.lineTo(frame.center().x() + 3, frame.center().y() - 2);
            crack.lineTo(frame.center().x() - 3, frame.center().y() + 3);
            crack.lineTo(frame.center().x() + 2, frame.bottom());
            p.drawPath(crack);
        }
    }

private:
    QImage m_image;
    bool m_blank = true;
    bool m_failed = false;
};

// A line of the value line: as wide as its text asks, and narrower when its line is (a text longer
// than the card's column is cut with an ellipsis rather than pushed out of the card).
class ValueText final : public QLabel
{
public:
    // The full text is kept apart from the label's own text, which may hold a shortened form after
    // a resize.
    ValueText(const QString &text, const QFont &font, const QColor &color) : m_text(text)
    {
        setTextFormat(Qt::PlainText);
        setFont(font);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, color);
        setPalette(palette);
        setToolTip(Rtl::plainToolTip(text));
        setText(text);
    }
    QSize sizeHint() const override
    {
        // Measured from the full text, so a line that was cut still asks for its whole width and
        // can grow back. The 2 px are slack against cutting a text that just fits.
        return {fontMetrics().horizontalAdvance(m_text) + 2, QLabel::sizeHint().height()};
    }
    // A zero minimum width lets the layout squeeze the line below its text; the label's own
    // minimum would hold it wide.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Worked out from the full text at each resize, since shortening an already shortened text
        // could never restore it.
        const QString shown = fontMetrics().horizontalAdvance(m_text) <= width()
            ? m_text
            : fontMetrics().elidedText(m_text, Qt::ElideRight, width());
        // Setting a label's text asks for a new layout, so an unchanged string is skipped to keep
        // resizing from causing further passes.
        if (shown != text())
            setText(shown);
    }

private:
    QString m_text;
};

// A small grey pill of one text, cut with an ellipsis where its line is narrower than the text.
class MetaBadge final : public QWidget
{
public:
    explicit MetaBadge(const QString &text, QWidget *parent = nullptr) : QWidget(parent), m_text(text)
    {
        setObjectName(QStringLiteral("chartBadge"));
        setFont(AppTheme::font(AppTheme::TextRole::labelSmall, 12, 500));
        setFixedHeight(24);
        setToolTip(Rtl::plainToolTip(m_text));
    }
    QString text() const { return m_text; }
    // The 18 px are the side padding, 9 on each side, and must match the room taken off in
    // paintEvent: a text 50 px wide asks for 68 and gets its 50 back.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_text) + 18, 24}; }
    // A short badge is never asked to be wider than its text needs: one that wants 30 px has a
    // minimum of 30, while one that wants 108 may shrink to 40.
    QSize minimumSizeHint() const override { return {std::min(sizeHint().width(), 40), 24}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x1E)), 1));
        p.setBrush(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x10)));
        // The half-pixel inset keeps the 1 px outline inside the widget. At the fixed height of 24
        // the box is 23 high, so the ends are half circles of radius 11.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(BrowseParts::color(AppTheme::Colors::textMuted));
        // Cut only a text wider than the pill's room: the eliding measures in fractions of a pixel
        // and would cut a text that the rounded advance of the size hint just fits.
        const int room = width() - 18;
        const QString shown = fontMetrics().horizontalAdvance(m_text) <= room
            ? m_text
            : fontMetrics().elidedText(m_text, Qt::ElideRight, room);
        p.drawText(rect(), Qt::AlignCenter, shown);
    }

private:
    QString m_text;
};

// One chart row: rank ribbon, poster, title, value line and badges; clickable when it has an id.
class TopChartCard final : public BrowseParts::TapCard
{
public:
    static constexpr std::chrono::milliseconds kHover{150};

    // The texts and the poster become child widgets here, so the item itself is not kept. The rank
    // is, because the ribbon and its number are painted.
    TopChartCard(const TopChartItem &item, std::function<void()> onTap, QWidget *parent)
        : TapCard(std::move(onTap), kHover, parent), m_rank(item.rank)
    {
        setObjectName(QStringLiteral("chartCard-%1").arg(item.rank));
        setAccessibleName(ShownText::capped(item.title.trimmed(), ShownText::kNameLength));
        setCursor(Qt::PointingHandCursor);

        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(16);
        row->addWidget(new ChartPoster(item.imageUrl), 0, Qt::AlignVCenter);
        auto *column = new QVBoxLayout();
        column->setSpacing(10);
        // This stretch and the one at the end centre the text block vertically beside the poster,
        // however many lines it has.
        column->addStretch(1);
        const QString title = item.title.trimmed().isEmpty() ? QStringLiteral("بدون عنوان") : item.title.trimmed();
        auto *titleLine = new BrowseParts::OneLineText(AppTheme::font(AppTheme::TextRole::titleSmall, 16, 700),
                                                       BrowseParts::color(AppTheme::Colors::text));
        titleLine->setObjectName(QStringLiteral("chartTitle"));
        titleLine->setText(title);
        titleLine->setToolTip(Rtl::plainToolTip(title));
        // The direction is taken from the title as shown, so the fallback text gets its own
        // direction too.
        titleLine->setTextDirection(TopChartDesktopScreenState::resolveTextDirection(title));
        titleLine->setMaximumWidth(240);
        column->addWidget(titleLine);

        // The value line and the badges wrap onto further lines in the column's width.
        const auto [first, second] = TopChartDesktopScreenState::valueLine(item);
        // Either part may be missing. With neither, no row is added, as an empty one would still
        // cost the column's 10 px spacing.
        if (first || second) {
            auto *values = new QWidget();
            values->setObjectName(QStringLiteral("chartValueLine"));
            auto *flow = new FlowLayout(values, 8, 2);
            flow->setContentsMargins(0, 0, 0, 0);
            QLabel *value = nullptr;
            if (first) {
                value = new ValueText(*first, AppTheme::font(AppTheme::TextRole::titleMedium, 18, 800),
                                      BrowseParts::color(AppTheme::Colors::primary));
                value->setObjectName(QStringLiteral("chartValue"));
                flow->addWidget(value);
            }
            if (second) {
                QLabel *l = new ValueText(*second, AppTheme::font(AppTheme::TextRole::bodySmall, 12, 400),
                                          BrowseParts::color(AppTheme::Colors::textMuted));
                l->setObjectName(QStringLiteral("chartValueNote"));
                // On the value's line it sits on the value's baseline side, at the bottom.
                if (value) {
                    // The note is made as tall as the larger value, so that aligning its text to
                    // the bottom brings it down to the value's lower edge. A note without a value
                    // keeps its natural height.
                    l->setMinimumHeight(value->sizeHint().height());
                    // The mask keeps the horizontal alignment and replaces just the vertical one.
                    l->setAlignment((l->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignBottom);
                }
                flow->addWidget(l);
            }
            column->addWidget(values);
        }
        const QStringList badges = TopChartDesktopScreenState::metaBadges(item);
        if (!badges.isEmpty()) {
            auto *badgeRow = new QWidget();
            badgeRow->setObjectName(QStringLiteral("chartBadges"));
            auto *flow = new FlowLayout(badgeRow, 6, 6);
            flow->setContentsMargins(0, 0, 0, 0);
            for (const QString &b : badges)
                flow->addWidget(new MetaBadge(b));
            column->addWidget(badgeRow);
        }
        column->addStretch(1);
        auto *columnBox = new QWidget();
        // The same 240 px cap as the title's, so the value line and the badges wrap within the
        // width the title may take.
        columnBox->setMaximumWidth(240);
        columnBox->setLayout(column);
        row->addWidget(columnBox, 1);
        row->addStretch(0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double t = hover();
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (t > 0) {
            p.setPen(Qt::NoPen);
            for (int i = 3; i >= 1; --i) {
                p.setBrush(BrowseParts::withOpacity(AppTheme::Colors::primary, 0.05 * t));
                p.drawRoundedRect(box.adjusted(-i, -i, i, i), 18 + i, 18 + i);
            }
        }
        QPainterPath clip;
        clip.addRoundedRect(box, 18, 18);
        // The clip cuts the ribbon's square corner to the card's rounded one.
        p.setClipPath(clip);
        p.fillPath(clip, AppTheme::color(AppTheme::Colors::tileFill));
        // Rank ribbon: the triangle of the top and left edges of an 82 × 82 square.
        QPainterPath ribbon;
        ribbon.moveTo(0, 0);
        ribbon.lineTo(82, 0);
        ribbon.lineTo(0, 82);
        ribbon.closeSubpath();
        p.fillPath(ribbon, BrowseParts::color(AppTheme::Colors::primary));
        p.setPen(AppTheme::color(AppTheme::Colors::pageBackground));
        p.setFont(AppTheme::font(AppTheme::TextRole::titleMedium, 18, 800));
        // AlignAbsolute stops Qt from mirroring the left alignment in a right-to-left layout; the
        // ribbon is painted at the left in either direction, and the number has to stay on it.
        p.drawText(QRectF(8, 6, 44, 28), Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter, QString::number(m_rank));
        // The border is centred on the clip's own edge, so with the clip still set its outer half
        // would be cut away.
        p.setClipping(false);
        // A faint border that turns amber with the hover.
        QColor border = BrowseParts::color(AppTheme::Colors::primary);
        // The opacity runs from 0.09 at rest through 0.545 at half hover to 1 at full hover.
        border.setAlphaF(0.09 + 0.91 * t);
        p.setPen(QPen(border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 18, 18);
    }

private:
    int m_rank;
};

} // namespace

// --- rules ---

LazyGridView::Metrics TopChartDesktopScreen::gridMetrics(int width)
{
    LazyGridView::Metrics m;
    m.sideMargin = 18;
    // What remains between the two 18 px side margins, held at zero for a width below 36.
    const double inner = std::max(0.0, width - 36.0);
    // The limits apply to the inner width, not the given one: a width of 1276 leaves 1240 and gets
    // three columns, while 1275 leaves 1239 and gets two.
    m.columns = inner >= 1240 ? 3 : inner >= 760 ? 2 : 1;
    m.columnGap = 18;
    m.rowGap = 18;
    // The poster's 154 px plus the card's 14 px margins above and below; a change to either must
    // be carried over here.
    m.rowHeight = 182;
    // The gaps come off before the division: at a width of 800 the inner 764 less one gap of 18
    // gives two cells of 373. The floor of 1 keeps the cell width positive when no room is left.
    m.cellWidth = std::max(1.0, (inner - (m.columns - 1) * 18.0) / m.columns);
    return m;
}

// --- the screen ---

TopChartDesktopScreen::TopChartDesktopScreen(ScreenContext context, QString title, QWidget *parent)
    : QWidget(parent), m_context(std::move(context)), m_title(std::move(title)),
      m_state(new TopChartDesktopScreenState(this))
{
    setObjectName(QStringLiteral("top-chart-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new LazyGridView(&TopChartDesktopScreen::gridMetrics);
    m_grid->setObjectName(QStringLiteral("chartGrid"));

    // The hero above the grid: the title and the chart's subtitle, centred, at most 760 wide.
    auto *hero = new QWidget();
    auto *heroRow = new QHBoxLayout(hero);
    heroRow->setContentsMargins(18, 28, 18, 24);
    auto *heroColumn = new QWidget();
    heroColumn->setMaximumWidth(760);
    auto *heroLayout = new QVBoxLayout(heroColumn);
    heroLayout->setContentsMargins(0, 0, 0, 0);
    heroLayout->setSpacing(8);
    QLabel *heading = makeTextBlock(m_title, AppTheme::font(AppTheme::TextRole::headlineLarge, 32, 800),
                                    BrowseParts::color(AppTheme::Colors::text));
    heading->setObjectName(QStringLiteral("chartHeading"));
    heading->setAlignment(Qt::AlignCenter);
    // Empty for now, because the paths that decide the subtitle arrive with setContext; rebuild
    // fills it in.
    m_subtitleLabel = makeTextBlock(QString(), AppTheme::font(AppTheme::TextRole::bodyLarge, 15, 400),
                                    BrowseParts::color(AppTheme::Colors::textMuted));
    m_subtitleLabel->setObjectName(QStringLiteral("chartSubtitle"));
    m_subtitleLabel->setAlignment(Qt::AlignCenter);
    heroLayout->addWidget(heading);
    heroLayout->addWidget(m_subtitleLabel);
    heroRow->addWidget(heroColumn);
    // As the grid's header, the hero is out of sight while the spinner or a state view is up,
    // which is why rebuild passes the title to those views as well.
    m_grid->setHeader(hero);

    // Under the grid: the loading pill while a further page loads, else a gap of its height.
    auto *footer = new QWidget();
    // The fixed height keeps the grid's scroll length the same whether the pill is shown or
    // hidden.
    footer->setFixedHeight(76);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->addStretch(1);
    m_pill = BrowseParts::loadingPill(QStringLiteral("در حال بارگیری بیشتر..."));
    footerRow->addWidget(m_pill);
    footerRow->addStretch(1);
    m_grid->setFooter(footer);
    connect(m_grid, &LazyGridView::scrolled, m_state, [this] { m_state->checkNearEnd(); });

    m_body = new BrowseParts::StateStack(m_grid);
    layout->addWidget(m_body);
    // No value is given while the grid is hidden, so that its scroll position is not mistaken for
    // a reader nearing the end.
    m_state->setView(new WidgetPresence(this), [this]() -> std::optional<int> {
        if (!m_body->contentShown())
            return std::nullopt;
        return m_grid->remainingScroll();
    });
    connect(m_state, &TopChartDesktopScreenState::changed, this, [this] { rebuild(); });
}

TopChartDesktopScreen::~TopChartDesktopScreen() = default;

void TopChartDesktopScreen::setContext(ScreenContext context, const QStringList &paths)
{
    // Stored before the state gets its inputs, so that a rebuild they set off finds the new
    // context. Cards built earlier use it as well, since a tap reads the member when it happens.
    m_context = std::move(context);
    m_state->setInputs(m_context.apiBase, m_context.api, paths);
}

void TopChartDesktopScreen::rebuild()
{
    m_subtitleLabel->setText(TopChartDesktopScreenState::heroSubtitle(m_state->paths()));
    const Paging::PagingState<TopChartItem> &state = m_state->paging();
    // Checked before the empty list below: a first load that is running or has failed has no items
    // either and would otherwise be reported as an empty chart.
    if (m_body->showFirstPageState(state, m_title, [this] { m_state->resetAndLoad(); }))
        return;
    if (state.items.isEmpty()) {
        m_body->showState(StateView::Kind::empty, m_title, QStringLiteral("موردی برای نمایش وجود ندارد."),
                          QStringLiteral("بارگذاری مجدد"), [this] { m_state->resetAndLoad(); });
        return;
    }
    m_pill->setVisible(state.loadingMore);
    // The state's generation tells a further page from a fresh start: under the same number a
    // longer list adds cells, under a new one the grid is refilled from its top.
    m_gridFill.show(m_grid, m_state->generation(), int(state.items.size()),
                    [this](int i, const LazyGridView::Metrics &, QWidget *parent) -> QWidget * {
                        // Read from the state at call time rather than captured, because the grid
                        // keeps this factory and asks it for cells of pages that load later.
                        const QList<TopChartItem> &items = m_state->paging().items;
                        // The list may have changed since the grid was given its count, so an
                        // index outside it yields no card.
                        if (i < 0 || i >= items.size())
                            return nullptr;
                        // A copy, because the tap handler below holds on to the item and may run
                        // after the list has been replaced.
                        const TopChartItem item = items[i];
                        std::function<void()> tap;
                        // Without a positive id the handler stays empty and the card gets no tap
                        // action.
                        if (item.postId > 0)
                            tap = [this, item] {
                                m_context.showTitle(this, TitleRef::picked(item.postId, item.title, item.imageUrl));
                            };
                        return new TopChartCard(item, std::move(tap), parent);
                    });
    // Comes after the fill, so the grid never appears with the cells of an earlier list.
    m_body->showContent();
}

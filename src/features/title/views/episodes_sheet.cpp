/*
 * Lets the user pick an episode of a series from an overlay and hands the choice back to a waiting
 * coroutine. showSingleEpisodesSheet opens the sheet on the overlay host and waits; the sheet owns
 * a state object, starts its load, and replaces its body with fresh widgets each time the state
 * reports a change. The season rail and the tile grid call back into that state when tapped and
 * decide nothing themselves. A tap on a tile goes through the grid to the state, whose
 * episodePicked signal makes the sheet close with the episode as its result. Tiles and cards paint
 * their own text, so their heights and offsets must be kept in step with the grid and rail that
 * place them.
 */
#include "features/title/views/episodes_sheet.h"
#include "ui/spinner.h"

#include "core/async/guarded.h"
#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "features/title/title_episodes.h"
#include "ui/state_view.h"
#include "ui/live_search_dialog_parts.h"
#include "ui/motion.h"
#include "ui/overlay_host.h"
#include "ui/rtl.h"
#include "ui/svg_icon.h"
#include "ui/width_fitted_scroll_area.h"

#include <QGraphicsDropShadowEffect>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

using namespace std::chrono_literals;
using TitleControls::alpha;

namespace {

constexpr auto kHoverMotion = 160ms;
constexpr auto kSheetTransition = 220ms;
// How far in pixels a hovered tile rises. The grid also leaves this much above its heading, and a
// tile rises into the gap over it, so a larger value needs a look at both heightForWidth and
// place.
constexpr double kRise = 3.0;
// The gap wanted on each side of the window; panelSize lets the width eat into it on narrow
// windows.
constexpr int kPanelMargin = 24;
constexpr int kPanelPadding = 24;
// Carries its own alpha (0xC6 of 0xFF, about 78 percent), which is lost unless the value is
// converted with QColor::fromRgba.
constexpr QRgb kBarrier = AppTheme::withAlpha(AppTheme::Colors::scrim, 0xC6);
constexpr QRgb kMutedText = AppTheme::Colors::mutedText;
constexpr QRgb kAmber = AppTheme::Colors::highlight;

// Matches the scroll area and the content widget, which sits two levels down inside the viewport,
// so that the sheet's painted gradient shows behind the cards and tiles.
QString transparentScroll()
{
    return QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }");
}

// The area is returned without a parent; the layout that the caller adds it to gives it one.
WidthFittedScrollArea *scrollOf(QWidget *content)
{
    auto *area = new WidthFittedScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet(transparentScroll());
    area->setContent(content);
    return area;
}

QLabel *line(const QString &text, const QFont &font, QRgb color, bool wrap = false)
{
    QLabel *label = TitleControls::textBlock(text, font, AppTheme::color(color));
    label->setWordWrap(wrap);
    return label;
}

// Up to maxLines lines of right-to-left text inside width, the last one cut with an ellipsis.
QStringList wrappedLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList out;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    // A single word wider than the line is broken inside the word instead of running past the
    // width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // With maxLines 2 and text that needs three lines, the first pass takes just the first line's
    // characters, and the second takes everything from the second line's start to the end of the
    // text and elides it.
    while (out.size() < maxLines) {
        QTextLine l = layout.createLine();
        if (!l.isValid())
            break;
        // The width has to be set before textLength is read, because setting it is what decides
        // how many characters the line takes.
        l.setLineWidth(width);
        const bool last = out.size() == maxLines - 1;
        // The last allowed line gets the whole remainder, not just what fits, so that elidedText
        // sees the overflow and adds the ellipsis. A remainder that fits comes back uncut.
        const QString piece = last ? text.mid(l.textStart()) : text.mid(l.textStart(), l.textLength());
        out << (last ? QFontMetrics(font).elidedText(piece.trimmed(), Qt::ElideRight, width) : piece.trimmed());
    }
    layout.endLayout();
    return out;
}

enum class ChipGlyph { playFilled, eye, playOutlined };

// Draws inside r and puts the painter back as it was; the eye branch leaves early and therefore
// needs its own restore.
void paintChipGlyph(QPainter &p, const QRectF &r, ChipGlyph glyph, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (glyph == ChipGlyph::eye) {
        SvgIcon::paint(p, r, QStringLiteral("assets/icons/ic_password_eye_on.svg"), color);
        p.restore();
        return;
    }
    const QRectF circle = r.adjusted(1, 1, -1, -1);
    QPolygonF triangle;
    const QPointF c = circle.center();
    // The triangle scales with the circle: a 16 pixel box gives a circle 14 wide and s of about
    // 3.1, so the triangle is about 6.2 high and reaches from 2.5 left of the centre to 3.4 right
    // of it.
    const double s = circle.width() * 0.22;
    // The play triangle points to the right in either direction.
    triangle << QPointF(c.x() - s * 0.8, c.y() - s) << QPointF(c.x() + s * 1.1, c.y())
             << QPointF(c.x() - s * 0.8, c.y() + s);
    if (glyph == ChipGlyph::playFilled) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(circle);
        // The triangle lies on a disc already filled with the chip's colour, so it needs a
        // different one to be seen.
        p.setBrush(AppTheme::color(AppTheme::Colors::episodeSheetHandle));
        p.drawPolygon(triangle);
    } else {
        p.setPen(QPen(color, 1.6));
        p.setBrush(Qt::NoBrush);
        // Half of the 1.6 pen falls outside the path, so the circle is drawn 0.8 smaller on each
        // side to keep the stroke within its box.
        p.drawEllipse(circle.adjusted(0.8, 0.8, -0.8, -0.8));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(triangle);
    }
    p.restore();
}

// Current and in-progress episodes share the filled play glyph through the default branch; the
// chip's colour and text tell them apart.
ChipGlyph glyphOf(TitleEpisodes::EpisodeStatus status)
{
    switch (status) {
    case TitleEpisodes::EpisodeStatus::completed:
        return ChipGlyph::eye;
    case TitleEpisodes::EpisodeStatus::ready:
        return ChipGlyph::playOutlined;
    default:
        return ChipGlyph::playFilled;
    }
}

// A season's card on the rail.
class SeasonCard final : public TitleControls::PaintedTap
{
public:
    SeasonCard(QString title, int episodes, int watched, bool selected, std::function<void()> onTap)
        : PaintedTap(std::move(onTap)), m_title(std::move(title)), m_episodes(episodes), m_watched(watched),
          m_tint(new Motion::Tween(selected ? 1.0 : 0.0, kHoverMotion, Motion::easeOutCubic(), this))
    {
        setObjectName(selected ? QStringLiteral("seasonCardSelected") : QStringLiteral("seasonCard"));
        setAccessibleName(m_title);
        setSelectedState(selected);
        // The watched line is 20 high and is drawn only when the count is above zero, so the card
        // grows by the same 20. paintEvent tests the same condition, and the two must change
        // together.
        setFixedHeight(m_watched > 0 ? 82 : 62);
        connect(m_tint, &Motion::Tween::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double t = m_tint->value();
        // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it crisp
        // and unclipped at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = alpha(AppTheme::Colors::veil, hovered() ? 0.06 : 0.035);
        const QColor amberFill = alpha(kAmber, 0.14);
        // Blends each channel from the plain fill at t = 0 to the amber one at t = 1. Without
        // hover the opacity runs from 0.035 to 0.14, so t = 0.5 would give about 0.088; at t = 1
        // hover no longer changes the fill.
        fill = QColor::fromRgbF(fill.redF() + (amberFill.redF() - fill.redF()) * t,
                                fill.greenF() + (amberFill.greenF() - fill.greenF()) * t,
                                fill.blueF() + (amberFill.blueF() - fill.blueF()) * t,
                                fill.alphaF() + (amberFill.alphaF() - fill.alphaF()) * t);
        // A selected card, with t at 1, gets an amber outline of opacity 0.35 + 0.55 = 0.90, and
        // hover affects just the plain outline.
        QColor border =
            t > 0.01 ? alpha(kAmber, 0.35 + 0.55 * t) : alpha(AppTheme::Colors::veil, hovered() ? 0.16 : 0.07);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(r, 14, 14);
        const QRectF text = r.adjusted(14, 10, -14, -10);
        p.setPen(AppTheme::color(AppTheme::Colors::text));
        p.setFont(AppTheme::font(AppTheme::TextRole::titleSmall, 16, 600));
        const QFontMetrics fm(p.font());
        Rtl::drawRightToLeftText(p, QRectF(text.left(), text.top(), text.width(), 24),
                                 Rtl::alignRight | Qt::AlignVCenter,
                                 fm.elidedText(m_title, Qt::ElideRight, int(text.width())));
        p.setFont(AppTheme::font(AppTheme::TextRole::bodySmall, 13, 400));
        p.setPen(AppTheme::color(kMutedText));
        Rtl::drawRightToLeftText(p, QRectF(text.left(), text.top() + 26, text.width(), 20),
                                 Rtl::alignRight | Qt::AlignVCenter,
                                 QString::number(m_episodes) + QStringLiteral(" قسمت"));
        if (m_watched > 0) {
            p.setPen(AppTheme::color(AppTheme::Colors::episodeCompleted));
            Rtl::drawRightToLeftText(p, QRectF(text.left(), text.top() + 46, text.width(), 20),
                                     Rtl::alignRight | Qt::AlignVCenter,
                                     QString::number(m_watched) + QStringLiteral(" قسمت دیده شده"));
        }
    }

private:
    QString m_title;
    int m_episodes;
    int m_watched;
    Motion::Tween *m_tint;
};

// The chip's colour, also the progress bar's fill (grey for an episode not started).
QRgb statusColor(TitleEpisodes::EpisodeStatus status)
{
    switch (status) {
    case TitleEpisodes::EpisodeStatus::current:
        return AppTheme::Colors::highlight;
    case TitleEpisodes::EpisodeStatus::completed:
        return AppTheme::Colors::episodeCompleted;
    case TitleEpisodes::EpisodeStatus::inProgress:
        return AppTheme::Colors::episodeInProgress;
    case TitleEpisodes::EpisodeStatus::ready:
        // There is no default label, so a compiler can warn when a new status is left out; the
        // return after the switch serves ready and any such value.
        break;
    }
    return AppTheme::Colors::episodeReady;
}

// Differs from the chip's colour for ready alone, where the chip uses episodeReady and the bar a
// colour of its own.
QRgb progressColor(TitleEpisodes::EpisodeStatus status)
{
    return status == TitleEpisodes::EpisodeStatus::ready ? AppTheme::Colors::episodeNotStartedBar : statusColor(status);
}

} // namespace

// --- EpisodeSheetTile ---

EpisodeSheetTile::EpisodeSheetTile(SingleSeriesEpisode episode, TitleEpisodes::Numbering numbering, bool isCurrent,
                                   bool isPicked, std::function<void()> onTap, QWidget *parent)
    : PaintedTap(std::move(onTap), parent), m_episode(std::move(episode)), m_numbering(numbering), m_current(isCurrent),
      m_picked(isPicked), m_rise(new Motion::Tween(0.0, kHoverMotion, Motion::easeOutCubic(), this)),
      m_shadow(new QGraphicsDropShadowEffect(this))
{
    setObjectName(QStringLiteral("episodeTile"));
    setFixedHeight(kHeight);
    // The shadow effect stays installed all the time and is invisible at rest because its colour
    // is fully clear; hovering changes the colour's opacity and nothing else about it.
    m_shadow->setColor(AppTheme::color(AppTheme::Colors::clear));
    m_shadow->setOffset(0, 8);
    m_shadow->setBlurRadius(24);
    setGraphicsEffect(m_shadow);
    // One tween value drives both effects of a hover: the shadow's opacity (75 of 255 at the
    // halfway point, 150 at the end) and the lift. The tile does not move itself, because the grid
    // owns its geometry; liftChanged asks the grid to place it again.
    connect(m_rise, &Motion::Tween::valueChanged, this, [this](double v) {
        m_shadow->setColor(AppTheme::color(AppTheme::Colors::scrim, int(150 * v)));
        update();
        Q_EMIT liftChanged();
    });
    setAccessibleName(TitleEpisodes::episodeTitle(m_episode, m_numbering));
    // The chip and caption are painted rather than held in labels, so assistive tools can read
    // them only from this description.
    setAccessibleDescription(chipText() + QLatin1Char('\n') + captionText());
    // The flag is read at the moment of the click, so a tile marked by setPicked after it was
    // built stops reporting taps at once.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_picked)
            Q_EMIT chosen();
    });
}

// A picked tile sends no more chosen signals and paints no hover outline, and the arrow cursor
// matches that.
void EpisodeSheetTile::setPicked(bool picked)
{
    m_picked = picked;
    setCursor(picked ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

// Ranges from 0 to kRise. The grid rounds it to whole pixels, so a half-finished rise of 1.5 moves
// the tile by 2.
double EpisodeSheetTile::lift() const
{
    return m_rise->value() * kRise;
}

void EpisodeSheetTile::enterEvent(QEnterEvent *event)
{
    PaintedTap::enterEvent(event);
    m_rise->set(1.0);
}

void EpisodeSheetTile::leaveEvent(QEvent *event)
{
    PaintedTap::leaveEvent(event);
    m_rise->set(0.0);
}

void EpisodeSheetTile::paintEvent(QPaintEvent *)
{
    using namespace TitleEpisodes;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const EpisodeStatus status = episodeStatus(m_episode, m_current);
    const int percent = episodeProgressPercent(m_episode);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, AppTheme::color(AppTheme::Colors::episodeCardTop));
    fill.setColorAt(1, AppTheme::color(AppTheme::Colors::episodeCardBottom));
    // The current episode keeps its amber outline whatever the pointer does; other tiles brighten
    // on hover unless already picked.
    const QColor border =
        m_current ? alpha(kAmber, 0.85) : alpha(AppTheme::Colors::veil, hovered() && !m_picked ? 0.2 : 0.07);
    p.setPen(QPen(border, m_current ? 1.5 : 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, 16, 16);

    const QRectF inner = r.adjusted(16, 16, -16, -16);
    // The number badge at the right.
    const QRectF badge(inner.right() - 46, inner.top(), 46, 46);
    p.setPen(Qt::NoPen);
    p.setBrush(m_current ? alpha(kAmber, 0.22) : alpha(AppTheme::Colors::veil, 0.06));
    p.drawRoundedRect(badge, 12, 12);
    p.setPen(m_current ? AppTheme::color(kAmber) : AppTheme::color(AppTheme::Colors::text));
    p.setFont(AppTheme::font(AppTheme::TextRole::titleMedium, 18, 700));
    p.drawText(badge, Qt::AlignCenter, QString::number(shownEpisodeNumber(m_episode, m_numbering)));

    // Title (two lines at most) and the season line, right of the badge's left edge.
    const QRectF textArea(inner.left(), inner.top() - 2, badge.left() - 12 - inner.left(), 70);
    // The text area ends 12 pixels left of the badge, and right alignment makes each line start
    // next to the badge.
    const QFont titleFont = AppTheme::font(AppTheme::TextRole::titleSmall, 15, 600);
    p.setFont(titleFont);
    p.setPen(AppTheme::color(AppTheme::Colors::text));
    const QStringList lines = wrappedLines(episodeTitle(m_episode, m_numbering), titleFont, int(textArea.width()), 2);
    const qreal lineHeight = QFontMetricsF(titleFont).height();
    qreal y = textArea.top();
    for (const QString &l : lines) {
        Rtl::drawRightToLeftText(p, QRectF(textArea.left(), y, textArea.width(), lineHeight),
                                 Rtl::alignRight | Qt::AlignVCenter, l);
        y += lineHeight;
    }
    p.setFont(AppTheme::font(AppTheme::TextRole::bodySmall, 12, 400));
    p.setPen(AppTheme::color(kMutedText));
    Rtl::drawRightToLeftText(
        p, QRectF(textArea.left(), y + 2, textArea.width(), 18), Rtl::alignRight | Qt::AlignVCenter,
        QFontMetrics(p.font()).elidedText(episodeLine(m_episode, m_numbering), Qt::ElideRight, int(textArea.width())));

    // The progress bar at the bottom, filled from the right.
    const QRectF bar(inner.left(), inner.bottom() - 6, inner.width(), 6);
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(AppTheme::Colors::veil, 0.08));
    p.drawRoundedRect(bar, 3, 3);
    // At zero nothing is drawn over the track, as a rounded rectangle of no width has nothing to
    // show.
    if (percent > 0) {
        // For a track 200 wide and 25 percent, w is 50 and the filled part covers the rightmost 50
        // pixels.
        const qreal w = bar.width() * percent / 100.0;
        p.setBrush(AppTheme::color(progressColor(status)));
        p.drawRoundedRect(QRectF(bar.right() - w, bar.top(), w, bar.height()), 3, 3);
    }

    // The status chip at the right and the caption at the left, above the bar.
    const QFont chipFont = AppTheme::font(AppTheme::TextRole::labelMedium, 12, 600);
    // The local variable hides the method of the same name, so the call has to go through this.
    const QString chipText = this->chipText();
    const QColor chipColor = AppTheme::color(statusColor(status));
    // The text's width plus a 16 glyph, a 6 gap and 11 of padding at each end. Text 50 wide gives
    // a chip of 94, and the text rectangle below takes the same parts off again to get back to 50,
    // so a change here must be made there too.
    const qreal chipWidth = QFontMetricsF(chipFont).horizontalAdvance(chipText) + 16 + 6 + 22;
    const QRectF chip(inner.right() - chipWidth, bar.top() - 14 - 28, chipWidth, 28);
    // The chip's background is its own text colour at 36 of 255 opacity, so the two match for each
    // status.
    p.setBrush(QColor(chipColor.red(), chipColor.green(), chipColor.blue(), 36));
    p.drawRoundedRect(chip, 14, 14);
    paintChipGlyph(p, QRectF(chip.right() - 11 - 16, chip.center().y() - 8, 16, 16), glyphOf(status), chipColor);
    p.setFont(chipFont);
    p.setPen(chipColor);
    Rtl::drawRightToLeftText(p, QRectF(chip.left() + 11, chip.top(), chip.width() - 11 - 16 - 6 - 11, chip.height()),
                             Rtl::alignRight | Qt::AlignVCenter, chipText);
    p.setFont(AppTheme::font(AppTheme::TextRole::bodySmall, 12, 400));
    p.setPen(AppTheme::color(kMutedText));
    // The caption gets the width the chip leaves, less a gap of 8. AlignAbsolute keeps it at the
    // real left edge, since a plain AlignLeft is mirrored for right-to-left text.
    Rtl::drawRightToLeftText(p, QRectF(inner.left(), chip.top(), chip.left() - 8 - inner.left(), chip.height()),
                             Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter, captionText());
}

// The painted chip and the accessible description both take their text from here, so they agree.
QString EpisodeSheetTile::chipText() const
{
    return TitleEpisodes::statusText(TitleEpisodes::episodeStatus(m_episode, m_current));
}

QString EpisodeSheetTile::captionText() const
{
    return TitleEpisodes::progressCaption(m_episode, m_current);
}

// --- EpisodesSheetGrid ---

EpisodesSheetGrid::EpisodesSheetGrid(qint64 season, QList<SingleSeriesEpisode> episodes,
                                     TitleEpisodes::Numbering numbering, std::optional<qint64> currentSeason,
                                     std::optional<qint64> currentPart, std::optional<QString> pendingPickKey,
                                     std::function<void(const SingleSeriesEpisode &)> onSelectEpisode, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("episodesGrid"));
    // Without episodes the grid holds just this notice and makes no heading. heightForWidth and
    // place therefore test m_empty first; place would otherwise use a heading that was never made.
    if (episodes.isEmpty()) {
        m_empty = new StateView(StateView::Look::tab, StateView::Kind::empty,
                                {QStringLiteral("قسمتی برای این فصل ثبت نشده است.")}, this);
        return;
    }
    auto *heading = new QWidget(this);
    auto *row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    QLabel *title = line(TitleEpisodes::displaySeasonTitleForEpisodes(episodes, season, numbering),
                         AppTheme::font(AppTheme::TextRole::titleMedium, 18, 600), AppTheme::Colors::text);
    title->setObjectName(QStringLiteral("episodesGridTitle"));
    QLabel *count = line(QString::number(episodes.size()) + QStringLiteral(" قسمت آماده پخش"),
                         AppTheme::font(AppTheme::TextRole::bodySmall, 13, 400), kMutedText);
    count->setObjectName(QStringLiteral("episodesGridCount"));
    count->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    row->addWidget(title, 1);
    row->addWidget(count, 0);
    // The heading is not in a layout of the grid's own, so place has to position it by hand.
    m_heading = heading;
    for (const SingleSeriesEpisode &e : episodes) {
        // Both the season and the part must be known and match; when either is missing, no tile is
        // marked as current.
        const bool current = currentSeason && currentPart && *currentSeason == e.season && *currentPart == e.episode;
        // The sheet builds a new grid on each state change, so the mark of a pending pick has to
        // be restored from its key.
        const bool picked = pendingPickKey && *pendingPickKey == TitleEpisodes::pickKey(e);
        // The tap callback is left empty because taps arrive through the chosen signal, which a
        // picked tile does not send.
        auto *tile = new EpisodeSheetTile(e, numbering, current, picked, {}, this);
        // The episode is read from the tile at tap time: the loop's reference ends with the
        // constructor, while the tile keeps its own copy.
        connect(tile, &EpisodeSheetTile::chosen, this, [tile, onSelectEpisode] {
            if (onSelectEpisode)
                onSelectEpisode(tile->episode());
        });
        // Each step of a tile's rise places the whole grid again, so place must stay cheap.
        connect(tile, &EpisodeSheetTile::liftChanged, this, &EpisodesSheetGrid::place);
        // The tile's constructor stores the picked flag without touching the cursor, so the one
        // setPicked would choose is set here.
        tile->setCursor(picked ? Qt::ArrowCursor : Qt::PointingHandCursor);
        m_tiles.append(tile);
    }
}

// Must add up the same parts as place, or the scroll area shows the wrong height. Seven tiles in
// three columns give (7 + 2) / 3 = 3 rows: the rise, the heading, 14, three tile heights, two gaps
// and 8 spare at the bottom.
int EpisodesSheetGrid::heightForWidth(int width) const
{
    if (m_empty)
        return m_empty->sizeHint().height();
    const int cols = TitleEpisodes::gridColumns(width);
    const int rows = (int(m_tiles.size()) + cols - 1) / cols;
    const int headingHeight = m_heading ? m_heading->sizeHint().height() : 0;
    return int(kRise) + headingHeight + 14 + rows * EpisodeSheetTile::kHeight + std::max(0, rows - 1) * kGap + 8;
}

QSize EpisodesSheetGrid::sizeHint() const
{
    // The height depends on the width, so the hint assumes a typical 960.
    return QSize(960, heightForWidth(960));
}

void EpisodesSheetGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void EpisodesSheetGrid::place()
{
    if (m_empty) {
        m_empty->setGeometry(0, 0, width(), m_empty->sizeHint().height());
        return;
    }
    const int w = width();
    const int headingHeight = m_heading->sizeHint().height();
    m_heading->setGeometry(0, int(kRise), w, headingHeight);
    const int cols = TitleEpisodes::gridColumns(w);
    // Integer division drops the remainder: a width of 1000 with three columns and gaps of 16
    // gives 968 / 3 = 322, leaving two pixels unused. The lower bound of 1 keeps the width valid
    // while the grid is still very narrow.
    const int tileWidth = std::max(1, (w - (cols - 1) * kGap) / cols);
    const int top = int(kRise) + headingHeight + 14;
    const Qt::LayoutDirection direction = layoutDirection();
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int col = i % cols;
        const int rowIndex = i / cols;
        // Columns are counted in reading order, and the layout direction decides which side the
        // first one is on.
        const int x = Rtl::visualX(col * (tileWidth + kGap), tileWidth, w, direction);
        // The lift is taken off y, so a hovered tile moves up. At most 3 pixels, it stays within
        // the 14 between the heading and the first row.
        const int y = top + rowIndex * (EpisodeSheetTile::kHeight + kGap) - int(std::lround(m_tiles[i]->lift()));
        m_tiles[i]->setGeometry(x, y, tileWidth, EpisodeSheetTile::kHeight);
    }
}

// --- EpisodesSeasonRail ---

EpisodesSeasonRail::EpisodesSeasonRail(const std::map<qint64, QList<SingleSeriesEpisode>> &episodesBySeason,
                                       std::optional<qint64> selectedSeason, std::function<void(qint64)> onSelectSeason,
                                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("episodesSeasonRail"));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QLabel *heading = line(QStringLiteral("فصل‌ها"), AppTheme::font(AppTheme::TextRole::titleMedium, 18, 600),
                           AppTheme::Colors::text);
    column->addWidget(heading);
    auto *cards = new QWidget;
    auto *list = new QVBoxLayout(cards);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(10);
    // numberingOf is given the whole series along with the season in hand, so the full list has to
    // be ready before the first card is made; hence two loops.
    QList<SingleSeriesEpisode> all;
    for (const auto &[season, episodes] : episodesBySeason)
        all += episodes;
    // std::map goes through its keys in ascending order, so the lowest season number comes first
    // on the rail.
    for (const auto &[season, episodes] : episodesBySeason) {
        const TitleEpisodes::Numbering numbering = TitleEpisodes::numberingOf(all, episodes);
        int watched = 0;
        for (const SingleSeriesEpisode &e : episodes)
            watched += TitleEpisodes::episodeIsCompleted(e) ? 1 : 0;
        // Before C++20 a lambda cannot capture a structured binding, so the season is copied into
        // an ordinary variable.
        const qint64 s = season;
        // Comparing an empty optional with a season is false, so no card is shown as selected
        // while none is chosen.
        list->addWidget(new SeasonCard(TitleEpisodes::displaySeasonTitleForEpisodes(episodes, season, numbering),
                                       int(episodes.size()), watched, selectedSeason == season, [onSelectSeason, s] {
                                           if (onSelectSeason)
                                               onSelectSeason(s);
                                       }));
    }
    list->addStretch(1);
    // The cards alone scroll; the heading above them stays in place.
    column->addWidget(scrollOf(cards), 1);
}

// --- SingleEpisodesSheet ---

SingleEpisodesSheet::SingleEpisodesSheet(Params params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)),
      m_state(new SingleEpisodesScreenState(
          {m_params.apiBase, m_params.postId, m_params.currentSeason, m_params.currentPart}, this))
{
    setObjectName(QStringLiteral("episodesSheet"));
    // The panel is painted with rounded corners, and the area outside them has to let the barrier
    // show through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    column->setSpacing(20);

    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    const QFont titleFont = AppTheme::font(AppTheme::TextRole::titleLarge, 22, 600);
    QLabel *title = line(QString(), titleFont, AppTheme::Colors::text);
    title->setObjectName(QStringLiteral("episodesSheetTitle"));
    // One line, cut with an ellipsis when it does not fit (see eventFilter).
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The accessible name keeps the full title, while the label's text may be cut; eventFilter
    // reads the full title back from here.
    title->setAccessibleName(TitleEpisodes::sheetTitle(m_params.title));
    m_title = title;
    title->setText(title->accessibleName());
    title->installEventFilter(this);
    texts->addWidget(title);
    QLabel *summary = line(TitleEpisodes::sheetSummary(0, 0), AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 400),
                           kMutedText, true);
    summary->setObjectName(QStringLiteral("episodesSheetSummary"));
    m_summary = summary;
    texts->addWidget(summary);
    header->addLayout(texts, 1);
    // The callbacks can outlive the sheet, so they hold this guard and test it before use instead
    // of capturing a bare pointer.
    const Guarded self(this);
    // Closing here passes no episode, so the waiting caller gets an empty result.
    auto *close = new LiveSearchParts::GlyphButton(LiveSearchParts::Glyph::close, true, QStringLiteral("بستن"), [self] {
        if (self)
            OverlayHost::closeOverlay(self.get());
    });
    close->setObjectName(QStringLiteral("episodesSheetClose"));
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    // An empty placeholder, needed because rebuild works by swapping the current body for a new
    // one.
    m_body = new QWidget;
    column->addWidget(m_body, 1);
    rebuild();
    // Both signals are connected before the load starts, so that its changes are not missed; the
    // direct rebuild above shows the state as it is before that.
    connect(m_state, &SingleEpisodesScreenState::changed, this, &SingleEpisodesSheet::rebuild);
    connect(m_state, &SingleEpisodesScreenState::episodePicked, this, &SingleEpisodesSheet::picked);
    Detached::run(this, m_state->loadEpisodes());
}

// A 1280 by 800 window gives 1232 by 752, 24 free on each side, and a 1920 by 1080 one stops at
// 1420 by 920. At 740 wide the usual margin would leave 692, so the lower bound wins and the panel
// takes 712, with 14 on each side.
QSize SingleEpisodesSheet::panelSize(const QSize &window)
{
    const int maxWidth = std::min(window.width() - 28, 1420);
    const int minWidth = std::min(maxWidth, 720);
    const int width = std::max(minWidth, std::min(maxWidth, window.width() - 2 * kPanelMargin));
    const int maxHeight = std::min(window.height() - 28, 920);
    const int height = std::min(maxHeight, window.height() - 2 * kPanelMargin);
    return QSize(std::max(1, width), std::max(1, height));
}

// Marks the tile before closing, so that further taps on it do nothing while the sheet fades out.
// Tiles are matched by pick key, and there is no grid to mark when another body is shown.
void SingleEpisodesSheet::picked(const SingleSeriesEpisode &episode)
{
    const QString key = TitleEpisodes::pickKey(episode);
    if (m_grid)
        for (EpisodeSheetTile *tile : m_grid->tiles())
            if (TitleEpisodes::pickKey(tile->episode()) == key)
                tile->setPicked(true);
    OverlayHost::closeOverlay(this, QVariant::fromValue(episode));
}

// Builds the entire body anew from the state and then swaps it in. Scroll positions and hover are
// therefore lost on each change, and anything that must survive has to live in the state.
void SingleEpisodesSheet::rebuild()
{
    const SingleEpisodesScreenState &state = *m_state;
    const auto groups = state.groupedEpisodes();
    setPlainText(m_summary, TitleEpisodes::sheetSummary(int(state.episodes().size()), int(groups.size())));

    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    // The old grid goes away with the old body, so the pointer is cleared first and set again only
    // when episodes are shown; picked relies on this.
    m_grid = nullptr;
    const Guarded self(this);
    // The order sets the priority: a running load hides an earlier error, and an error with text
    // hides episodes that are already there. A blank error counts as none.
    if (state.loading()) {
        row->addStretch(1);
        row->addWidget(new Spinner(36), 0, Qt::AlignCenter);
        row->addStretch(1);
    } else if (state.error() && !state.error()->trimmed().isEmpty()) {
        // Retry does nothing while a load is already running, so repeated taps do not start a
        // second one.
        auto *box = new StateView(StateView::Look::tab, StateView::Kind::failed,
                                  {*state.error(), {}, [self] {
                                       if (self && !self->m_state->loading())
                                           Detached::run(self.get(), self->m_state->loadEpisodes());
                                   }});
        row->addWidget(box, 1, Qt::AlignTop);
    } else if (!groups.empty()) {
        row->addWidget(new EpisodesSeasonRail(groups, state.selectedSeason(), [self](qint64 season) {
            if (self)
                self->m_state->selectSeason(season);
        }));
        // With no season selected, the lowest one is shown; groups is not empty in this branch, so
        // begin is valid.
        const qint64 season = state.selectedSeason().value_or(groups.begin()->first);
        // A selected season that has no group gives an empty list, and the grid then shows its own
        // notice.
        const auto it = groups.find(season);
        const QList<SingleSeriesEpisode> seasonEpisodes =
            it != groups.end() ? it->second : QList<SingleSeriesEpisode>();
        // The pick goes to the state and does not close the sheet here; closing waits for
        // episodePicked.
        m_grid = new EpisodesSheetGrid(
            season, seasonEpisodes, TitleEpisodes::numberingOf(state.episodes(), seasonEpisodes),
            m_params.currentSeason, m_params.currentPart, state.pendingPickKey(), [self](const SingleSeriesEpisode &e) {
                if (self)
                    self->m_state->selectEpisode(e);
            });
        row->addWidget(scrollOf(m_grid), 1);
    } else {
        row->addWidget(new StateView(StateView::Look::tab, StateView::Kind::empty,
                                     {QStringLiteral("قسمتی برای این عنوان ثبت نشده است.")}),
                       1, Qt::AlignTop);
    }
    // The cast relies on the constructor having installed a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->replaceWidget(m_body, body);
    // This can run from a tap on a card or button inside the old body, so deletion must wait until
    // that event has finished. Hiding it keeps it from being drawn over the new body until then.
    m_body->deleteLater();
    m_body->hide();
    m_body = body;
    column->setStretchFactor(body, 1);
}

void SingleEpisodesSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    fill.setColorAt(0, AppTheme::color(AppTheme::Colors::episodeSheetTop));
    fill.setColorAt(1, AppTheme::color(AppTheme::Colors::episodeSheetBottom));
    p.setPen(QPen(alpha(AppTheme::Colors::veil, 0.07), 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, 24, 24);
}

// Cuts the title again on each resize, starting from the full text so that it grows back when the
// window widens. The label's horizontal size policy ignores its text, so setting a shorter one
// does not change its width and set off another round.
bool SingleEpisodesSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title && event->type() == QEvent::Resize) {
        const QString full = m_title->accessibleName();
        setPlainText(m_title, m_title->fontMetrics().elidedText(full, Qt::ElideRight, std::max(1, m_title->width())));
    }
    return QWidget::eventFilter(watched, event);
}

// The strings are taken by value because the coroutine is suspended while the sheet is open, when
// a reference to the caller's string might no longer be valid.
QCoro::Task<std::optional<SingleSeriesEpisode>> showSingleEpisodesSheet(QWidget *context, QString apiBase,
                                                                        qint64 postId, QString title,
                                                                        std::optional<qint64> currentSeason,
                                                                        std::optional<qint64> currentPart)
{
    // Without an overlay host the result is empty, the same as when the user closes the sheet
    // without choosing.
    OverlayHost *host = context ? OverlayHost::of(context) : nullptr;
    if (!host)
        co_return std::nullopt;
    SingleEpisodesSheet::Params params{std::move(apiBase), postId, std::move(title), currentSeason, currentPart};
    auto *sheet = new SingleEpisodesSheet(std::move(params));
    OverlayOptions options;
    options.barrierColor = QColor::fromRgba(kBarrier);
    options.barrierLabel = QStringLiteral("episodes-sheet");
    options.barrierDismissible = true;
    options.transitionDuration = kSheetTransition;
    options.fade = true;
    options.scaleFrom = 0.97;
    options.curveIn = Motion::easeOutCubic();
    options.curveOut = Motion::easeInCubic();
    // QRect::center rounds down for even sizes, which the + 1 makes up for: in an area 1280 wide
    // starting at 0 the centre is 639, and a panel of 1232 lands at 639 - 616 + 1 = 24, leaving 24
    // on the other side too.
    options.geometry = [](const QRect &area, const QSize &) {
        const QSize size = SingleEpisodesSheet::panelSize(area.size());
        return QRect(area.center().x() - size.width() / 2 + 1, area.center().y() - size.height() / 2 + 1, size.width(),
                     size.height());
    };
    const ResultCompletion answer = host->open(sheet, options);
    // Waits here until the overlay closes; context is not used after this point, so it need not
    // outlive the wait.
    const QVariant picked = co_await answer;
    // canConvert also accepts types that can merely be converted, so the exact type is compared as
    // well. A close without an episode falls through to the empty result.
    if (picked.canConvert<SingleSeriesEpisode>() && picked.metaType() == QMetaType::fromType<SingleSeriesEpisode>())
        co_return picked.value<SingleSeriesEpisode>();
    co_return std::nullopt;
}

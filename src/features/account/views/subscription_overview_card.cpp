/*
 * Shows the subscription as a half-circle gauge with a percentage, an active or inactive pill, an
 * expiry line and a countdown. The state object holds the data; its changed signal leads to
 * render(), which reads everything back from the state, so setOverview() merely hands new data
 * over. The gauge paints itself from one fraction, while the pill and the countdown cells are
 * ordinary widgets that render() replaces. render() uses the widgets without null checks, so the
 * constructor has to build them before it calls or connects it.
 */
#include "features/account/views/subscription_overview_card.h"

#include "features/account/subscription_overview_card_state.h"

#include "ui/theme/app_theme.h"
#include "ui/panel/panel_card.h"
#include "ui/panel/panel_content.h"
#include "features/account/views/panel_screen.h"
#include "features/account/views/panel_tone.h"
#include "ui/rtl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using UserPanelRules::CountdownData;

namespace {

QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

constexpr double kPi = 3.14159265358979323846;

// A point on the circle (centre, radius) at an angle measured clockwise on the screen.
QPointF onCircle(const QPointF &centre, double radius, double angle)
{
    // Screen y grows downwards, so adding the sine makes growing angles turn clockwise: pi is the
    // left end, 1.5 pi the top and 2 pi the right end.
    return QPointF(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
}

// QPainter's arcs run counter-clockwise in sixteenths of a degree; the gauge's angles clockwise.
void strokeArc(QPainter &p, const QPointF &centre, double radius, double from, double sweep, const QPen &pen)
{
    QPainterPath path;
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // QPainterPath takes plain degrees, so both angles are negated and converted: from = pi and
    // sweep = pi become -180 and -180, which runs from the left end over the top to the right.
    // Without this move, arcTo() would first draw a line from (0, 0) to the arc.
    path.arcMoveTo(box, -from * 180 / kPi);
    path.arcTo(box, -from * 180 / kPi, -sweep * 180 / kPi);
    p.strokePath(path, pen);
}

QLabel *pill(const QString &text, QRgb ink, QRgb fill, QRgb border)
{
    QLabel *label = makePlainLabel(text);
    label->setFont(AppTheme::font(12, 700));
    label->setAlignment(Qt::AlignCenter);
    const QColor i = argb(ink), f = argb(fill), b = argb(border);
    // Each arg() fills the lowest-numbered marker left, so the twelve values must come as ink,
    // fill, border, each in the order red, green, blue, alpha.
    label->setStyleSheet(
        QStringLiteral("QLabel { color: rgba(%1,%2,%3,%4); background: rgba(%5,%6,%7,%8); "
                       "border: 1px solid rgba(%9,%10,%11,%12); border-radius: 12px; padding: 5px 12px; }")
            .arg(i.red())
            .arg(i.green())
            .arg(i.blue())
            .arg(i.alpha())
            .arg(f.red())
            .arg(f.green())
            .arg(f.blue())
            .arg(f.alpha())
            .arg(b.red())
            .arg(b.green())
            .arg(b.blue())
            .arg(b.alpha()));
    return label;
}

QString cellText(qint64 value, bool isDays)
{
    // Days have no fixed width; the other units are padded to two digits, so 7 becomes 07 and the
    // cell keeps its width as it ticks.
    if (isDays)
        return QString::number(value);
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

// --- SubscriptionGauge ---

SubscriptionGauge::SubscriptionGauge(QWidget *parent) : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SubscriptionGauge::setProgress(double progress)
{
    // An exact comparison is enough: the card divides a whole percentage by 100, and the same
    // percentage always gives the same double.
    if (progress == m_progress)
        return;
    m_progress = progress;
    update();
}

void SubscriptionGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    // At 470 x 220 the centre is (235, 171.6) and the radius min(157.45, 125.4) = 125.4, which
    // puts the top of the arc at y = 46.2.
    const QPointF c(w / 2, 0.78 * h);
    const double r = std::min(0.335 * w, 0.57 * h);

    strokeArc(p, c, r, kPi, kPi, QPen(AppTheme::color(AppTheme::Colors::hairline), 14, Qt::SolidLine, Qt::RoundCap));
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x59)));
    // Seventeen dots, 11.25 degrees apart and 34 px inside the arc, with one at each end.
    for (int i = 0; i <= 16; ++i)
        p.drawEllipse(onCircle(c, r - 34, kPi + i * kPi / 16), 1.9, 1.9);

    // The member keeps the value as given; the limit is applied here, so a progress of 1.2 draws a
    // full arc. At 0 the arc is skipped and just the knob marks the left end.
    const double f = std::clamp(m_progress, 0.0, 1.0);
    if (f > 0)
        strokeArc(p, c, r, kPi, f * kPi, QPen(argb(AppTheme::Colors::highlight), 20, Qt::SolidLine, Qt::RoundCap));
    const QPointF knob = onCircle(c, r, kPi + f * kPi);
    p.setPen(Qt::NoPen);
    // The discs go from large to small, since each covers the middle of the one before.
    p.setBrush(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0x40)));
    p.drawEllipse(knob, 16, 16);
    p.setBrush(argb(AppTheme::Colors::highlight));
    p.drawEllipse(knob, 11, 11);
    p.setBrush(AppTheme::color(AppTheme::Colors::onSurface));
    p.drawEllipse(knob, 7, 7);
}

// --- SubscriptionOverviewCard ---

SubscriptionOverviewCard::SubscriptionOverviewCard(UserPanelOverview overview, QWidget *parent)
    : QWidget(parent), m_state(new SubscriptionOverviewCardState(std::move(overview), this))
{
    setObjectName(QStringLiteral("subscriptionCard"));
    auto *column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_gauge = new SubscriptionGauge();
    // The gauge has no layout, so this child is placed by hand with setGeometry() below and gets
    // the lower 112 px of its 220.
    auto *middle = new QWidget(m_gauge);
    auto *middleColumn = new QVBoxLayout(middle);
    middleColumn->setContentsMargins(0, 0, 0, 0);
    middleColumn->setSpacing(8);
    m_percent = makePlainLabel();
    m_percent->setObjectName(QStringLiteral("subscriptionPercent"));
    m_percent->setFont(AppTheme::font(34, 800));
    m_percent->setAlignment(Qt::AlignCenter);
    middleColumn->addWidget(m_percent);
    // This label keeps the place in the layout; render() swaps a pill in when the text differs.
    m_status = makePlainLabel();
    middleColumn->addWidget(m_status, 0, Qt::AlignHCenter);
    // Centred across the gauge with its top 108 px below the gauge's top.
    middle->setGeometry(0, 108, SubscriptionGauge::kWidth, SubscriptionGauge::kHeight - 108);
    column->addWidget(m_gauge, 0, Qt::AlignHCenter);

    m_expiry = panelLabel(QString(), AppTheme::font(14, 500), AppTheme::Colors::panelText);
    m_expiry->setObjectName(QStringLiteral("subscriptionExpiry"));
    m_expiry->setAlignment(Qt::AlignCenter);
    column->addWidget(m_expiry);

    m_countdownArea = new QScrollArea();
    m_countdownArea->setObjectName(QStringLiteral("subscriptionCountdown"));
    m_countdownArea->setFrameShape(QFrame::NoFrame);
    m_countdownArea->setFocusPolicy(Qt::NoFocus);
    // The row is stretched to the view's width, so its own stretches can centre the cells. When
    // the view is narrower than the row's minimum, the area scrolls sideways.
    m_countdownArea->setWidgetResizable(true);
    m_countdownArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panelMakeTransparent(m_countdownArea);
    m_countdownArea->setFixedHeight(92);
    column->addWidget(m_countdownArea);

    auto *inner = new QWidget();
    auto *innerRow = new QVBoxLayout(inner);
    innerRow->setContentsMargins(0, 0, 0, 0);
    innerRow->addStretch(1);
    innerRow->addLayout(column);
    innerRow->addStretch(1);
    auto *card = new PanelSurfaceCard(inner);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);

    connect(m_state, &SubscriptionOverviewCardState::changed, this, &SubscriptionOverviewCard::render);
    // Called directly, because nothing the state emitted during its construction could reach the
    // connection above.
    render();
}

SubscriptionOverviewCard::~SubscriptionOverviewCard() = default;

void SubscriptionOverviewCard::setOverview(UserPanelOverview overview)
{
    m_state->setOverview(std::move(overview));
}

void SubscriptionOverviewCard::render()
{
    const UserPanelOverview &overview = m_state->overview();
    const CountdownData &countdown = m_state->countdown();
    const int p = m_state->progressPercent();
    m_gauge->setProgress(p / 100.0);
    setPlainText(m_percent, QStringLiteral("%") + QString::number(p));
    const bool active = overview.isSubscriber;
    const PanelTone tone = active ? PanelTone::success() : PanelTone::error();
    const QString status = active ? QStringLiteral("اشتراک شما فعال است") : QStringLiteral("اشتراک شما غیرفعال است");
    // The pill's colours depend on the same flag as its text, so comparing the text is enough, and
    // a tick of the countdown leaves the pill alone.
    if (m_status->text() != status) {
        auto *replacement = pill(status, tone.text, tone.fill, tone.border);
        replacement->setObjectName(QStringLiteral("subscriptionStatus"));
        m_status->parentWidget()->layout()->replaceWidget(m_status, replacement);
        delete m_status;
        // The next render() compares and deletes through this pointer, so it must name the new
        // pill.
        m_status = replacement;
    }
    // An absent, empty or blank expiry is treated alike: the line is hidden.
    const QString expiry = overview.expireDate.value_or(QString()).trimmed();
    m_expiry->setVisible(!expiry.isEmpty());
    setPlainText(m_expiry, QStringLiteral("تاریخ انقضا: ") + expiry);

    const bool showCountdown = m_state->showsCountdown();
    m_countdownArea->setVisible(showCountdown);
    // The hidden area keeps its last row until the countdown shows again and the row is replaced.
    if (!showCountdown)
        return;
    // Days, hours, minutes and seconds from left to right.
    auto *row = new QWidget();
    // Fixes the direction, so that one inherited from the parent cannot mirror the order of the
    // units.
    Rtl::forceLeftToRight(row);
    auto *cells = new QHBoxLayout(row);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(10);
    cells->addStretch(1);
    const struct
    {
        qint64 value;
        const char16_t *label;
        bool isDays;
    } parts[] = {{countdown.days, u"روز", true},
                 {countdown.hours, u"ساعت", false},
                 {countdown.minutes, u"دقیقه", false},
                 {countdown.seconds, u"ثانیه", false}};
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            QLabel *separator = panelLabel(QStringLiteral(":"), AppTheme::font(24, 800), AppTheme::Colors::panelText);
            // Aligned to the top, the colon stays beside the digits; centred, it would slide
            // towards the unit pill under them.
            separator->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            cells->addWidget(separator, 0, Qt::AlignTop);
        }
        auto *cell = new QWidget();
        auto *cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(0, 0, 0, 0);
        cellColumn->setSpacing(6);
        QLabel *value =
            panelLabel(cellText(parts[i].value, parts[i].isDays), AppTheme::font(26, 800), AppTheme::Colors::text);
        value->setObjectName(QStringLiteral("countdownValue"));
        value->setAlignment(Qt::AlignCenter);
        value->setWordWrap(false);
        cellColumn->addWidget(value);
        cellColumn->addWidget(pill(QString::fromUtf16(parts[i].label), AppTheme::Colors::panelText,
                                   AppTheme::Colors::panelFill, AppTheme::Colors::hairline),
                              0, Qt::AlignHCenter);
        cells->addWidget(cell);
    }
    cells->addStretch(1);
    // setWidget() deletes the row of the previous render, so the rows do not pile up. It also
    // switches the new widget's background filling on, which is why that is turned off afterwards
    // and not before.
    m_countdownArea->setWidget(row);
    row->setAutoFillBackground(false);
}

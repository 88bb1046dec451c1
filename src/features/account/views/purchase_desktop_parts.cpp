/*
 * Lays out and paints the purchase offer: a status banner, one ticket-shaped card per plan, a
 * coupon box and two notes. It takes no purchase decisions: its owner pushes data in through the
 * set methods, and the column answers with signals for hovering, tapping and applying a code. A
 * card does not light up by itself; it reports the pointer and changes when setData() brings a new
 * highlighted flag, which moves the tween that paintEvent() reads. Plans are known by their
 * position, so the index in a signal refers to the list last given to setCards().
 */
#include "features/account/views/purchase_desktop_parts.h"

#include "ui/focus_ring.h"
#include "ui/key_activation.h"

#include "ui/theme/app_theme.h"
#include "ui/motion.h"
#include "ui/rtl.h"
#include "ui/svg_icon.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextOption>
#include <QVBoxLayout>

namespace {

QColor rgba(QRgb argb)
{
    // fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb ignores.
    return QColor::fromRgba(argb);
}

// Blends in floating point, alpha included, so a faint border gains opacity as it turns into the
// accent. At t 0 the result is a, at 1 it is b.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// Persian text drawn right to left whatever the painter's direction (prices read "N تومان").
void drawRtl(QPainter &p, const QRectF &box, const QString &text, Qt::Alignment alignment)
{
    // Qt swaps left and right for right-to-left text unless the alignment is absolute; with the
    // flag, a caller's AlignLeft means the left edge of the box.
    QTextOption option(alignment | Qt::AlignAbsolute);
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(box, text, option);
}
// The diameter of a card's side notches; half of it is both their radius and the card's inset from
// the widget's sides.
constexpr int kNotch = 22;

// A wrapped line beside a green check mark at the right.
class PolicyNote : public QWidget
{
public:
    explicit PolicyNote(const QString &text)
    {
        // The row runs from the right, so the check mark, added first, takes the right end.
        setLayoutDirection(Qt::RightToLeft);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 0, 4, 0);
        row->setSpacing(10);
        auto *check = new QLabel();
        check->setFixedSize(20, 20);
        check->setPixmap(SvgIcon::pixmap(QStringLiteral("assets/icons/ic_purchase_check.svg"), QSize(20, 20),
                                         rgba(AppTheme::Colors::statusSuccess), devicePixelRatioF()));
        // Top alignment keeps the mark beside the first line when the text wraps.
        row->addWidget(check, 0, Qt::AlignTop);
        row->addWidget(makeTextBlock(text, AppTheme::font(AppTheme::TextRole::bodyMedium, 13.5, 400),
                                     rgba(AppTheme::Colors::textMuted)),
                       1);
    }
};

// The banner's rounded bar with its text centred: green in the success tone, blue in the warning.
class StatusBanner : public QWidget
{
public:
    // A plain member: changing it repaints nothing, so setStatus() calls update() afterwards.
    bool warning = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(warning ? AppTheme::color(AppTheme::Colors::noticeInfoBorder)
                              : AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::successGlow, 0x80)),
                      1.2));
        p.setBrush(AppTheme::color(AppTheme::Colors::noticeFill));
        // Inset by half the 1.2 px pen, so the outline is not cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 16, 16);
    }
};

// The coupon box's frame.
class CouponFrame : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x1E)), 1));
        p.setBrush(rgba(AppTheme::Colors::panelSurface));
        // The half-pixel inset centres the 1 px outline on a row of pixels, which keeps the
        // straight sides sharp.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
};

// The bar holding the apply button and the code field.
class CouponBar : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x1A)), 1));
        p.setBrush(rgba(AppTheme::Colors::panelFill));
        // A radius of half the height makes the ends semicircles; at the 52 px height set by the
        // column that is 26 px.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    }
};

// The apply button: the primary colour, dimmed while a code is being checked.
class ApplyButton : public QPushButton
{
public:
    ApplyButton() : QPushButton(QStringLiteral("اعمال کد"))
    {
        KeyActivation::pressOnReturn(this);
        setCursor(Qt::PointingHandCursor);
        setFont(AppTheme::font(AppTheme::TextRole::labelLarge, 14, 700));
        // Fills the bar exactly: 52 px less the 6 px margins above and below.
        setFixedHeight(40);
        // Keeps the button from shrinking when setApplying() swaps its text for three dots.
        setMinimumWidth(108);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The style draws nothing here, so the disabled look has to be made by hand. Set before
        // the first shape, the opacity covers both the fill and the text.
        p.setOpacity(isEnabled() ? 1.0 : 0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(AppTheme::Colors::primary));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setPen(AppTheme::color(AppTheme::Colors::onAccent));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

// --- PurchasePlanCard ---

PurchasePlanCard::PurchasePlanCard(QWidget *parent)
    : QAbstractButton(parent),
      m_highlight(new Motion::Tween(0.0, std::chrono::milliseconds(180), Motion::easeOutCubic(), this))
{
    KeyActivation::pressOnReturn(this);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // update() is overloaded; this picks the form without arguments, and the tween's value is read
    // in paintEvent() instead.
    connect(m_highlight, &Motion::Tween::valueChanged, this, qOverload<>(&QWidget::update));
}

void PurchasePlanCard::setData(const PurchaseCardData &data)
{
    // Stored before the tween is touched, so that any repaint it causes already finds the new
    // data.
    m_data = data;
    m_highlight->set(data.highlighted ? 1.0 : 0.0);
    // The card paints its texts itself and sets no button text, so assistive tools need the label
    // and price given here.
    setAccessibleName(data.label + QStringLiteral("، ") + data.priceText);
    // Needed besides the tween, since the texts or the paying flag can change while the highlight
    // stays the same.
    update();
}

QSize PurchasePlanCard::sizeHint() const
{
    // Only the height is binding; the size policy lets the width grow with the column.
    return {560, kHeight};
}

void PurchasePlanCard::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // Carries only the direction; setCards() adds the card's index when it passes the signal on.
    Q_EMIT hoverChanged(true);
}

void PurchasePlanCard::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    Q_EMIT hoverChanged(false);
}

void PurchasePlanCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = m_highlight->value();
    // The sides move in by 11 px so that the notch circles, centred on the card's edges, fit
    // inside the widget: the left one spans 0 to 22.
    const QRectF card = QRectF(rect()).adjusted(kNotch / 2.0, 1, -kNotch / 2.0, -1);
    const QColor accent = rgba(AppTheme::Colors::primary);

    // The ticket with its two notches cut out in the window's colour.
    p.setPen(QPen(mix(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x14)), accent, t), 1.2));
    p.setBrush(mix(rgba(AppTheme::Colors::panelSurface), AppTheme::color(AppTheme::Colors::planCardHover), t));
    p.drawRoundedRect(card, 18, 18);
    p.setPen(Qt::NoPen);
    // The notches are painted over the card rather than cut out, so they must follow the rounded
    // rectangle to cover its border, and they match only a page of this background colour.
    p.setBrush(rgba(AppTheme::Colors::pageBackground));
    const double cy = height() / 2.0;
    p.drawEllipse(QPointF(card.left(), cy), kNotch / 2.0, kNotch / 2.0);
    p.drawEllipse(QPointF(card.right(), cy), kNotch / 2.0, kNotch / 2.0);

    // Right block: icon (or spinner), separator, label.
    const double right = card.right() - kNotch / 2.0 - 14;
    // Placed from the right edge inwards. In a widget 600 px wide the card ends at 589, the icon
    // spans 536 to 564, and the separator stands at 522.
    const QRectF icon(right - 28, cy - 14, 28, 28);
    if (m_data.paying) {
        p.setPen(QPen(rgba(AppTheme::Colors::highlight), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, and a negative span runs clockwise: from the
        // top, three quarters round, leaving the upper left open.
        p.drawArc(icon.adjusted(4, 4, -4, -4), 90 * 16, -270 * 16);
    } else {
        SvgIcon::paint(p, icon, QStringLiteral("assets/icons/ic_purchase_ticket.svg"), accent);
    }
    p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x24)), 1));
    const double sep = icon.left() - 14;
    p.drawLine(QPointF(sep, cy - 18), QPointF(sep, cy + 18));

    // Left block: the chip and the old price, left to right.
    QFont chipFont = AppTheme::font(AppTheme::TextRole::labelLarge, 15, 700);
    const QString &price = m_data.priceText;
    const QFontMetricsF chipMetrics(chipFont);
    // The price's width plus 14 px on each side, so the chip grows with the text.
    const double chipWidth = chipMetrics.horizontalAdvance(price) + 28;
    // Starts 12 px past the notch. A price 80 px wide gives a chip from 34 to 142, so the next
    // text starts at 154.
    const QRectF chip(card.left() + kNotch / 2.0 + 12, cy - 17, chipWidth, 34);
    const QColor green = rgba(AppTheme::Colors::statusSuccess);
    QColor chipFill = green;
    // The fill goes from a 14 percent tint to solid green with the highlight, while the price
    // changes from green to the onSurface colour so that it does not vanish into the fill.
    chipFill.setAlphaF(0.14 + 0.86 * t);
    p.setPen(QPen(QColor(green.red(), green.green(), green.blue(), 110), 1));
    p.setBrush(chipFill);
    p.drawRoundedRect(chip, 17, 17);
    p.setFont(chipFont);
    p.setPen(mix(green, AppTheme::color(AppTheme::Colors::onSurface), t));
    drawRtl(p, chip, price, Qt::AlignCenter);
    // Marks where the free space for the label begins; an old price pushes it further right.
    double labelLeft = chip.right() + 12;
    const QString &old = m_data.oldPriceText;
    if (!old.isEmpty()) {
        QFont oldFont = AppTheme::font(AppTheme::TextRole::bodySmall, 12.5, 400);
        oldFont.setStrikeOut(true);
        p.setFont(oldFont);
        p.setPen(rgba(AppTheme::Colors::textMuted));
        const double w = QFontMetricsF(oldFont).horizontalAdvance(old) + 4;
        drawRtl(p, QRectF(labelLeft, cy - 12, w, 24), old, Qt::AlignLeft | Qt::AlignVCenter);
        // An old price 50 px wide takes 54 px and a 12 px gap, which moves the label's limit from
        // 154 to 220.
        labelLeft += w + 12;
    }

    // The label, bold, one line, cut with an ellipsis, right-aligned before the separator.
    QFont labelFont = AppTheme::font(AppTheme::TextRole::titleSmall, 16, 700);
    p.setFont(labelFont);
    p.setPen(rgba(AppTheme::Colors::text));
    // Gets what is left between the prices and the separator. On a narrow card that can be less
    // than nothing, so the width stops at zero.
    const QRectF labelBox(labelLeft, cy - 14, std::max(0.0, sep - 12 - labelLeft), 28);
    const QString label = QFontMetricsF(labelFont).elidedText(m_data.label, Qt::ElideRight, labelBox.width());
    drawRtl(p, labelBox, label, Qt::AlignRight | Qt::AlignVCenter);
    FocusRing::paintIfShown(p, this, 16);
}

// --- PurchaseOfferColumn ---

PurchaseOfferColumn::PurchaseOfferColumn(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("purchaseColumn"));
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 14, 0, 18);
    column->setSpacing(14);

    auto *banner = new StatusBanner();
    // StatusBanner is local to this source, so the member keeps it under a more general type and
    // setStatus() casts it back. Nothing but a StatusBanner may be stored here.
    m_banner = banner;
    banner->setObjectName(QStringLiteral("purchaseBanner"));
    // A minimum rather than a fixed height, because the status text wraps and may need more lines.
    banner->setMinimumHeight(52);
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(18, 10, 18, 10);
    m_status = makePlainLabel();
    m_status->setObjectName(QStringLiteral("purchaseStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setFont(AppTheme::font(AppTheme::TextRole::bodyLarge, 15, 600));
    bannerRow->addWidget(m_status);
    column->addWidget(banner);

    // An empty layout that holds the cards' place between banner and coupon box, so setCards() can
    // add to it later without disturbing the order.
    m_cardColumn = new QVBoxLayout();
    m_cardColumn->setSpacing(12);
    column->addLayout(m_cardColumn);

    auto *coupon = new CouponFrame();
    coupon->setObjectName(QStringLiteral("purchaseCoupon"));
    auto *couponColumn = new QVBoxLayout(coupon);
    couponColumn->setContentsMargins(18, 14, 18, 16);
    couponColumn->setSpacing(12);
    auto *caption = new QWidget();
    auto *captionRow = new QHBoxLayout(caption);
    captionRow->setContentsMargins(0, 0, 0, 0);
    captionRow->setSpacing(8);
    auto *tag = new QLabel();
    tag->setFixedSize(20, 20);
    tag->setPixmap(SvgIcon::pixmap(QStringLiteral("assets/icons/ic_purchase_tag.svg"), QSize(20, 20),
                                   rgba(AppTheme::Colors::primary), devicePixelRatioF()));
    captionRow->addWidget(tag);
    captionRow->addWidget(makeTextBlock(QStringLiteral("کد تخفیف خود را وارد کنید."),
                                        AppTheme::font(AppTheme::TextRole::labelLarge, 14, 600),
                                        rgba(AppTheme::Colors::text)),
                          1);
    couponColumn->addWidget(caption);
    auto *bar = new CouponBar();
    bar->setFixedHeight(52);
    // Left to right: the apply button, then the code field.
    bar->setLayoutDirection(Qt::LeftToRight);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(6, 6, 16, 6);
    barRow->setSpacing(10);
    m_apply = new ApplyButton();
    m_apply->setObjectName(QStringLiteral("purchaseApply"));
    m_code = new QLineEdit();
    m_code->setObjectName(QStringLiteral("purchaseCode"));
    // Without its frame and background the field lets the rounded bar behind it show through.
    m_code->setFrame(false);
    m_code->setPlaceholderText(QStringLiteral("کد خود را وارد کنید"));
    m_code->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
    m_code->setLayoutDirection(Qt::RightToLeft);
    m_code->setFont(AppTheme::font(AppTheme::TextRole::bodyLarge));
    m_code->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                              .arg(AppTheme::cssColor(AppTheme::Colors::text)));
    barRow->addWidget(m_apply);
    barRow->addWidget(m_code, 1);
    couponColumn->addWidget(bar);
    m_discountLine = makePlainLabel();
    m_discountLine->setObjectName(QStringLiteral("purchaseDiscountInForce"));
    m_discountLine->setWordWrap(true);
    m_discountLine->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
    m_discountLine->setFont(AppTheme::font(AppTheme::TextRole::bodyMedium, 13.5, 600));
    QPalette linePalette = m_discountLine->palette();
    // WindowText is the palette role a QLabel draws its text in.
    linePalette.setColor(QPalette::WindowText, rgba(AppTheme::Colors::statusSuccess));
    m_discountLine->setPalette(linePalette);
    // A hidden widget takes no room in the layout; setDiscountInForce() brings the line back when
    // it has text.
    m_discountLine->hide();
    couponColumn->addWidget(m_discountLine);
    connect(m_apply, &QAbstractButton::clicked, this, &PurchaseOfferColumn::applyRequested);
    // Enter in the field does nothing: only the button applies the code.
    column->addWidget(coupon);

    column->addWidget(new PolicyNote(QStringLiteral(
        "با خرید یا تمدید اشتراک امکان تماشای فیلم و سریال برای کاربران خارج از ایران امکان\u200Cپذیر خواهد بود.")));
    column->addWidget(new PolicyNote(
        QStringLiteral("با خرید یا تمدید اشتراک تمامی امکانات سایت و اپلیکیشن ها بدون هیچگونه محدودیت خواهد بود.")));
    // Takes up spare height, so the content stays together at the top.
    column->addStretch(1);
}

void PurchaseOfferColumn::setStatus(const QString &text, bool warning)
{
    // The same flag picks the outline here and the text colour below, which keeps the two in one
    // tone.
    static_cast<StatusBanner *>(m_banner)->warning = warning;
    setPlainText(m_status, text);
    QPalette p = m_status->palette();
    p.setColor(QPalette::WindowText,
               warning ? AppTheme::color(AppTheme::Colors::statusInfo) : rgba(AppTheme::Colors::statusSuccess));
    m_status->setPalette(p);
    m_banner->update();
}

void PurchaseOfferColumn::setCards(const QList<PurchaseCardData> &cards)
{
    // Existing cards are reused, so their running animation and focus survive new data. Surplus
    // ones go from the end, which keeps the remaining indexes valid: going from 5 plans to 2
    // deletes cards 4, 3 and 2. Deleting a card also takes it out of the layout.
    while (m_cards.size() > cards.size())
        delete m_cards.takeLast();
    while (m_cards.size() < cards.size()) {
        auto *card = new PurchasePlanCard();
        // Taken before the append, so it equals the card's place in m_cards. The callbacks copy
        // it, which holds because cards are only added and removed at the end.
        const int index = int(m_cards.size());
        card->setObjectName(QStringLiteral("purchasePlan%1").arg(index));
        connect(card, &PurchasePlanCard::hoverChanged, this,
                [this, index](bool entering) { Q_EMIT planHovered(index, entering); });
        connect(card, &QAbstractButton::clicked, this, [this, index] { Q_EMIT planTapped(index); });
        m_cardColumn->addWidget(card);
        // Shown now, not after the event loop's turn: the section measures the column at once.
        card->show();
        m_cards.append(card);
    }
    // Both lists are the same length by now, and old cards get their data along with the new ones.
    for (qsizetype i = 0; i < cards.size(); ++i)
        m_cards[i]->setData(cards[i]);
}

void PurchaseOfferColumn::setDiscountInForce(const QString &text)
{
    setPlainText(m_discountLine, text);
    // An empty text hides the line, and the coupon box closes up around it.
    m_discountLine->setVisible(!text.isEmpty());
}

void PurchaseOfferColumn::setApplying(bool applying)
{
    // Disabling the button blocks a second click and makes ApplyButton paint itself dimmed; the
    // code field stays editable meanwhile.
    m_apply->setEnabled(!applying);
    // The resting text repeats the one in ApplyButton's constructor, so the two have to be changed
    // together.
    m_apply->setText(applying ? QStringLiteral("...") : QStringLiteral("اعمال کد"));
}

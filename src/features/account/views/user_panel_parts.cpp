/*
 * Builds the user panel's overview widgets and turns the panel's shared inputs into the parameters
 * of each hosted screen. Every builder returns its widget without giving it a parent, so the
 * caller owns it until a layout or parent takes it. Clicks come back through the callbacks passed
 * in: ticket tiles, social tiles and action cards share one painted box that runs its callback on
 * a completed left click. A hosted part is made once from PartInputs and later updated from a
 * fresh PartInputs through the same conversion.
 */
#include "features/account/views/user_panel_parts.h"

#include "ui/theme/app_theme.h"
#include "ui/panel/panel_buttons.h"
#include "ui/panel/panel_card.h"
#include "ui/panel/panel_content.h"
#include "features/account/views/panel_tone.h"
#include "ui/rtl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace UserPanelParts {

namespace {

// Keeps the alpha byte of the value; the plain QColor constructor taking a QRgb would drop it and
// make translucent theme colours opaque.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

// A rounded box pressable as a whole.
class PressableBox final : public QWidget
{
public:
    PressableBox(QColor fill, QColor border, std::function<void()> onTap)
        : m_fill(std::move(fill)), m_border(std::move(border)), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the box when the pointer enters or leaves, which the underMouse() test
        // in paintEvent relies on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side puts the one-pixel border on whole pixels and inside the
        // widget: a box 100 wide is outlined from 0.5 to 99.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(m_border, 1.0));
        p.setBrush(m_fill);
        p.drawRoundedRect(box, 18, 18);
        // The wash goes over the fill and border in a second pass, with 26 while pressed and 12 on
        // plain hover.
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppTheme::color(AppTheme::Colors::veil, m_pressed ? 26 : 12));
            p.drawRoundedRect(box, 18, 18);
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Each press overwrites the flag, so pressing the right button while the left is held
        // cancels the click.
        m_pressed = event->button() == Qt::LeftButton;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A click needs both press and release of the left button, with the release inside the
        // box; dragging out before letting go cancels it.
        const bool click =
            m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        // Reset and repaint are done before the callback, because the box may no longer exist
        // after it; nothing below the call may touch a member.
        m_pressed = false;
        update();
        if (click && m_onTap) {
            auto onTap = m_onTap; // the tap may rebuild the list holding this box
            onTap();
        }
    }

private:
    QColor m_fill;
    QColor m_border;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

QLabel *muted(const QString &text, int size = 13)
{
    QLabel *label = panelLabel(text, AppTheme::font(size, 500), AppTheme::Colors::panelText);
    label->setWordWrap(false);
    return label;
}

// The title and department take the spare width; the status badge and date stay in a narrow column
// beside them.
QWidget *compactTicketTile(const SupportTicketSummary &ticket, std::function<void()> onTap)
{
    auto *tile =
        new PressableBox(argb(AppTheme::Colors::panelFill), argb(AppTheme::Colors::hairline), std::move(onTap));
    // Names the tile by its ticket, so id 42 gives "recentTicket42".
    tile->setObjectName(QStringLiteral("recentTicket%1").arg(ticket.ticketId));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->addWidget(new PanelParagraphs(ticket.title, AppTheme::font(15, 700), argb(AppTheme::Colors::text)));
    texts->addWidget(muted(TicketSupportDesktopScreen::departmentLabel(ticket.department)));
    row->addLayout(texts, 1);
    auto *side = new QVBoxLayout();
    side->setSpacing(6);
    // AlignAbsolute keeps the badge at the physical left; without it Qt would mirror AlignLeft in
    // a right-to-left layout.
    side->addWidget(new PanelInlineBadge(TicketSupportDesktopScreen::statusLabel(ticket.status),
                                         TicketSupportDesktopScreen::statusTone(ticket.status)),
                    0, Qt::AlignLeft | Qt::AlignAbsolute);
    QLabel *date = muted(ticket.createdAt, 12);
    Rtl::forceLeftToRight(date);
    side->addWidget(date, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    side->addStretch(1);
    row->addLayout(side);
    return tile;
}

} // namespace

// The ticket screen needs more than the context: the ticket to open, the request serial and the
// drafts, which stay owned outside this function.
TicketSupportParams ticketParams(const PartInputs &in)
{
    TicketSupportParams p;
    p.context = in.context;
    p.externalTicketId = in.externalTicketId;
    p.ticketRequestSerial = in.ticketRequestSerial;
    p.drafts = in.ticketDrafts;
    return p;
}

PaymentHistoryParams paymentParams(const PartInputs &in)
{
    return PaymentHistoryParams{in.context};
}

EditProfileParams profileParams(const PartInputs &in)
{
    return EditProfileParams{in.context};
}

namespace {

// Used for both making and updating the part, so the two can't come to differ in what they pass.
UserListsDesktopScreenParams listsParams(const PartInputs &in)
{
    return UserListsDesktopScreenParams{in.context};
}

RequestsDesktopScreenParams requestsParams(const PartInputs &in)
{
    return RequestsDesktopScreenParams{in.context};
}

} // namespace

QWidget *makeListsPart(const PartInputs &in)
{
    return new UserListsDesktopScreen(listsParams(in));
}

// The cast is unchecked: part must be the widget that makeListsPart returned.
void updateListsPart(QWidget *part, const PartInputs &in)
{
    static_cast<UserListsDesktopScreen *>(part)->setParams(listsParams(in));
}

QWidget *makeRequestsPart(const PartInputs &in)
{
    return new RequestsDesktopScreen(requestsParams(in));
}

// As with the lists, part must come from makeRequestsPart.
void updateRequestsPart(QWidget *part, const PartInputs &in)
{
    static_cast<RequestsDesktopScreen *>(part)->setParams(requestsParams(in));
}

QWidget *noticeLine(const QString &text)
{
    const PanelTone tone = PanelTone::warning();
    // The card starts with no child and gets its content through setChild once the row is filled.
    auto *box = new PanelSurfaceCard(
        nullptr, PanelCardLook{QMargins(16, 12, 16, 12), 16, argb(tone.fill), argb(tone.border), false});
    box->setObjectName(QStringLiteral("userPanelNotice"));
    auto *content = new QWidget();
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Top alignment keeps the icon beside the first line when the notice runs over several.
    row->addWidget(new PanelSvgIcon(QStringLiteral("assets/icons/ic_panel_notification.svg"), 20,
                                    argb(AppTheme::Colors::statusWarning)),
                   0, Qt::AlignTop);
    auto *words = new PanelParagraphs(text, AppTheme::font(14, 600), argb(AppTheme::Colors::statusWarning));
    words->setObjectName(QStringLiteral("userPanelNoticeText"));
    row->addWidget(words, 1);
    box->setChild(content);
    return box;
}

// Shows every ticket it is given, in list order; limiting the number is up to the caller.
QWidget *recentTicketsCard(const QList<SupportTicketSummary> &tickets, std::function<void()> onViewAll,
                           std::function<void(const SupportTicketSummary &)> onOpenTicket)
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *header = new QHBoxLayout();
    QLabel *title = panelLabel(QStringLiteral("تیکت\u200Cها"), AppTheme::font(18, 700), AppTheme::Colors::text);
    header->addWidget(title, 1);
    auto *viewAll = new PanelActionButton(QStringLiteral("مشاهده همه"), std::move(onViewAll),
                                          QStringLiteral("assets/icons/ic_panel_support.svg"),
                                          PanelActionButton::Variant::secondary);
    viewAll->setObjectName(QStringLiteral("recentTicketsViewAll"));
    header->addWidget(viewAll);
    column->addLayout(header);
    // An empty list gets a line of text instead of tiles, while the header and its button stay.
    if (tickets.isEmpty()) {
        QLabel *none = muted(QStringLiteral("هنوز تیکتی برای نمایش وجود ندارد."), 14);
        none->setObjectName(QStringLiteral("recentTicketsEmpty"));
        column->addWidget(none);
    }
    // Each tile captures its own copy of the ticket and the callback, since the list is only
    // borrowed and a click comes later. onOpenTicket must hold a function: the box's empty check
    // sees only this lambda, which is never empty.
    for (const SupportTicketSummary &ticket : tickets)
        column->addWidget(compactTicketTile(ticket, [onOpenTicket, ticket] { onOpenTicket(ticket); }));
    // Takes up extra height, so the rows stay at the top when the card is stretched.
    column->addStretch(1);
    auto *card = new PanelSurfaceCard(content);
    card->setObjectName(QStringLiteral("recentTicketsCard"));
    return card;
}

QWidget *socialTile(const UserPanelRules::SocialLink &link, std::function<void()> onTap)
{
    auto *tile =
        new PressableBox(argb(AppTheme::Colors::panelSurface), argb(AppTheme::Colors::hairline), std::move(onTap));
    tile->setObjectName(QStringLiteral("userPanelSocial"));
    // The box paints itself and has no text of its own, so assistive tools get the title from
    // here.
    tile->setAccessibleName(link.title);
    tile->setMinimumHeight(68);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(18, 14, 18, 14);
    row->setSpacing(12);
    row->addWidget(new PanelSvgIcon(link.iconAsset, 26, argb(AppTheme::Colors::highlight)));
    QLabel *title = panelLabel(link.title, AppTheme::font(15, 700), AppTheme::Colors::text);
    title->setWordWrap(false);
    row->addWidget(title, 1);
    return tile;
}

QWidget *actionCard(const QString &label, const QString &iconAsset, bool highlighted, std::function<void()> onTap)
{
    // Highlighting changes the fill, border and icon colour, but not the label. The alphas 0x1C
    // and 0x80 are 28 and 128 of 255, about 11% and 50%.
    auto *card = new PressableBox(highlighted ? AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::highlight, 0x1C))
                                              : argb(AppTheme::Colors::panelSurface),
                                  highlighted ? AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::highlight, 0x80))
                                              : argb(AppTheme::Colors::hairline),
                                  std::move(onTap));
    card->setAccessibleName(label);
    auto *row = new QHBoxLayout(card);
    // Fixes the order of the row: the chevron, added first, stays on the left and the icon and
    // label on the right, even inside a right-to-left panel.
    Rtl::forceLeftToRight(card);
    row->setContentsMargins(18, 16, 18, 16);
    row->addWidget(
        new PanelSvgIcon(QStringLiteral("assets/icons/ic_chevron_left.svg"), 18, argb(AppTheme::Colors::panelText)), 0,
        Qt::AlignVCenter);
    auto *column = new QVBoxLayout();
    column->addWidget(
        new PanelSvgIcon(iconAsset, 30, argb(highlighted ? AppTheme::Colors::highlight : AppTheme::Colors::text)), 0,
        Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    // Pushes the icon to the top of the card and the label to the bottom.
    column->addStretch(1);
    QLabel *text = panelLabel(label, AppTheme::font(16, 700), AppTheme::Colors::text);
    text->setObjectName(QStringLiteral("userPanelActionLabel"));
    text->setWordWrap(false);
    // The label would otherwise inherit the card's left-to-right direction, so it is set back for
    // its text.
    Rtl::forceRightToLeft(text);
    column->addWidget(text);
    row->addLayout(column, 1);
    return card;
}

} // namespace UserPanelParts

/*
 * Shows the signed-in user's panel, or a sign-in prompt when there is no usable session. The state
 * object holds the data and its changed signal runs render, which builds the header and hosted
 * parts once, then hands them fresh parameters on later passes. Losing the session deletes that
 * whole subtree, and the next usable session builds a new one. The overview is redrawn in every
 * signed-in render, and also when its width crosses a layout threshold. Chips, cards and tickets
 * change the section through the state rather than switching pages themselves, so the visible page
 * follows from the next render.
 */
#include "features/account/views/user_panel_desktop_screen.h"
#include "ui/key_activation.h"

#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/platform/desktop_system_shell.h"
#include "features/account/rules/user_panel_rules.h"
#include "ui/panel/panel_buttons.h"
#include "ui/panel/panel_content.h"
#include "features/account/views/panel_screen.h"
#include "ui/state_view.h"
#include "features/account/edit_profile_desktop_screen_state.h"
#include "features/account/views/edit_profile_desktop_screen.h"
#include "features/account/views/payment_history_desktop_screen.h"
#include "features/account/views/subscription_overview_card.h"
#include "features/account/views/ticket_support_desktop_screen.h"
#include "features/account/views/user_panel_parts.h"
#include "core/async/guarded.h"
#include "ui/message_bar.h"
#include "ui/rtl.h"
#include "ui/width_fitted_scroll_area.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace UserPanelParts;

const QString UserPanelDesktopScreen::kTelegramFallbackUrl = QStringLiteral("https://t.me/tarvio");
const QString UserPanelDesktopScreen::kInstagramFallbackUrl = QStringLiteral("https://instagram.com/tarvio");

// One card of the overview's grid. buildOverviewActions fills it by position in braces, so the
// order of the fields matters; highlighted comes last and may be left out.
struct UserPanelDesktopScreen::ActionItem
{
    QString label;
    QString iconAsset;
    std::function<void()> onTap;
    bool highlighted = false;
};

namespace {

// What the overview's layout depends on: the list's width against its thresholds.
int widthBucket(int width)
{
    // Each threshold adds its own bit, so two widths give the same number only when they lie on
    // the same side of all four. A width that meets just the social-row and two-column thresholds
    // gives 4 + 8 = 12. The result is between 0 and 15, which leaves -1 free to mean that no list
    // is built.
    return (width >= UserPanelDesktopScreen::kGridThreeColumns ? 1 : 0)
        + (width >= UserPanelDesktopScreen::kCardsRowWidth ? 2 : 0)
        + (width >= UserPanelDesktopScreen::kSocialRowWidth ? 4 : 0)
        + (width >= UserPanelDesktopScreen::kGridTwoColumns ? 8 : 0);
}

} // namespace

// The overview part: a vertically scrolling list, laid out again when its width crosses one of
// the thresholds of its rows.
class UserPanelOverviewPane final : public QWidget
{
public:
    // The panel pointer is a way back for resizeEvent, not ownership: the pane itself sits inside
    // the panel's content and is deleted with it.
    explicit UserPanelOverviewPane(UserPanelDesktopScreen *panel) : m_panel(panel)
    {
        setObjectName(QStringLiteral("userPanelOverview"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_modes = new QStackedWidget();
        m_placeholder = new QWidget();
        (new QVBoxLayout(m_placeholder))->setContentsMargins(0, 0, 0, 0);
        m_list = new WidthFittedScrollArea();
        m_list->setObjectName(QStringLiteral("userPanelOverviewList"));
        panelMakeTransparent(m_list);
        m_modes->addWidget(m_placeholder);
        m_modes->addWidget(m_list);
        layout->addWidget(m_modes);
    }
    // Only the placeholder page gets new content. The list page keeps what it last held, including
    // the subscription card, so the panel's pointer to that card stays valid meanwhile.
    void showPlaceholder(QWidget *view)
    {
        panelReplaceContent(m_placeholder->layout(), view);
        m_modes->setCurrentWidget(m_placeholder);
    }
    void showList(QWidget *content)
    {
        panelReplaceListContent(m_list, content);
        m_modes->setCurrentWidget(m_list);
    }
    // The list fills the pane (no frame, no scrollbars), so the pane's width is the list's.
    int availableWidth() const { return width(); }
    // The widthBucket value the list on view was built for, or -1 while a placeholder is up.
    // renderOverview writes it; resizeEvent only reads it.
    int builtBucket = -1;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Placeholders don't depend on the width, so -1 skips them. Otherwise a rebuild happens
        // only when the bucket changes, not for every pixel of a window being dragged.
        if (builtBucket >= 0 && widthBucket(availableWidth()) != builtBucket)
            m_panel->renderOverview();
    }

private:
    UserPanelDesktopScreen *m_panel;
    QStackedWidget *m_modes;
    QWidget *m_placeholder;
    WidthFittedScrollArea *m_list;
};

// The fixed header: identity, divider and the chips with the sign-out button, in a row from
// 1080 px of inner width, else stacked.
class UserPanelHeader final : public QWidget
{
public:
    // Used for the layout's margins and again in resizeEvent to get from the outer to the inner
    // width, so the two must stay the same value.
    static constexpr int kPadding = 22;

    UserPanelHeader()
    {
        setObjectName(QStringLiteral("userPanelHeader"));
        m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
        m_layout->setSpacing(18);
        // The header itself runs left to right, which keeps the identity at the left of the row,
        // while the controls further down are set to run from the right.
        Rtl::forceLeftToRight(this);

        m_identity = new QWidget();
        // Holds the 52 px avatar, the 12 px gap and a text of up to 220 px, 284 px in all.
        // Widening the labels means raising this limit too.
        m_identity->setMaximumWidth(300);
        auto *identityRow = new QHBoxLayout(m_identity);
        identityRow->setContentsMargins(0, 0, 0, 0);
        identityRow->setSpacing(12);
        m_avatar = makePlainLabel();
        m_avatar->setObjectName(QStringLiteral("userPanelAvatar"));
        // The style sheet's radius of 26 px is half of this side, which makes the square a circle;
        // change both together.
        m_avatar->setFixedSize(52, 52);
        m_avatar->setAlignment(Qt::AlignCenter);
        m_avatar->setFont(AppTheme::font(22, 800));
        m_avatar->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 26px; }")
                                    .arg(AppTheme::cssColor(AppTheme::Colors::highlight),
                                         AppTheme::cssColor(AppTheme::Colors::onHighlightButton)));
        identityRow->addWidget(m_avatar, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(2);
        m_name = panelLabel(QString(), AppTheme::font(17, 700), AppTheme::Colors::text);
        m_name->setObjectName(QStringLiteral("userPanelName"));
        m_second = panelLabel(QString(), AppTheme::font(13, 500), AppTheme::Colors::panelText);
        m_second->setObjectName(QStringLiteral("userPanelSecondLine"));
        for (QLabel *label : {m_name, m_second}) {
            label->setWordWrap(false);
            label->setMaximumWidth(220);
            // AlignAbsolute keeps the text at the left even where the layout direction is right to
            // left; without it Qt would mirror AlignLeft.
            label->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
        }
        texts->addWidget(m_name);
        texts->addWidget(m_second);
        identityRow->addLayout(texts, 1);

        m_divider = new QWidget();
        m_divider->setStyleSheet(
            QStringLiteral("background: %1;").arg(AppTheme::cssColor(AppTheme::withAlpha(AppTheme::Colors::veil, 31))));
        m_controls = new PanelWrapRow(10);
        m_controls->setObjectName(QStringLiteral("userPanelControls"));
        Rtl::forceRightToLeft(m_controls);
        // The three widgets enter the layout, and so get their parent, only through place, so the
        // constructor has to call it once.
        place(true);
    }

    PanelWrapRow *controls() const { return m_controls; }
    bool isRow() const { return m_row; }

    // Fills the identity from the values render works out. The texts are cut at 220 px, the
    // labels' maximum width, and the full name stays readable in the tooltip. Without a second
    // line its label is hidden rather than emptied.
    void setIdentity(const QString &name, const std::optional<QString> &second)
    {
        setPlainText(m_avatar, UserPanelRules::avatarLetter(name));
        const QFontMetrics nameMetrics(m_name->font());
        setPlainText(m_name, nameMetrics.elidedText(name, Qt::ElideRight, 220));
        m_name->setToolTip(Rtl::plainToolTip(name));
        m_second->setVisible(second.has_value());
        if (second)
            setPlainText(m_second, QFontMetrics(m_second->font()).elidedText(*second, Qt::ElideRight, 220));
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Compares the width inside the margins: 44 px go to the two sides, so a threshold of 1080
        // is met from an outer width of 1124.
        place(width() - 2 * kPadding >= UserPanelDesktopScreen::kHeaderRowWidth);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel is taken off each side so that the 1 px outline falls on whole pixels and
        // isn't cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, AppTheme::color(AppTheme::Colors::accountHeroTop));
        gradient.setColorAt(1, AppTheme::color(AppTheme::Colors::deepFill));
        p.setPen(QPen(QColor::fromRgba(AppTheme::Colors::hairline), 1.0));
        p.setBrush(gradient);
        p.drawRoundedRect(box, 26, 26);
        // Two soft glows; they are painted, so they never take the pointer.
        p.setClipRect(rect());
        // Centred on the top edge at 12% of the width, with a radius tied to the height so the
        // glow keeps its shape as the header widens. The outer stop is the same colour at zero
        // alpha, so it fades out without shifting in hue.
        QRadialGradient amber(QPointF(width() * 0.12, 0), height() * 1.2);
        amber.setColorAt(0, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::highlight, 0x26)));
        amber.setColorAt(1, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::highlight, 0x00)));
        // The glows fill the same rounded box without a pen, otherwise the outline would be
        // stroked again with each of them.
        p.setPen(Qt::NoPen);
        p.setBrush(amber);
        p.drawRoundedRect(box, 26, 26);
        // The second glow mirrors the first at the bottom edge, 90% across, with a larger radius
        // and a weaker alpha (0x16 against 0x26).
        QRadialGradient blue(QPointF(width() * 0.9, height()), height() * 1.4);
        blue.setColorAt(0, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::accountHeroGlow, 0x16)));
        blue.setColorAt(1, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::accountHeroGlow, 0x00)));
        p.setBrush(blue);
        p.drawRoundedRect(box, 26, 26);
    }

private:
    // Arranges the three widgets as a row or a column. It returns early when the arrangement
    // already stands, so a resize that stays on one side of the threshold costs nothing.
    void place(bool row)
    {
        // m_row starts out true, so comparing it alone would skip the constructor's place(true)
        // and leave the layout empty; m_placed lets that first call through.
        if (m_placed && row == m_row)
            return;
        m_placed = true;
        m_row = row;
        // The items are taken out and added again because their stretch and alignment differ
        // between the two forms. removeWidget deletes nothing, and on the first call it finds
        // nothing to remove.
        m_layout->removeWidget(m_identity);
        m_layout->removeWidget(m_divider);
        m_layout->removeWidget(m_controls);
        if (row) {
            m_layout->setDirection(QBoxLayout::LeftToRight);
            m_divider->setFixedSize(1, 56);
            m_layout->addWidget(m_identity, 0, Qt::AlignVCenter);
            m_layout->addWidget(m_divider, 0, Qt::AlignVCenter);
            m_layout->addWidget(m_controls, 1, Qt::AlignVCenter);
        } else {
            m_layout->setDirection(QBoxLayout::TopToBottom);
            // The row form fixed the divider's width at 1 px, which sets both its minimum and
            // maximum. Both are released here, or the horizontal line would stay a single pixel
            // wide.
            m_divider->setMinimumWidth(0);
            m_divider->setMaximumWidth(QWIDGETSIZE_MAX);
            m_divider->setFixedHeight(1);
            m_layout->addWidget(m_identity);
            m_layout->addWidget(m_divider);
            m_layout->addWidget(m_controls);
        }
    }

    QBoxLayout *m_layout;
    QWidget *m_identity;
    QLabel *m_avatar;
    QLabel *m_name;
    QLabel *m_second;
    QWidget *m_divider;
    PanelWrapRow *m_controls;
    bool m_row = true;
    bool m_placed = false;
};

// --- the panel ---

namespace {

// The part of the context the state works with. The constructor and setContext both use it, so the
// state gets the same fields either way; the navigator stays with the screen.
UserPanelStateParams stateParams(const ScreenContext &context)
{
    return UserPanelStateParams{context.apiBase, context.api, context.session};
}

} // namespace

// The state is built from m_context, not from the parameter, which has been moved from by then.
// This relies on m_context being declared before m_state, since members are initialised in
// declaration order. The state is a child of the screen and is deleted with it.
UserPanelDesktopScreen::UserPanelDesktopScreen(ScreenContext context, SessionHandOver onSessionChanged, QWidget *parent)
    : QWidget(parent), m_context(std::move(context)),
      m_state(new UserPanelDesktopScreenState(stateParams(m_context), std::move(onSessionChanged), this))
{
    setObjectName(QStringLiteral("userPanelScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    m_modes = new QStackedWidget();
    layout->addWidget(m_modes);
    m_signedOut = new StateView(StateView::Look::card, StateView::Kind::refused,
                                {QStringLiteral("برای ورود به پنل کاربری، ابتدا وارد حساب شوید."),
                                 QStringLiteral("ورود به حساب"), [this] { m_context.requireLogin(this); }});
    m_modes->addWidget(m_signedOut);
    // Connected before start, so no change made while starting is missed. The render below picks a
    // page for the state as it stands before anything is loaded.
    connect(m_state, &UserPanelDesktopScreenState::changed, this, &UserPanelDesktopScreen::render);
    connect(m_state, &UserPanelDesktopScreenState::loginRequired, this, [this] { m_context.requireLogin(this); });
    render();
    m_state->start();
}

UserPanelDesktopScreen::~UserPanelDesktopScreen() = default;

// The screen's own copy is replaced first: a render caused by the state's setParams hands
// m_context to the parts and must find the new one there.
void UserPanelDesktopScreen::setContext(ScreenContext context)
{
    m_context = std::move(context);
    m_state->setParams(stateParams(m_context));
}

// Title and url are taken by value because the coroutine goes on after its caller has returned,
// when references to the caller's strings could dangle. A blank address ends it without a message.
QCoro::Task<> UserPanelDesktopScreen::openExternalLink(QString title, QString url)
{
    const QString address = url.trimmed();
    if (address.isEmpty())
        co_return;
    // Wraps the wait so that its result is optional. An empty result ends the coroutine before the
    // screen is used again, whereas false is a real answer and leads to the message that the link
    // didn't open.
    const Guarded guard(this);
    // The desktop shell opens http and https addresses only.
    const std::optional<bool> opened = co_await guard(DesktopSystemShell::openUrl(address));
    if (!opened)
        co_return;
    const QString text = *opened ? QStringLiteral("لینک %1 در مرورگر باز شد.").arg(title)
                                 : QStringLiteral("باز کردن لینک %1 انجام نشد.").arg(title);
    if (MessageBar *bar = MessageBar::of(this))
        bar->showMessage(text);
}

// Deletes the header and every hosted part, then clears each pointer into that subtree. The
// clearing matters: ensureContent and render take a null m_content as the sign to build anew, and
// renderOverview makes a new subscription card only when its pointer is null.
void UserPanelDesktopScreen::dropContent()
{
    if (!m_content)
        return;
    m_modes->removeWidget(m_content);
    delete m_content;
    m_content = nullptr;
    m_header = nullptr;
    m_parts = nullptr;
    m_overviewPane = nullptr;
    m_subscriptionCard = nullptr;
    m_partWidgets.fill(nullptr);
}

// Builds the header and the parts once; later calls return at once. The parts get their current
// parameters at construction, which is why render calls updateParts only for content that already
// existed.
void UserPanelDesktopScreen::ensureContent()
{
    if (m_content)
        return;
    m_content = new QWidget();
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    m_header = new UserPanelHeader();
    QList<QWidget *> chips;
    // Chips are added in the order of the section values, and render finds them by that index, so
    // nothing may be put in front of or between them.
    for (int i = 0; i < kSectionCount; ++i) {
        const auto section = Section(i);
        auto *chip = new PanelTabChip(UserPanelDesktopScreenState::sectionLabel(section), false,
                                      [this, section] { m_state->setSection(section); });
        chip->setObjectName(QStringLiteral("userPanelChip%1").arg(i));
        m_header->controls()->addControl(chip);
        chips << chip;
    }
    // The arrows move between the sections' chips.
    KeyActivation::moveAlongOnArrows(chips);
    // Takes the place after the last chip, index kSectionCount, where render looks for it and
    // gives it its action. It isn't in the list of chips, so the arrow keys don't move to it.
    auto *logoutButton = new PanelActionButton(QStringLiteral("خروج از حساب کاربری"), {}, std::nullopt,
                                               PanelActionButton::Variant::danger);
    logoutButton->setObjectName(QStringLiteral("userPanelLogout"));
    m_header->controls()->addControl(logoutButton);
    column->addWidget(m_header);

    m_parts = new QStackedWidget();
    m_overviewPane = new UserPanelOverviewPane(this);
    m_partWidgets[size_t(Section::overview)] = m_overviewPane;
    const PartInputs in = partInputs();
    TicketSupportParams tickets = ticketParams(in);
    auto *ticketsScreen = new TicketSupportDesktopScreen(tickets);
    m_partWidgets[size_t(Section::tickets)] = ticketsScreen;
    m_partWidgets[size_t(Section::payments)] = new PaymentHistoryDesktopScreen(paymentParams(in));
    m_partWidgets[size_t(Section::lists)] = makeListsPart(in);
    m_partWidgets[size_t(Section::requests)] = makeRequestsPart(in);
    auto *profile = new EditProfileDesktopScreen(profileParams(in));
    // A saved profile goes straight into the panel's state, so the header and the overview can
    // follow an edit made in the hosted screen.
    connect(&profile->state(), &EditProfileDesktopScreenState::profileSaved, m_state,
            &UserPanelDesktopScreenState::takeSavedProfile);
    m_partWidgets[size_t(Section::editProfile)] = profile;
    // Adding the parts in array order makes each one's stack index equal its section value, which
    // render depends on when it sets the current index. Every section therefore needs a part in
    // its slot.
    for (QWidget *w : m_partWidgets)
        m_parts->addWidget(w);
    column->addWidget(m_parts, 1);
    m_modes->addWidget(m_content);
}

// Gathers what the hosted parts are built and updated from. Callers take it once per pass, so all
// parts in that pass work from the same values.
PartInputs UserPanelDesktopScreen::partInputs() const
{
    return PartInputs{m_context, m_state->externalTicketId(), m_state->ticketRequestSerial(), m_state->ticketDrafts()};
}

// Hands current inputs to the existing parts and needs built content. The casts are unchecked and
// must match the types ensureContent put in the slots. The overview isn't among them, as
// renderOverview draws it.
void UserPanelDesktopScreen::updateParts()
{
    const PartInputs in = partInputs();
    static_cast<TicketSupportDesktopScreen *>(m_partWidgets[size_t(Section::tickets)])->setParams(ticketParams(in));
    static_cast<PaymentHistoryDesktopScreen *>(m_partWidgets[size_t(Section::payments)])->setParams(paymentParams(in));
    updateListsPart(m_partWidgets[size_t(Section::lists)], in);
    updateRequestsPart(m_partWidgets[size_t(Section::requests)], in);
    static_cast<EditProfileDesktopScreen *>(m_partWidgets[size_t(Section::editProfile)])->setParams(profileParams(in));
}

// Brings the whole screen in line with the state. It is the slot for changed and also the
// constructor's first draw, and it emits rendered on both ways out.
void UserPanelDesktopScreen::render()
{
    const UserPanelDesktopScreenState &state = *m_state;
    if (!state.hasUsableSession()) {
        // No header and no hosted screen: their state goes.
        dropContent();
        m_modes->setCurrentWidget(m_signedOut);
        Q_EMIT rendered();
        return;
    }
    // Has to be read before ensureContent, which sets m_content; afterwards new content could not
    // be told from old.
    const bool fresh = !m_content;
    ensureContent();
    if (!fresh)
        updateParts();
    // The session is dereferenced without a check here, which relies on the hasUsableSession test
    // above having returned early.
    m_header->setIdentity(UserPanelRules::displayName(state.overview(), state.params().session->userId),
                          UserPanelRules::identityLine(state.overview()));
    const QList<QWidget *> controls = m_header->controls()->controls();
    for (int i = 0; i < kSectionCount; ++i)
        static_cast<PanelTabChip *>(controls[i])->setSelected(int(state.section()) == i);
    auto *logoutButton = static_cast<PanelActionButton *>(controls[kSectionCount]);
    logoutButton->setLabel(state.isLoggingOut() ? QStringLiteral("در حال خروج...")
                                                : QStringLiteral("خروج از حساب کاربری"));
    // While a sign-out is running the button gets an empty action, so a second click can't start
    // another one. The render after it ends puts the action back.
    logoutButton->setOnTap(state.isLoggingOut() ? std::function<void()>()
                                                : [this] { Detached::run(m_state, m_state->logout()); });
    // The sign-out label changes length between its two texts, so the surrounding layout is told
    // to ask for the row's size again.
    m_header->controls()->updateGeometry();
    m_parts->setCurrentIndex(int(state.section()));
    renderOverview();
    m_modes->setCurrentWidget(m_content);
    Q_EMIT rendered();
}

// Makes the grid's nine cards; their order here is their order on screen. The overview's menu can
// supply a label through the aliases, but which cards exist and what they do is fixed here. The
// first card's fallback label depends on whether the user subscribes.
QList<UserPanelDesktopScreen::ActionItem> UserPanelDesktopScreen::buildOverviewActions() const
{
    const std::optional<UserPanelOverview> &overview = m_state->overview();
    const QList<PanelMenuItem> menu = overview ? overview->menuItems : QList<PanelMenuItem>();
    const bool subscriber = overview && overview->isSubscriber;
    const auto label = [&menu](const QStringList &aliases, const QString &fallback) {
        return UserPanelRules::resolveMenuLabel(menu, aliases, fallback);
    };
    // Captures the state, not the screen. Inside this class Section means the panel's own
    // sections, while ::Section further down means the shell's, so the prefix can't be dropped.
    const auto select = [state = m_state](Section s) { return [state, s] { state->setSection(s); }; };
    // The shell's ways to other sections, through the navigator as it was when the grid was built.
    const auto call = [navigator = m_context.navigator](void (Navigator::*open)()) {
        // The navigator is tested when the card is clicked, not when it is built, so a card whose
        // navigator is missing does nothing.
        return [navigator, open] {
            if (navigator)
                (navigator.data()->*open)();
        };
    };
    const auto openSection = [navigator = m_context.navigator](::Section s) {
        return [navigator, s] {
            if (navigator)
                navigator->openSection(s);
        };
    };
    return {
        {label({"buy_subscription", "purchase", "renew"},
               subscriber ? QStringLiteral("تمدید اشتراک") : QStringLiteral("خرید اشتراک")),
         QStringLiteral("assets/icons/ic_panel_buy_subscription.svg"), call(&Navigator::openPurchaseSection), true},
        {label({"purchase_history", "payment_history", "orders"}, QStringLiteral("سوابق خرید")),
         QStringLiteral("assets/icons/ic_panel_purchase_history.svg"), select(Section::payments)},
        {label({"support", "ticket", "tickets"}, QStringLiteral("تیکت\u200Cها")),
         QStringLiteral("assets/icons/ic_panel_support.svg"), select(Section::tickets)},
        {label({"requests", "request"}, QStringLiteral("درخواست\u200Cها")),
         QStringLiteral("assets/icons/ic_panel_requests.svg"), select(Section::requests)},
        {label({"lists", "collections"}, QStringLiteral("لیست\u200Cها")),
         QStringLiteral("assets/icons/ic_panel_lists.svg"), select(Section::lists)},
        {label({"watch_history", "history", "watched"}, QStringLiteral("سابقه تماشا")),
         QStringLiteral("assets/icons/ic_history.svg"), openSection(::Section::history)},
        {label({"watchlist", "favorites", "bookmark"}, QStringLiteral("لیست تماشا")),
         QStringLiteral("assets/icons/ic_watchlist_off.svg"), openSection(::Section::watchlist)},
        {label({"play_settings", "playset", "player_settings"}, QStringLiteral("تنظیمات پخش")),
         QStringLiteral("assets/icons/ic_panel_playset.svg"), call(&Navigator::openPlaySettingsSection)},
        {label({"edit_profile", "profile_edit", "profile"}, QStringLiteral("ویرایش اطلاعات")),
         QStringLiteral("assets/icons/ic_panel_edit_profile.svg"), select(Section::editProfile)},
    };
}

// Draws the overview for the current state and pane width. Both render and the pane's resizeEvent
// call it. Once an overview is held it is shown whatever the loading or error state, so a refresh
// doesn't replace it with a spinner.
void UserPanelDesktopScreen::renderOverview()
{
    if (!m_overviewPane)
        return;
    const UserPanelDesktopScreenState &state = *m_state;
    const auto refresh = [this] { Detached::run(m_state, m_state->refreshOverview()); };
    if (!state.overview()) {
        // Marks the list as not on view, so resizing leaves the placeholder alone. Loading comes
        // before an error, and an error text of nothing but spaces counts as none and gives the
        // empty view.
        m_overviewPane->builtBucket = -1;
        if (state.isLoading())
            m_overviewPane->showPlaceholder(panelCentredSpinner());
        else if (!state.errorMessage().value_or(QString()).trimmed().isEmpty())
            m_overviewPane->showPlaceholder(
                new StateView(StateView::Look::card, StateView::Kind::failed,
                              {*state.errorMessage(), QStringLiteral("تلاش دوباره"), refresh}));
        else
            m_overviewPane->showPlaceholder(new StateView(
                StateView::Look::card, StateView::Kind::empty,
                {QStringLiteral("اطلاعات پنل کاربری در دسترس نیست."), QStringLiteral("بروزرسانی"), refresh}));
        return;
    }
    // Read once and used for both the build and the stored bucket, so the bucket describes the
    // arrangement that was really made.
    const int width = m_overviewPane->availableWidth();
    // The subscription card lives on across rebuilds: its countdown keeps running.
    if (!m_subscriptionCard)
        m_subscriptionCard = new SubscriptionOverviewCard(*state.overview());
    else
        m_subscriptionCard->setOverview(*state.overview());
    // Takes the card out of the old list before showList replaces that content, so the card can't
    // go with it. buildOverviewList then places it in the new content, which becomes its parent.
    m_subscriptionCard->setParent(nullptr);
    m_overviewPane->showList(buildOverviewList(width));
    m_overviewPane->builtBucket = widthBucket(width);
}

// Builds a complete new list for the given width and returns it without a parent for showList to
// take. It needs both an overview and the subscription card to exist, since it uses them
// unchecked.
QWidget *UserPanelDesktopScreen::buildOverviewList(int width)
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    const UserPanelOverview &overview = *m_state->overview();
    for (const PanelNotificationItem &notice : UserPanelRules::visibleNotifications(overview.notifications))
        column->addWidget(noticeLine(UserPanelRules::noticeText(notice)));

    QWidget *tickets = recentTicketsCard(
        m_state->recentTickets(), [state = m_state] { state->setSection(Section::tickets); },
        [state = m_state](const SupportTicketSummary &t) { state->openRecentTicket(t); });
    // The casts give both branches one type; the conditional operator can't combine pointers to
    // two sibling layout classes by itself.
    QBoxLayout *cards = width >= kCardsRowWidth ? static_cast<QBoxLayout *>(new QHBoxLayout())
                                                : static_cast<QBoxLayout *>(new QVBoxLayout());
    cards->setSpacing(16);
    // The factors share the row 11 to 10 where the size hints allow: of 1050 px left after the
    // gap, the subscription card gets 550 and the tickets 500.
    cards->addWidget(m_subscriptionCard, 11);
    cards->addWidget(tickets, 10);
    column->addLayout(cards);

    const QList<PanelMenuItem> &social = overview.socialLinks;
    const UserPanelRules::SocialLink links[] = {
        UserPanelRules::resolveSocialLink(social, {"telegram", "tg"}, QStringLiteral("تارویو در تلگرام"),
                                          kTelegramFallbackUrl, QStringLiteral("assets/icons/ic_social_telegram.svg")),
        UserPanelRules::resolveSocialLink(social, {"instagram", "insta"}, QStringLiteral("تارویو در اینستاگرام"),
                                          kInstagramFallbackUrl,
                                          QStringLiteral("assets/icons/ic_social_instagram.svg")),
    };
    QBoxLayout *tiles = width >= kSocialRowWidth ? static_cast<QBoxLayout *>(new QHBoxLayout())
                                                 : static_cast<QBoxLayout *>(new QVBoxLayout());
    tiles->setSpacing(16);
    // Each tile's action copies its link, because the array is local and gone by the time a tile
    // is clicked.
    for (const UserPanelRules::SocialLink &link : links)
        tiles->addWidget(
            socialTile(link, [this, link] { Detached::run(this, openExternalLink(link.title, link.url)); }), 1);
    column->addLayout(tiles);

    auto *grid = new QGridLayout();
    grid->setSpacing(14);
    // With nine cards, three columns make three full rows, two make five rows with the last card
    // alone, and one makes nine rows.
    const int columns = width >= kGridThreeColumns ? 3 : (width >= kGridTwoColumns ? 2 : 1);
    const QList<ActionItem> actions = buildOverviewActions();
    for (int i = 0; i < actions.size(); ++i) {
        QWidget *card = actionCard(actions[i].label, actions[i].iconAsset, actions[i].highlighted, actions[i].onTap);
        card->setObjectName(QStringLiteral("userPanelAction%1").arg(i));
        card->setFixedHeight(kActionCardHeight);
        // Fills row by row: card 5 goes to row 1, column 2 in three columns, and to row 2, column
        // 1 in two.
        grid->addWidget(card, i / columns, i % columns);
    }
    // Equal stretch keeps the columns the same width however long their labels are.
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);
    // Takes up the height left over in a tall window, so the rows stay together at the top instead
    // of spreading apart.
    column->addStretch(1);
    return content;
}

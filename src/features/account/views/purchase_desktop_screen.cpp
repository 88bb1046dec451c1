/*
 * Shows the offer, its loading spinner or a message as three pages of one stack, and redraws them
 * from PurchaseDesktopScreenState. Input in the offer column goes to that state; its changed
 * signal runs rebuild, which picks the page and writes texts, cards and the busy flag back into
 * the column. The column is an ordinary widget embedded in a graphics scene, so it can be laid out
 * at one size and drawn at another. placeColumn does that after a rebuild that shows the offer and
 * on every resize.
 */
#include "features/account/views/purchase_desktop_screen.h"
#include "ui/accessibility.h"
#include "ui/spinner.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "features/account/purchase_desktop_screen_state.h"
#include "features/account/views/purchase_desktop_parts.h"
#include "ui/message_bar.h"
#include "ui/panel/panel_content.h"
#include "ui/state_view.h"

#include <QAbstractButton>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// m_context is declared before m_state and is therefore filled first; the state is built from its
// fields, as the parameter has been moved from by then.
PurchaseDesktopScreen::PurchaseDesktopScreen(ScreenContext context, QWidget *parent)
    : QWidget(parent), m_context(std::move(context)),
      m_state(new PurchaseDesktopScreenState({m_context.apiBase, m_context.api, m_context.session}, this))
{
    setObjectName(QStringLiteral("purchase-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_states = new QStackedWidget();
    layout->addWidget(m_states);

    // The pages are added in the order rebuild selects them by index: 0 spinner, 1 message, 2
    // offer.
    auto *loading = new QWidget();
    auto *loadingLayout = new QVBoxLayout(loading);
    m_spinner = panelSpinner(34);
    m_spinner->setObjectName(QStringLiteral("purchaseSpinner"));
    loadingLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_states->addWidget(loading);

    m_stateHolder = new QWidget();
    new QVBoxLayout(m_stateHolder);
    m_states->addWidget(m_stateHolder);

    m_view = new QGraphicsView();
    m_view->setObjectName(QStringLiteral("purchaseOffer"));
    // The view takes the keys for the plans and the code field it holds: a pane named by the page.
    for (QWidget *pane : {static_cast<QWidget *>(m_view), m_view->viewport()}) {
        Accessibility::setRole(pane, QAccessible::Pane);
        pane->setAccessibleName(QStringLiteral("خرید اشتراک"));
    }
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolls only where the column, at its smallest scale, is taller than the section.
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setBackgroundBrush(Qt::NoBrush);
    m_view->setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; }"));
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_view->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    auto *scene = new QGraphicsScene(m_view);
    m_view->setScene(scene);
    m_column = new PurchaseOfferColumn();
    // The scene accepts a top-level widget here, hence the column is created without a parent; the
    // proxy then owns it and carries its scale and position.
    m_proxy = scene->addWidget(m_column);
    connect(m_column, &PurchaseOfferColumn::planHovered, m_state, &PurchaseDesktopScreenState::onPlanHover);
    connect(m_column, &PurchaseOfferColumn::planTapped, m_state, &PurchaseDesktopScreenState::onPlanTap);
    connect(m_column, &PurchaseOfferColumn::applyRequested, m_state,
            [this] { Detached::run(m_state, m_state->applyDiscountCode()); });
    connect(m_column->codeField(), &QLineEdit::textChanged, m_state, &PurchaseDesktopScreenState::setCode);
    m_states->addWidget(m_view);

    connect(m_state, &PurchaseDesktopScreenState::changed, this, &PurchaseDesktopScreen::rebuild);
    connect(m_state, &PurchaseDesktopScreenState::noticeRequested, this, &PurchaseDesktopScreen::showSnack);
    connect(m_state, &PurchaseDesktopScreenState::loginRequired, this, &PurchaseDesktopScreen::requireLogin);
    // Started last, when the pages and the signal connections that rebuild depends on are in
    // place.
    Detached::run(m_state, m_state->bootstrap());
}

// The state and the column are still alive in this body, since child objects go after it; clearing
// a typed code therefore still reaches setCode through textChanged.
PurchaseDesktopScreen::~PurchaseDesktopScreen()
{
    m_column->codeField()->clear();
}

void PurchaseDesktopScreen::setContext(ScreenContext context)
{
    m_context = std::move(context);
    m_state->setInputs({m_context.apiBase, m_context.api, m_context.session});
}

void PurchaseDesktopScreen::setSignInOverride(std::function<void()> onRequireLogin)
{
    m_signInOverride = std::move(onRequireLogin);
}

void PurchaseDesktopScreen::requireLogin()
{
    // Looked up at the time of the request, so an override set after construction, or a newer
    // context, is the one used.
    if (m_signInOverride)
        m_signInOverride();
    else
        m_context.requireLogin(this);
}

void PurchaseDesktopScreen::showSnack(const QString &text)
{
    if (MessageBar *bar = MessageBar::of(this))
        bar->showMessage(text);
}

void PurchaseDesktopScreen::rebuild()
{
    if (m_state->loading()) {
        m_states->setCurrentIndex(0);
        return;
    }
    const bool failed = m_state->failed();
    if (failed || m_state->plans().isEmpty()) {
        // Deleting the old message also takes it out of the holder's layout, so one message at
        // most is there. On the first pass the pointer is null and the delete does nothing.
        delete m_stateView;
        // A retry may be tapped when the state is already gone; the guard then turns the tap into
        // nothing.
        const Guarded state(m_state);
        const auto retry = [state] {
            if (state)
                Detached::run(state.get(), state->bootstrap());
        };
        m_stateView = failed
            ? new StateView(StateView::Look::card, StateView::Kind::failed,
                            {m_state->errorText(), QStringLiteral("تلاش دوباره"), retry})
            : new StateView(StateView::Look::card, StateView::Kind::empty,
                            {QStringLiteral("پلنی برای نمایش وجود ندارد."), QStringLiteral("بارگذاری مجدد"), retry});
        m_stateView->setObjectName(QStringLiteral("purchaseState"));
        m_stateHolder->layout()->addWidget(m_stateView);
        m_states->setCurrentIndex(1);
        return;
    }
    // The column is filled before placeColumn, which measures its height from this content.
    m_column->setStatus(m_state->statusMessage(), m_state->statusWarning());
    m_column->setCards(m_state->cards());
    m_column->setApplying(m_state->applyingCode());
    m_column->setDiscountInForce(m_state->discountInForceText());
    m_states->setCurrentIndex(2);
    placeColumn();
}

void PurchaseDesktopScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeColumn();
}

void PurchaseDesktopScreen::placeColumn()
{
    // The centred column: margins of max(12 %, 56), a width of 320 to 860, laid out at the height
    // its content takes at that width and scaled down (never up) to fit, anchored at the top
    // centre. Its smallest lines stay readable: below kSmallestScale it is drawn at that scale and
    // the rest is reached by scrolling.
    const int w = std::max(1, width());
    const int h = std::max(1, height());
    // At a width of 1000 the margin is 120 and the column 760 wide. At 400 the margin is 56, which
    // leaves 288, raised to 320.
    const double margin = std::max(0.12 * w, 56.0);
    const int columnWidth = std::clamp(int(w - 2 * margin), 320, 860);
    QLayout *layout = m_column->layout();
    const int columnHeight = std::max(
        1, layout->hasHeightForWidth() ? layout->totalHeightForWidth(columnWidth) : layout->totalSizeHint().height());
    m_column->setFixedSize(columnWidth, columnHeight);
    // A column of 760 by 800 in a section of 1000 by 600 would fit at 0.75, so it is drawn at 0.9:
    // 684 by 720, starting at x = 158, with 120 left to scroll.
    const double fit = std::min({1.0, double(h) / columnHeight, double(w) / columnWidth});
    const double scale = std::max(fit, kSmallestScale);
    m_proxy->setScale(scale);
    m_proxy->setPos((w - columnWidth * scale) / 2.0, 0);
    // At least the section's height, so a column that fits leaves nothing to scroll; rounding up
    // keeps a last partial pixel row reachable.
    const double drawnHeight = std::max<double>(h, std::ceil(columnHeight * scale));
    m_view->scene()->setSceneRect(0, 0, w, drawnHeight);
    m_view->setSceneRect(0, 0, w, drawnHeight);
}

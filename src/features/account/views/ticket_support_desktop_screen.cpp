/*
 * Shows the support tickets next to the conversation of the selected one: two panes side by side
 * on a wide page, stacked on a scrolling page on a narrow one. The state object owns tickets,
 * messages, selection and reply text; its changed signal leads to render(), which shows a
 * placeholder or refills both panes on a main page that is built once. New contents, a new view
 * size and a change of arrangement all lead to placePanes(), whose flag tells the page's own
 * scrolling from the user's. Scrolling a list tells the state how much is left, and that message
 * waits while render() is running.
 */
#include "features/account/views/ticket_support_desktop_screen.h"

#include "ui/chrome/right_sidebar_frame.h"

#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/services/desktop_api_service.h"
#include "ui/panel/panel_buttons.h"
#include "ui/panel/panel_card.h"
#include "ui/panel/panel_content.h"
#include "features/account/views/panel_fields.h"
#include "features/account/views/panel_screen.h"
#include "features/account/views/panel_tone.h"
#include "ui/state_view.h"
#include "features/account/rules/ticket_drafts.h"
#include "features/account/views/ticket_create_dialog.h"
#include "features/account/views/ticket_support_parts.h"
#include "core/async/guarded.h"
#include "ui/overlay_host.h"
#include "ui/rtl.h"
#include "ui/width_fitted_scroll_area.h"
#include "ui/widget_presence.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QPainter>
#include <QScrollArea>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace {

QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

} // namespace

using TicketSupportParts::mutedLine;
using TicketSupportParts::naturalHeight;

PanelTone TicketSupportDesktopScreen::statusTone(int status)
{
    switch (status) {
    case 1:
        return PanelTone::info();
    case 2:
        return PanelTone::warning();
    case 3:
        return PanelTone::success();
    case 4:
        return PanelTone::error();
    default:
        // A status outside 1 to 4, such as 0, still gets a tone.
        return PanelTone::unknown();
    }
}

// Reads nothing but its argument, since the constructor calls it before m_state exists. The values
// are passed by position, so their order must follow the target struct.
TicketSupportStateParams TicketSupportDesktopScreen::stateParams(const TicketSupportParams &params)
{
    return {params.context.apiBase,  params.context.api,         params.context.session,
            params.externalTicketId, params.ticketRequestSerial, params.drafts};
}

// The state is built from m_params, not from the parameter, which has been moved from by then.
// m_params must therefore be initialised before m_state.
TicketSupportDesktopScreen::TicketSupportDesktopScreen(TicketSupportParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)),
      m_state(new TicketSupportDesktopScreenState(stateParams(m_params), this))
{
    m_state->setPresence(new WidgetPresence(this));
    connect(m_state, &TicketSupportDesktopScreenState::changed, this, [this] { render(); });
    connect(m_state, &TicketSupportDesktopScreenState::loginRequired, this,
            [this] { m_params.context.requireLogin(this); });
    connect(m_state, &TicketSupportDesktopScreenState::replyTextReset, this, [this] {
        // The field exists only after ensureMain() has run. A reset that comes earlier can be
        // skipped, because ensureMain() asks the state to restore the draft once it has made the
        // field.
        if (!m_replyField)
            return;
        // Filling the field is not typing.
        const QSignalBlocker quiet(m_replyField);
        m_replyField->setText(m_state->replyText());
    });
    // The user's focus moved (another session, another ticket): the page no longer keeps the send
    // button in place, nor the thread at its end.
    const auto dropPlacement = [this] {
        m_sendButtonAt.reset();
        m_threadFollowsEnd = false;
    };
    connect(m_state, &TicketSupportDesktopScreenState::sessionReset, this, dropPlacement);
    connect(m_state, &TicketSupportDesktopScreenState::selectionPicked, this, dropPlacement);
    connect(m_state, &TicketSupportDesktopScreenState::replySent, this, [this](bool showsReply) {
        // The reply is the newest message, at the thread's end: the thread shows its end, and
        // keeps showing it while the panes settle, until the user scrolls it.
        m_threadFollowsEnd = showsReply && m_threadScroll;
        // The flag is set only when the thread area exists, and followThreadEnd() relies on that
        // because it uses the area without a check.
        if (m_threadFollowsEnd)
            followThreadEnd();
    });
    setObjectName(QStringLiteral("ticketSupportScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_modes = new QStackedWidget();
    layout->addWidget(m_modes);
    m_placeholder = new QWidget();
    new QVBoxLayout(m_placeholder);
    m_placeholder->layout()->setContentsMargins(0, 0, 0, 0);
    m_modes->addWidget(m_placeholder);
    // Comes last, so that whatever start() emits finds the connections and the placeholder page in
    // place. The constructor does not draw by itself; the first drawing waits for a changed
    // signal.
    m_state->start();
}

TicketSupportDesktopScreen::~TicketSupportDesktopScreen() = default;

void TicketSupportDesktopScreen::setParams(TicketSupportParams params)
{
    // Stored before the state hears of it, because the handlers and render() read the context from
    // m_params while the state reports its changes.
    m_params = std::move(params);
    m_state->setParams(stateParams(m_params));
}

void TicketSupportDesktopScreen::pickTicket(const SupportTicketSummary &ticket)
{
    // The selection comes first: selectionPicked clears the kept placement, and revealThread()
    // then sets its own for the new ticket.
    m_state->selectTicket(ticket);
    revealThread();
}

void TicketSupportDesktopScreen::sendReply()
{
    // The button's place is noted before the send, while the page still looks as the user sees it.
    // The conditions guard just that note; submitReply() runs in either case. During a running
    // send a further call thus keeps the place noted first.
    const TicketSupportDesktopScreenState &state = *m_state;
    if (state.hasSession() && state.selected() && state.selected()->ticketId > 0 && !state.isSendingReply())
        keepSendButtonInPlace();
    Detached::run(m_state, m_state->submitReply());
}

void TicketSupportDesktopScreen::followThreadEnd()
{
    QScrollBar *bar = m_threadScroll->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// A coroutine that opens the dialog, waits for its answer, drops the draft and, if a ticket was
// sent, reports it to the state. Should this screen be destroyed first, a queued call closes the
// dialog, outside the screen's destructor.
QCoro::Task<> TicketSupportDesktopScreen::openCreateDialog()
{
    if (!m_state->hasSession()) {
        m_params.context.requireLogin(this);
        co_return;
    }
    OverlayHost *host = OverlayHost::of(this);
    if (!host)
        co_return;
    // Taken by value before the wait, so the draft cleared afterwards is the one the dialog was
    // opened with. An empty key means that no draft is kept.
    const QString key = m_state->draftKey();
    auto *dialog = new CreateTicketDialog(m_params.context.apiBase, m_params.context.api, *m_params.context.session);
    if (!key.isEmpty())
        dialog->keepDraftIn(m_params.drafts, key);
    // The dialog belongs to this screen's session: it goes when the screen goes (the session
    // ended), and what it held stays in the drafts.
    connect(
        this, &QObject::destroyed, dialog, [dialog] { OverlayHost::closeOverlay(dialog, QVariant()); },
        Qt::QueuedConnection);
    const ResultCompletion answer =
        host->open(dialog, panelRequestDialogOptions(dialog, CreateTicketDialog::kMaxWidth));
    // The wait can outlast this screen. When the guard yields false, the coroutine ends without
    // touching a member.
    const Guarded guard(this);
    if (!co_await guard.after(answer))
        co_return;
    // Closed by the user (sent, cancelled or the backdrop): the draft is done with.
    if (!key.isEmpty())
        m_params.drafts->clearNewTicket(key);
    // A click on the backdrop brings no true answer and cancelling brings false, so both stop
    // here.
    if (answer.value() && answer.value()->toBool())
        co_await m_state->ticketCreated();
}

// --- views ---

void TicketSupportDesktopScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // This acts only when the width crosses the limit between the two arrangements. Other size
    // changes reach placePanes() through the resize of the page's viewport, which eventFilter()
    // watches.
    applyPaneLayout();
}

// Builds the main page on the first render that has tickets or an empty list to show; later calls
// return at once. Until then the pointers set here must not be used, which is why
// applyPaneLayout(), placePanes() and the reply handler test theirs first.
void TicketSupportDesktopScreen::ensureMain()
{
    if (m_main)
        return;
    m_main = new QWidget();
    auto *column = new QVBoxLayout(m_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *top = new QHBoxLayout();
    auto *create = new PanelActionButton(
        QStringLiteral("ثبت تیکت جدید"), [this] { Detached::run(this, openCreateDialog()); },
        QStringLiteral("assets/icons/ic_panel_support.svg"));
    create->setObjectName(QStringLiteral("ticketCreateButton"));
    top->addWidget(create);
    top->addStretch(1);
    column->addLayout(top);

    // The ticket list pane.
    auto *listContent = new QWidget();
    auto *listColumn = new QVBoxLayout(listContent);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(12);
    auto *header = new QHBoxLayout();
    auto *title = makePlainLabel(QStringLiteral("تیکت\u200Cهای شما"));
    title->setFont(AppTheme::font(17, 700));
    header->addWidget(title);
    header->addStretch(1);
    m_ticketCount = makePlainLabel();
    m_ticketCount->setObjectName(QStringLiteral("ticketCount"));
    m_ticketCount->setFont(AppTheme::font(12, 700));
    m_ticketCount->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid "
                                                "%3; border-radius: 13px; padding: 4px 12px; }")
                                     .arg(AppTheme::cssColor(AppTheme::Colors::panelText),
                                          AppTheme::cssColor(AppTheme::Colors::panelFill),
                                          AppTheme::cssColor(AppTheme::withAlpha(AppTheme::Colors::veil, 31))));
    header->addWidget(m_ticketCount);
    listColumn->addLayout(header);
    m_ticketBody = new QStackedWidget();
    m_ticketScroll = new WidthFittedScrollArea();
    m_ticketScroll->setObjectName(QStringLiteral("ticketList"));
    panelMakeTransparent(m_ticketScroll);
    connect(m_ticketScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        afterRender([this] { m_state->ticketListScrolled(panelRemainingScroll(m_ticketScroll->verticalScrollBar())); });
    });
    m_ticketMore = new PanelLoadingMoreOverlay(m_ticketScroll);
    // The order of adding fixes the indexes that renderTicketPane() uses: 0 is the list, 1 the
    // holder for the empty card.
    m_ticketBody->addWidget(m_ticketScroll);
    auto *emptyHolder = new QWidget();
    m_ticketEmptyHolder = new QVBoxLayout(emptyHolder);
    m_ticketEmptyHolder->setContentsMargins(0, 0, 0, 0);
    m_ticketBody->addWidget(emptyHolder);
    listColumn->addWidget(m_ticketBody, 1);
    m_ticketPane = new PanelSurfaceCard(listContent);
    m_ticketPane->setObjectName(QStringLiteral("ticketListPane"));

    // The thread pane.
    m_threadModes = new QStackedWidget();
    // Index 0 is the hint to pick a ticket, index 1 the thread view added further down;
    // renderThreadPane() switches by these numbers.
    m_threadModes->addWidget(
        new StateView(StateView::Look::compactCard, StateView::Kind::empty,
                      {QStringLiteral("از ستون سمت راست یک تیکت را انتخاب کن تا مکالمه آن نمایش داده شود.")}));
    auto *threadView = new QWidget();
    auto *threadColumn = new QVBoxLayout(threadView);
    threadColumn->setContentsMargins(0, 0, 0, 0);
    threadColumn->setSpacing(12);
    m_threadHeaderHolder = new QVBoxLayout();
    threadColumn->addLayout(m_threadHeaderHolder);
    m_threadBody = new QStackedWidget();
    // Here 0 is the spinner, 1 the holder for a failure or empty card and 2 the messages, as
    // renderThreadPane() expects.
    m_threadBody->addWidget(panelCentredSpinner());
    auto *stateHolder = new QWidget();
    m_threadStateHolder = new QVBoxLayout(stateHolder);
    m_threadStateHolder->setContentsMargins(0, 0, 0, 0);
    m_threadBody->addWidget(stateHolder);
    m_threadScroll = new WidthFittedScrollArea();
    m_threadScroll->setObjectName(QStringLiteral("ticketThread"));
    panelMakeTransparent(m_threadScroll);
    // Only the user's own scrolling (wheel, keys, the bar) ends following the thread's end: the
    // bar's value also moves when the thread's content or height changes under it.
    connect(m_threadScroll->verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this] { m_threadFollowsEnd = false; });
    connect(m_threadScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        afterRender([this] { m_state->threadScrolled(panelRemainingScroll(m_threadScroll->verticalScrollBar())); });
    });
    // New messages get their final height after the bar was set to its end, which moves the end
    // further down. Following it again on each range change keeps the newest message in view.
    connect(m_threadScroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (m_threadFollowsEnd)
            followThreadEnd();
    });
    m_threadMore = new PanelLoadingMoreOverlay(m_threadScroll);
    m_threadBody->addWidget(m_threadScroll);
    threadColumn->addWidget(m_threadBody, 1);
    m_noticeLine = panelLabel(QString(), AppTheme::font(14, 600), AppTheme::Colors::statusError);
    m_noticeLine->setObjectName(QStringLiteral("ticketNotice"));
    threadColumn->addWidget(m_noticeLine);

    m_replyRow = new QWidget();
    auto *reply = new QHBoxLayout(m_replyRow);
    reply->setContentsMargins(0, 0, 0, 0);
    reply->setSpacing(12);
    m_replyField = new PanelTextField(
        panelInputDecoration(QStringLiteral("پاسخ شما"), QStringLiteral("متن پاسخ را اینجا بنویس...")),
        PanelFieldLines{2, 5});
    m_replyField->setObjectName(QStringLiteral("ticketReply"));
    // The field has to exist by now, since the replyTextReset handler ignores a reset without one.
    m_state->restoreReplyDraft();
    connect(m_replyField, &PanelTextField::textChanged, m_state, &TicketSupportDesktopScreenState::setReplyText);
    reply->addWidget(m_replyField, 1, Qt::AlignBottom);
    m_sendButton = new PanelActionButton(QStringLiteral("ارسال پاسخ"), {});
    m_sendButton->setObjectName(QStringLiteral("ticketReplySend"));
    reply->addWidget(m_sendButton, 0, Qt::AlignBottom);
    threadColumn->addWidget(m_replyRow);

    m_closedBox = new PanelSurfaceCard(
        panelLabel(QStringLiteral("این تیکت بسته شده و دیگر امکان ارسال پاسخ جدید برای آن وجود ندارد."),
                   AppTheme::font(14, 500), AppTheme::Colors::panelText),
        PanelCardLook{QMargins(16, 14, 16, 14), 16, argb(AppTheme::Colors::panelFill), argb(AppTheme::Colors::hairline),
                      false});
    m_closedBox->setObjectName(QStringLiteral("ticketClosedNotice"));
    threadColumn->addWidget(m_closedBox);
    m_threadModes->addWidget(threadView);
    m_threadPane = new PanelSurfaceCard(m_threadModes);
    m_threadPane->setObjectName(QStringLiteral("ticketThreadPane"));

    // The panes sit on a page of their own, which scrolls when they are stacked.
    auto *panes = new QWidget();
    m_panes = panes;
    m_panesLayout = new QBoxLayout(QBoxLayout::LeftToRight, panes);
    m_panesLayout->setContentsMargins(0, 0, 0, 0);
    m_panesLayout->setSpacing(16);
    m_paneScroll = new QScrollArea();
    m_paneScroll->setObjectName(QStringLiteral("ticketPanes"));
    // The page does not size its content, because placePanes() works out the heights and resizes
    // the widget itself.
    m_paneScroll->setWidgetResizable(false);
    m_paneScroll->setFrameShape(QFrame::NoFrame);
    panelMakeTransparent(m_paneScroll);
    m_paneScroll->setWidget(panes);
    // setWidget() switches background filling on, so it is turned off after that call.
    panes->setAutoFillBackground(false);
    // The filter needs the viewport for its resizes and the panes for their layout requests. The
    // viewports of the two lists are added below for their wheel events.
    m_paneScroll->viewport()->installEventFilter(this);
    panes->installEventFilter(this);
    connect(m_paneScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // A move that placePanes() did not make counts as the user's: from then on the page
        // neither brings the thread into view nor holds the send button.
        if (!m_placingPanes) {
            m_revealThread = false;
            m_sendButtonAt.reset();
        }
    });
    m_ticketScroll->viewport()->installEventFilter(this);
    m_threadScroll->viewport()->installEventFilter(this);
    column->addWidget(m_paneScroll, 1);
    m_modes->addWidget(m_main);
    applyPaneLayout();
}

void TicketSupportDesktopScreen::applyPaneLayout()
{
    if (!m_panesLayout)
        return;
    // From the width at rest: the home shell's sidebar widened over the page does not restack it.
    const bool wide = SidebarFrame::widthAtRest(this) >= kWideLayoutWidth;
    // An unchanged arrangement needs no work. m_panesPlaced lets the first call through whatever
    // m_wide holds at that time.
    if (m_panesPlaced && wide == m_wide)
        return;
    m_panesPlaced = true;
    m_wide = wide;
    // Removing a pane from the layout neither deletes it nor changes its parent, so both can be
    // added again in the order that the new arrangement needs.
    m_panesLayout->removeWidget(m_ticketPane);
    m_panesLayout->removeWidget(m_threadPane);
    if (wide) {
        // One row: the thread first (at the right), the list a fixed column at the left.
        m_panesLayout->setDirection(QBoxLayout::LeftToRight);
        m_ticketPane->setFixedWidth(kTicketPaneWidth);
        m_panesLayout->addWidget(m_threadPane, 1);
        m_panesLayout->addWidget(m_ticketPane, 0);
    } else {
        // Stacked: the list on top, the thread below.
        m_panesLayout->setDirection(QBoxLayout::TopToBottom);
        // setFixedWidth() set both the minimum and the maximum, so both are released here;
        // otherwise the list would keep its column width when stacked.
        m_ticketPane->setMinimumWidth(0);
        m_ticketPane->setMaximumWidth(QWIDGETSIZE_MAX);
        m_panesLayout->addWidget(m_ticketPane, 0);
        m_panesLayout->addWidget(m_threadPane, 0);
    }
    placePanes();
}

void TicketSupportDesktopScreen::placePanes()
{
    if (!m_paneScroll)
        return;
    // The page's own moves below are not the user's scrolling.
    const QScopedValueRollback<bool> placing(m_placingPanes, true);
    // Sizes both panes and the page for the current arrangement. It can run often, from render(),
    // from eventFilter() and after a change of arrangement, so it works everything out from the
    // present sizes.
    const QSize view = m_paneScroll->viewport()->size();
    if (m_wide) {
        // Side by side, the panes fill the page's view and each scrolls inside.
        for (QWidget *pane : {static_cast<QWidget *>(m_ticketPane), static_cast<QWidget *>(m_threadPane)}) {
            // Lifts the fixed heights that the stacked arrangement may have left on the panes.
            pane->setMinimumHeight(0);
            pane->setMaximumHeight(QWIDGETSIZE_MAX);
        }
        m_panes->resize(view);
        // Both wishes concern the scrolling of the stacked page; here the panes fill the view and
        // there is nothing to scroll to.
        m_revealThread = false;
        m_sendButtonAt.reset();
        return;
    }
    // Stacked, each pane is as tall as its content, up to the page's view: the list shows as many
    // tickets as fit in one view (and scrolls for more), the thread fills what the list leaves or
    // one view of its messages, and the page scrolls to bring either wholly into view.
    const int spacing = m_panesLayout->spacing();
    // With a view 700 high, a spacing of 16 and a list that needs 300, a thread that needs 200
    // gets max(384, 200) = 384, and the page exactly fills the view. A thread that needs 1000 is
    // cut to 700 and scrolls inside, and the page becomes 1016 high. The minimum height keeps a
    // very low view from squeezing the panes (the example assumes it is at most 700).
    const int most = std::max(view.height(), kStackedPaneMinHeight);
    const int list = std::min(naturalHeight(m_ticketPane, view.width()), most);
    const int thread =
        std::max(view.height() - list - spacing, std::min(naturalHeight(m_threadPane, view.width()), most));
    m_ticketPane->setFixedHeight(list);
    m_threadPane->setFixedHeight(thread);
    m_panes->resize(view.width(), list + spacing + thread);
    if (m_revealThread) {
        // Lays the panes out at once, since ensureWidgetVisible() goes by the position the thread
        // pane has at that moment.
        m_panesLayout->activate();
        m_paneScroll->ensureWidgetVisible(m_threadPane, 0, 0);
    }
    // Comes after the sizes are set and within the placing flag, so the scrolling it causes does
    // not clear the place it is holding.
    pinSendButton();
}

void TicketSupportDesktopScreen::revealThread()
{
    // Stacked, the thread of a ticket the user picks lies below the list: the page brings it into
    // view, and keeps it there while it grows with its messages, until the user scrolls the page.
    m_revealThread = !m_wide;
    // A place held for the send button would pull the page away from the thread again, so it is
    // dropped before the panes are placed.
    m_sendButtonAt.reset();
    placePanes();
}

void TicketSupportDesktopScreen::keepSendButtonInPlace()
{
    // Cleared first, so that a wide page or a hidden button leaves no old place behind. The new
    // one is the button's top within the view, not within the page, because it is the place on the
    // screen that should stay the same.
    m_sendButtonAt.reset();
    if (m_wide || !m_paneScroll || !m_sendButton || !m_sendButton->isVisible())
        return;
    m_sendButtonAt = m_sendButton->mapTo(m_paneScroll->viewport(), QPoint(0, 0)).y();
}

void TicketSupportDesktopScreen::pinSendButton()
{
    // The button is hidden when the ticket is closed, and mapTo() needs the viewport to be among
    // its ancestors; in such cases the page stays where it is.
    if (!m_sendButtonAt || m_wide || !m_sendButton->isVisible() || !m_panes->isAncestorOf(m_sendButton))
        return;
    // The panes are laid out at their new heights first, so the button is where it will be drawn.
    m_panesLayout->activate();
    // The layouts are activated from the outside in, because each inner one needs the size that
    // the outer one has just given it.
    m_threadPane->layout()->activate();
    if (QLayout *column = m_threadModes->currentWidget()->layout())
        column->activate();
    QScrollBar *page = m_paneScroll->verticalScrollBar();
    // If the button was noted at 500 and now lies at 560, the page scrolls 60 further and the
    // button is back at 500. Near either end of the page the clamp allows only part of that move.
    const int off = m_sendButton->mapTo(m_paneScroll->viewport(), QPoint(0, 0)).y() - *m_sendButtonAt;
    page->setValue(std::clamp(page->value() + off, page->minimum(), page->maximum()));
}

bool TicketSupportDesktopScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Stacked, a wheel over a pane's list at its end scrolls the page.
    if (event->type() == QEvent::Wheel && !m_wide && m_paneScroll
        && (watched == m_ticketScroll->viewport() || watched == m_threadScroll->viewport())) {
        // The wheel event is swallowed only when passWheelToPage() reports that it took it;
        // otherwise the list handles it as usual.
        const QScrollArea *pane = watched == m_ticketScroll->viewport() ? m_ticketScroll : m_threadScroll;
        if (TicketSupportParts::passWheelToPage(static_cast<QWheelEvent *>(event), pane, m_paneScroll))
            return true;
    }
    // A new view size, or panes whose contents ask for another size (a reply that grows, a new
    // thread), place the panes again.
    if ((m_paneScroll && watched == m_paneScroll->viewport() && event->type() == QEvent::Resize)
        || (watched == m_panes && event->type() == QEvent::LayoutRequest))
        placePanes();
    // Resizes and layout requests are passed on even after the panes were placed, so the watched
    // widgets still handle them.
    return QWidget::eventFilter(watched, event);
}

// A queued call has this screen as its context and is dropped if the screen goes first. The
// callers measure the remaining scroll inside f, so a delayed call reports the position of that
// later moment and not the one during the drawing.
void TicketSupportDesktopScreen::afterRender(std::function<void()> f)
{
    // A list's place changed while it is drawn again (its content replaced, its end followed): a
    // page asked for from there would draw the screen again inside this drawing, so it is asked
    // for once this drawing is done.
    if (m_rendering)
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
    else
        f();
}

void TicketSupportDesktopScreen::render()
{
    // The rollback restores the flag on every way out, the early return below included.
    const QScopedValueRollback<bool> drawing(m_rendering, true);
    // The loads after an accepted reply or a created ticket: what is shown stays until they are in.
    if (m_state->refreshingBehind())
        return;
    auto *holder = static_cast<QVBoxLayout *>(m_placeholder->layout());
    // Each placeholder replaces the one before it, so the page holds a single view.
    const auto showPlaceholder = [this, holder](QWidget *view) {
        panelClearLayout(holder);
        holder->addWidget(view);
        m_modes->setCurrentWidget(m_placeholder);
    };
    const Paging::PagingState<SupportTicketSummary> &tickets = m_state->ticketList();
    // The order of the cases matters: a missing session outweighs the rest, and the spinner
    // appears only while there is nothing to show, so loading more leaves the present list in
    // place. The error text is read without a check, so errorShown() must imply that there is one.
    if (!m_state->hasSession()) {
        showPlaceholder(
            new StateView(StateView::Look::card, StateView::Kind::refused,
                          {QStringLiteral("برای مشاهده تیکت\u200Cها، ابتدا وارد حساب شوید."),
                           QStringLiteral("ورود به حساب"), [this] { m_params.context.requireLogin(this); }}));
    } else if (tickets.loading && tickets.items.isEmpty()) {
        showPlaceholder(panelCentredSpinner());
    } else if (tickets.errorShown()) {
        showPlaceholder(
            new StateView(StateView::Look::card, StateView::Kind::failed,
                          {*tickets.error, QStringLiteral("تلاش دوباره"), [this] { m_state->retryTickets(); }}));
    } else {
        // The page must exist before the panes are filled. It is made current before placePanes()
        // runs, because pinSendButton() acts only on a button that is visible.
        ensureMain();
        renderTicketPane();
        renderThreadPane();
        m_modes->setCurrentWidget(m_main);
        placePanes();
    }
}

void TicketSupportDesktopScreen::renderTicketPane()
{
    const Paging::PagingState<SupportTicketSummary> &tickets = m_state->ticketList();
    setPlainText(m_ticketCount, QString::number(tickets.items.size()) + QStringLiteral(" تیکت"));
    // Emptied on every pass, so a card from an earlier empty list does not stay behind once
    // tickets arrive.
    panelClearLayout(m_ticketEmptyHolder);
    if (tickets.items.isEmpty()) {
        m_ticketEmptyHolder->addWidget(
            new StateView(StateView::Look::compactCard, StateView::Kind::empty,
                          {QStringLiteral("هنوز تیکتی برای این حساب ثبت نشده است."), QStringLiteral("ثبت تیکت جدید"),
                           [this] { Detached::run(this, openCreateDialog()); }}));
        m_ticketBody->setCurrentIndex(1);
        // This branch returns before the overlay's visibility is updated, so it has to be hidden
        // here.
        m_ticketMore->hide();
        return;
    }
    auto *rows = new QWidget();
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // An empty optional never equals an id, so without a selection no card is marked.
    const std::optional<qint64> selected = m_state->selectedTicketId();
    for (const SupportTicketSummary &ticket : tickets.items) {
        // The handler keeps its own copy of the ticket, because it runs long after the loop and
        // the list may have been replaced by then.
        column->addWidget(
            new TicketSummaryCard(ticket, selected == ticket.ticketId, [this, ticket] { pickTicket(ticket); }));
    }
    column->addStretch(1);
    panelReplaceListContent(m_ticketScroll, rows);
    m_ticketBody->setCurrentIndex(0);
    m_ticketMore->setVisible(tickets.loadingMore);
    m_ticketMore->raise();
}

// Returns a widget without a parent; the caller puts it into the header's layout, which gives it
// one and lets the next render clear it.
QWidget *TicketSupportDesktopScreen::buildThreadHeader(const SupportTicketSummary &ticket) const
{
    auto *header = new QWidget();
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *text = new QVBoxLayout();
    text->setSpacing(4);
    auto *title = new PanelParagraphs(ticket.title, AppTheme::font(17, 700), argb(AppTheme::Colors::text));
    title->setObjectName(QStringLiteral("ticketThreadTitle"));
    text->addWidget(title);
    text->addWidget(mutedLine(QStringLiteral("شماره #") + QString::number(ticket.ticketId) + QStringLiteral("  |  ")
                              + ticket.createdAt));
    // The text takes the free width, so the badges keep their natural size and a long title wraps
    // or yields before they do.
    row->addLayout(text, 1);
    auto *badges = new QHBoxLayout();
    badges->setSpacing(8);
    auto *status =
        new PanelInlineBadge(statusLabel(ticket.status), TicketSupportDesktopScreen::statusTone(ticket.status));
    status->setObjectName(QStringLiteral("ticketThreadStatus"));
    badges->addWidget(status, 0, Qt::AlignTop);
    badges->addWidget(new PanelInlineBadge(departmentLabel(ticket.department), PanelTone::info()), 0, Qt::AlignTop);
    row->addLayout(badges);
    return header;
}

void TicketSupportDesktopScreen::renderThreadPane()
{
    const std::optional<SupportTicketSummary> &selectedTicket = m_state->selected();
    // Without a selection only the hint is shown; the thread view keeps its old contents, unseen,
    // until a ticket is selected again.
    if (!selectedTicket) {
        m_threadModes->setCurrentIndex(0);
        return;
    }
    m_threadModes->setCurrentIndex(1);
    panelClearLayout(m_threadHeaderHolder);
    m_threadHeaderHolder->addWidget(buildThreadHeader(*selectedTicket));

    const Paging::PagingState<SupportTicketMessage> &thread = m_state->threadList();
    const QString notice = m_state->threadNotice().value_or(QString()).trimmed();
    panelClearLayout(m_threadStateHolder);
    // Hidden up front, since only the branch with messages may show it again.
    m_threadMore->hide();
    // With no messages there are three cases, tested in this order: still loading gives the
    // spinner, a notice gives a failure card with a retry, and neither gives the empty card. Once
    // messages exist they stay visible even while loading or after a failure, and the notice moves
    // to the line under them.
    if (thread.loading && thread.items.isEmpty()) {
        m_threadBody->setCurrentIndex(0);
    } else if (!notice.isEmpty() && thread.items.isEmpty()) {
        m_threadStateHolder->addWidget(
            new StateView(StateView::Look::compactCard, StateView::Kind::failed,
                          {notice, QStringLiteral("تلاش دوباره"), [this] { m_state->retryThread(); }}));
        m_threadBody->setCurrentIndex(1);
    } else if (!thread.items.isEmpty()) {
        auto *bubbles = new QWidget();
        auto *column = new QVBoxLayout(bubbles);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        const qint64 me = m_params.context.session ? m_params.context.session->userId : 0;
        for (const SupportTicketMessage &message : thread.items) {
            const bool mine = message.senderUserId == me;
            auto *row = new QHBoxLayout();
            auto *bubble = new TicketMessageBubble(message, mine);
            // Right to left: the first item sits at the right.
            if (mine) {
                // Bubble and empty space share the row 3 to 1, so a message is given about three
                // quarters of the width; the side on which the space stands tells whose message it
                // is.
                row->addWidget(bubble, 3);
                row->addStretch(1);
            } else {
                row->addStretch(1);
                row->addWidget(bubble, 3);
            }
            column->addLayout(row);
        }
        // Takes up the spare height, so a short conversation stays at the top instead of being
        // spread out.
        column->addStretch(1);
        panelReplaceListContent(m_threadScroll, bubbles);
        m_threadBody->setCurrentIndex(2);
        m_threadMore->setVisible(thread.loadingMore);
        m_threadMore->raise();
    } else {
        m_threadStateHolder->addWidget(new StateView(StateView::Look::compactCard, StateView::Kind::empty,
                                                     {QStringLiteral("هنوز پیامی برای این تیکت ثبت نشده است.")}));
        m_threadBody->setCurrentIndex(1);
    }

    // Without messages the failure card above already carries the notice, so the line would repeat
    // it.
    const bool showNotice = !notice.isEmpty() && !thread.items.isEmpty();
    m_noticeLine->setVisible(showNotice);
    if (showNotice) {
        setPlainText(m_noticeLine, notice);
        // A notice with this phrase counts as a success even where readsAsSuccess() does not
        // recognise it.
        const bool success = notice.contains(QStringLiteral("ثبت شد")) || PanelText::readsAsSuccess(notice);
        panelSetLabelColor(m_noticeLine, success ? AppTheme::Colors::statusSuccess : AppTheme::Colors::statusError);
    }

    // The reply row and the closed box exclude each other, so a closed ticket offers no way to
    // write a reply.
    const bool closed = selectedTicket->status == TicketSupportDesktopScreenState::kStatusClosed;
    m_replyRow->setVisible(!closed);
    m_closedBox->setVisible(closed);
    m_sendButton->setLabel(m_state->isSendingReply() ? QStringLiteral("در حال ارسال...")
                                                     : QStringLiteral("ارسال پاسخ"));
    // An empty action keeps a second click from submitting the same reply again while it is under
    // way; the render after the send puts sendReply() back.
    if (m_state->isSendingReply())
        m_sendButton->setOnTap({});
    else
        m_sendButton->setOnTap([this] { sendReply(); });
    // A page merged in while the thread shows its end (a reply): the end stays in view (and the
    // next page, when there is one, is asked for from there).
    if (m_threadFollowsEnd && !thread.items.isEmpty())
        followThreadEnd();
}

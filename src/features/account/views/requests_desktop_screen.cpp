/*
 * Draws the user's content requests as a grid of cards that loads further pages near its end, and
 * a dialog that searches for a title and sends a new request. Each of the two widgets has a state
 * object that holds the data; taps and typing call the state, and its changed signal runs the
 * widget's rebuild, which shows what the state now holds. The screen opens the dialog in an
 * overlay and waits for its answer, and a true answer reloads the list. Status texts, tones and
 * code labels come from the free functions that the cards and the dialog share.
 */
#include "features/account/views/requests_desktop_screen.h"
#include "ui/browse_page.h"
#include "ui/spinner.h"

#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "ui/elided_text.h"
#include "ui/cards/network_cover_image.h"
#include "core/services/desktop_api_service.h"
#include "ui/panel/panel_buttons.h"
#include "ui/panel/panel_card.h"
#include "ui/panel/panel_content.h"
#include "features/account/views/panel_fields.h"
#include "features/account/views/panel_screen.h"
#include "features/account/views/panel_tone.h"
#include "ui/state_view.h"
#include "ui/list_screen_parts.h"
#include "core/async/guarded.h"
#include "ui/overlay_host.h"
#include "ui/rtl.h"
#include "ui/width_fitted_scroll_area.h"
#include "ui/widget_presence.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using namespace ListScreenParts;

namespace {

const QString kSignInMessage = QStringLiteral("برای مشاهده و ثبت درخواست، ابتدا وارد حساب شوید.");
const QString kSignInAction = QStringLiteral("ورود به حساب");
const QString kRetry = QStringLiteral("تلاش دوباره");
const QString kFetchFailed = QStringLiteral("خطا در دریافت درخواست\u200Cها");
const QString kNewRequest = QStringLiteral("ثبت درخواست جدید");
const QString kNoRequests = QStringLiteral("هنوز درخواستی برای این حساب ثبت نشده است.");
const QString kRequestsIcon = QStringLiteral("assets/icons/ic_panel_requests.svg");
const QString kRelease = QStringLiteral("سال انتشار");
const QString kNoteCaption = QStringLiteral("یادداشت ثبت\u200Cشده توسط شما");
const QString kDialogHint =
    QStringLiteral("عنوان را از نتایج IMDb انتخاب کن تا درخواست با نام و شناسه\u200Cی درست ثبت شود.");
const QString kSearchLabel = QStringLiteral("جست\u200Cوجوی عنوان در IMDb");
const QString kSearchHint = QStringLiteral("مثلا Interstellar یا Breaking Bad");
const QString kTypeMore = QStringLiteral("حداقل ۲ حرف بنویس تا نتایج جست\u200Cوجو بیاید.");
const QString kNoResults = QStringLiteral("نتیجه\u200Cای پیدا نشد.");
const QString kSearchFailed = QStringLiteral("خطا در جست\u200Cوجوی عنوان");
const QString kChooseFirst = QStringLiteral("اول یک عنوان را از نتایج انتخاب کن.");
const QString kSending = QStringLiteral("در حال ثبت درخواست...");
const QString kSendFailed = QStringLiteral("ثبت درخواست ناموفق بود.");
const QString kSend = QStringLiteral("ثبت درخواست");
const QString kSendBusy = QStringLiteral("در حال ثبت...");
const QString kCancel = QStringLiteral("انصراف");

// Takes the tone number of a RequestStatusStyle, not the request's status: 1 is success, 2 is
// error, and 0 or another number is the warning tone.
PanelTone toneOf(int tone)
{
    return tone == 1 ? PanelTone::success() : tone == 2 ? PanelTone::error() : PanelTone::warning();
}

QColor muted()
{
    return QColor::fromRgba(AppTheme::Colors::panelText);
}

// "label: value", or "-" for a blank value.
TextPill *infoChip(const QString &label, const QString &value)
{
    // Trimming decides only whether the value counts as blank; a value with text in it is shown
    // with its own spaces. So "  " becomes "-" and " 2014" stays as it is.
    const QString shown = value.trimmed().isEmpty() ? QStringLiteral("-") : value;
    return new TextPill(label + QStringLiteral(": ") + shown, QColor::fromRgba(AppTheme::Colors::textMuted),
                        AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x0D)),
                        AppTheme::color(AppTheme::Colors::hairline));
}

// The request card: a solid panel card outlined in its status tone over a faint diagonal wash.
class RequestCard final : public PanelSurfaceCard
{
public:
    // The base class needs its look before this body runs, so lookFor is static and works from the
    // status alone; m_tone is set afterwards for paintEvent.
    explicit RequestCard(const ContentRequestRecord &r) : PanelSurfaceCard(nullptr, lookFor(r.status))
    {
        setObjectName(QStringLiteral("requestCard"));
        const RequestStatusStyle style = requestStatusStyle(r.status);
        const PanelTone tone = toneOf(style.tone);
        m_tone = QColor::fromRgba(tone.text);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto *top = new QHBoxLayout;
        top->setSpacing(10);
        auto *badge = new PanelInlineBadge(style.badge, tone);
        badge->setObjectName(QStringLiteral("requestBadge"));
        top->addWidget(badge, 0, Qt::AlignTop);
        top->addWidget(textLabel(r.createdAt, AppTheme::font(AppTheme::TextRole::bodySmall, 12, 400), muted(),
                                 Rtl::alignRight | Qt::AlignTop, false),
                       1);
        column->addLayout(top);
        auto *name = new ElidedText(r.name, 2);
        name->setFont(AppTheme::font(AppTheme::TextRole::titleSmall, 16, 700));
        name->setColor(QColor::fromRgba(AppTheme::Colors::text));
        column->addWidget(name);
        auto *chips = new FlowRow(8);
        chips->add(infoChip(kRelease, r.release));
        chips->add(infoChip(requestCodeLabel(r.imdbId), r.imdbId));
        auto *flow = new TextPill(style.flow, QColor::fromRgba(tone.text), QColor::fromRgba(tone.fill),
                                  QColor::fromRgba(tone.border));
        flow->setObjectName(QStringLiteral("requestFlow"));
        chips->add(flow);
        column->addWidget(chips);
        // A blank note gets no box at all, so the card has no empty frame under its chips.
        if (!r.message.trimmed().isEmpty()) {
            auto *note = new QWidget;
            note->setObjectName(QStringLiteral("requestNote"));
            // The id selector confines the border and fill to the box; a bare declaration would
            // also apply to the labels inside it.
            note->setStyleSheet(QStringLiteral("#requestNote { background: %1; border: 1px solid "
                                               "%2; border-radius: 12px; }")
                                    .arg(AppTheme::cssColor(AppTheme::Colors::veil, 0.04),
                                         AppTheme::cssColor(AppTheme::Colors::veil, 0.08)));
            auto *noteColumn = new QVBoxLayout(note);
            noteColumn->setContentsMargins(12, 10, 12, 10);
            noteColumn->setSpacing(4);
            noteColumn->addWidget(
                textLabel(kNoteCaption, AppTheme::font(AppTheme::TextRole::bodySmall, 12, 500), muted()));
            auto *text = new ElidedText(r.message, 3);
            text->setFont(AppTheme::font(AppTheme::TextRole::bodyMedium, 13, 400));
            text->setColor(QColor::fromRgba(AppTheme::Colors::text));
            noteColumn->addWidget(text);
            column->addWidget(note);
        }
        // When the card is given more height than its content needs, the rest gathers here and the
        // rows above keep together at the top.
        column->addStretch(1);
        setChild(content);
    }

protected:
    // Lets the base draw the card first and lays the wash over it; the child widgets are painted
    // after this and so stay above the tint.
    void paintEvent(QPaintEvent *event) override
    {
        PanelSurfaceCard::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The wash runs from the top right, where a right-to-left card starts reading, to the
        // bottom left. It begins at alpha 0x16, 22 of 255 or about 9 %, and is gone at 70 % of the
        // way.
        QLinearGradient wash(rect().topRight(), rect().bottomLeft());
        QColor strong = m_tone;
        strong.setAlpha(0x16);
        // The same colour with no opacity, so the hue holds along the gradient and the tint alone
        // fades.
        QColor none = m_tone;
        none.setAlpha(0);
        wash.setColorAt(0, strong);
        wash.setColorAt(0.7, none);
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        // One pixel in on each side, so the wash does not run over the card's outer edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), look().radius, look().radius);
    }

private:
    // Needs the border before the constructor has worked out the tone, hence the second lookup of
    // the status style.
    static PanelCardLook lookFor(int status)
    {
        PanelCardLook look;
        look.borderColor = QColor::fromRgba(toneOf(requestStatusStyle(status).tone).border);
        look.padding = QMargins(16, 16, 16, 16);
        return look;
    }
    QColor m_tone;
};

// What a result without a poster shows (no address, or one that failed): a dark box with a muted
// film strip. It covers the placeholder until the picture arrives.
class FilmPlaceholder final : public QWidget
{
public:
    explicit FilmPlaceholder(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("requestResultFilm"));
        // Clicks on the film go through to the result card beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::color(AppTheme::Colors::sheetFill));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        // A strip 28 × 34 with three holes down each side and a frame in the middle.
        const QRectF strip(QPointF(rect().center()) - QPointF(14, 17), QSizeF(28, 34));
        const QColor ink = QColor::fromRgba(AppTheme::Colors::panelText);
        p.setPen(QPen(ink, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(strip, 4, 4);
        // The frame is 12 by 22 inside the 28 by 34 strip, with 8 left at each side for the holes.
        p.drawRect(strip.adjusted(8, 6, -8, -6));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        for (int i = 0; i < 3; ++i) {
            // The holes start 6, 15 and 24 below the strip's top; the last ends at 28, the same 6
            // from the bottom.
            const qreal y = strip.top() + 6 + i * 9;
            p.drawRect(QRectF(strip.left() + 2.5, y, 3, 4));
            // 5.5 in from the right less the hole's width of 3 leaves 2.5, the gap the left holes
            // have.
            p.drawRect(QRectF(strip.right() - 5.5, y, 3, 4));
        }
    }
};

// One IMDb result: the poster, the name with its year and code, and the selection mark.
class SearchResultCard final : public TapButton
{
public:
    // Lays the poster and texts out as children that ignore the mouse, so a click anywhere on the
    // row reaches the card itself and runs onTap. The selection is fixed at construction: the
    // dialog makes new cards when the choice changes.
    SearchResultCard(const ContentRequestSearchResult &r, bool selected, std::function<void()> onTap)
        : TapButton(std::move(onTap)), m_selected(selected)
    {
        setObjectName(QStringLiteral("requestResult"));
        // paintEvent does not draw this text; the name seen on the card is the label added below.
        setText(r.name);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        auto *film = new FilmPlaceholder();
        auto *poster = new NetworkCoverImage(r.imageUrl.trimmed(), CornerRadii::all(10), film, Qt::AlignCenter);
        // The poster's 98 with the row's margins of 10 above and below make the 118 that sizeHint
        // gives.
        poster->setFixedSize(70, 98);
        poster->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Set once by hand because a picture that is there already need not announce itself; later
        // changes arrive through the signal.
        film->setVisible(!poster->hasPicture());
        // The film is the connection's context, so the slot is dropped when the film is destroyed.
        connect(poster, &NetworkCoverImage::pictureChanged, film,
                [poster, film] { film->setVisible(!poster->hasPicture()); });
        row->addWidget(poster);
        auto *column = new QVBoxLayout;
        column->setSpacing(6);
        auto *name = textLabel(r.name, AppTheme::font(AppTheme::TextRole::titleSmall, 15, 700),
                               QColor::fromRgba(AppTheme::Colors::text));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(name);
        auto *meta = new FlowRow(14);
        const QFont small = AppTheme::font(AppTheme::TextRole::bodySmall, 12, 400);
        meta->add(textLabel(QStringLiteral("سال انتشار: ")
                                + (r.release.trimmed().isEmpty() ? QStringLiteral("-") : r.release),
                            small, muted(), {}, false));
        meta->add(textLabel(requestCodeLabel(r.imdbId) + QStringLiteral(": ") + r.imdbId, small, muted(), {}, false));
        meta->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(meta);
        column->addStretch(1);
        row->addLayout(column, 1);
        // Keeps the texts clear of the selection mark. In the dialog's right-to-left layout this
        // is the left end, where the margin of 12 and these 30 reach 42, past the mark's right
        // edge at 36.
        row->addSpacing(30);
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in, so a one-pixel outline falls within the widget instead of being cut at
        // its edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(m_selected ? QColor::fromRgba(AppTheme::Colors::highlight)
                                 : AppTheme::color(AppTheme::Colors::hairline),
                      m_selected ? 1.5 : 1));
        p.setBrush(AppTheme::color(AppTheme::Colors::veil, underMouse() ? 0x10 : 0x08));
        p.drawRoundedRect(box, 14, 14);
        // The selection mark at the row's left end.
        const QRectF mark(14, height() / 2.0 - 11, 22, 22);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(AppTheme::Colors::highlight));
            p.drawEllipse(mark);
            p.setPen(
                QPen(AppTheme::color(AppTheme::Colors::onPrimary), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The tick is drawn from the circle's centre with y growing downwards: from the left,
            // down to its low point, then up to the right.
            const QPointF c = mark.center();
            p.drawPolyline(QPolygonF{c + QPointF(-5, 0), c + QPointF(-1.5, 3.8), c + QPointF(5, -4)});
        } else {
            p.setPen(QPen(muted(), 1.6));
            p.setBrush(Qt::NoBrush);
            // Drawn one pixel smaller on each side, so the 1.6 pen stays inside the 22 circle that
            // the filled mark takes.
            p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        }
    }
    QSize sizeHint() const override { return QSize(400, 118); }

private:
    bool m_selected;
};

} // namespace

// Gives a status its badge text, its flow text and its tone number. 1 is done and 2 is rejected; 0
// and any status not known here are shown as waiting, so a new status value needs a branch of its
// own.
RequestStatusStyle requestStatusStyle(int status)
{
    if (status == 1)
        return {QStringLiteral("انجام\u200Cشده"), QStringLiteral("آماده\u200Cسازی برای انتشار"), 1};
    if (status == 2)
        return {QStringLiteral("رد شده"), QStringLiteral("امکان انتشار ندارد"), 2};
    return {QStringLiteral("در انتظار بررسی"), QStringLiteral("در صف بررسی"), 0};
}

// Looks at the start of the code without regard to case or outer spaces: " TT12" gives the IMDB
// label, while "12" and an empty code give the general one.
QString requestCodeLabel(const QString &id)
{
    return id.trimmed().toLower().startsWith(QLatin1String("tt")) ? QStringLiteral("IMDB") : QStringLiteral("شناسه");
}

// The order of the tests matters: a text that reads both as pending and as success gets the
// warning colour. One that reads as neither counts as an error.
QColor requestStatusLineColor(const QString &text)
{
    if (PanelText::readsAsPending(text))
        return QColor::fromRgba(AppTheme::Colors::statusWarning);
    if (PanelText::readsAsSuccess(text))
        return QColor::fromRgba(AppTheme::Colors::statusSuccess);
    return QColor::fromRgba(AppTheme::Colors::statusError);
}

// --- The screen ---

RequestsStateParams RequestsDesktopScreen::stateParams(const RequestsDesktopScreenParams &params)
{
    // Shared by the constructor and setParams, so the state gets the same three fields of the
    // context each time.
    return {params.context.apiBase, params.context.api, params.context.session};
}

RequestsDesktopScreen::RequestsDesktopScreen(RequestsDesktopScreenParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_state(new RequestsDesktopScreenState(stateParams(m_params), this))
{
    m_state->setPresence(new WidgetPresence(this));
    // Asks whether another page should load: the list must be the page in view and its remaining
    // scroll short. The lambda reads m_pages, m_body and m_scroll, which are created further down,
    // so it must not be called before they exist.
    m_state->setNearEnd([this] {
        return m_pages->contentShown() && m_body->currentWidget() == m_listPage
            && remainingScroll(m_scroll) < kLoadMoreDistance;
    });
    connect(m_state, &RequestsDesktopScreenState::changed, this, [this] { rebuild(); });
    // Reads m_params when the signal comes, so a sign-in after setParams uses the newer context.
    connect(m_state, &RequestsDesktopScreenState::loginRequired, this, [this] { m_params.context.requireLogin(this); });
    setObjectName(QStringLiteral("requestsScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *create = new PanelActionButton(
        kNewRequest, [this] { openCreateDialog(); }, kRequestsIcon);
    create->setObjectName(QStringLiteral("requestsCreate"));
    auto *contentPage = new QWidget;
    QVBoxLayout *column = actionColumn(contentPage, create);
    m_body = new QStackedWidget;
    // The empty message and the list are two pages of one stack below the create button, which
    // therefore stays in view for both.
    m_emptyHolder = new QWidget;
    auto *emptyLayout = new QVBoxLayout(m_emptyHolder);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->addWidget(new StateView(StateView::Look::compactCard, StateView::Kind::empty,
                                         {kNoRequests, kNewRequest, [this] { openCreateDialog(); }}));
    m_scroll = new WidthFittedScrollArea;
    seeThrough(m_scroll);
    m_scroll->setObjectName(QStringLiteral("requestsList"));
    m_grid = new CardGrid(&RequestsDesktopScreen::columnsFor, 14, 14);
    m_scroll->setContent(scrollContent(m_grid, QMargins(0, 0, 0, 20)));
    m_moreSpinner = panelSpinner(22);
    m_moreSpinner->setObjectName(QStringLiteral("requestsLoadingMore"));
    m_moreSpinner->hide();
    // The spinner floats over the bottom of the list, so showing it for a further page does not
    // move the cards.
    m_listPage = withBottomFloater(m_scroll, m_moreSpinner, 12);
    m_body->addWidget(m_emptyHolder);
    m_body->addWidget(m_listPage);
    column->addWidget(m_body, 1);

    m_pages = new ScreenPages(panelSpinner(34), contentPage, this);
    layout->addWidget(m_pages);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, m_state,
            &RequestsDesktopScreenState::checkNearEnd);
    // The range changes when cards arrive or the window is resized, without a scroll. A first page
    // too short to scroll would otherwise never ask for the next one, as its value stays at 0.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, m_state,
            &RequestsDesktopScreenState::checkNearEnd);
    // Comes last, since the first change it reports runs rebuild, which uses the pages, the grid
    // and the spinner made above.
    m_state->start();
}

// The grid calls this for its column count: from 1500 up three columns, from 980 to 1499 two,
// below that one.
int RequestsDesktopScreen::columnsFor(int width)
{
    return width >= 1500 ? 3 : width >= 980 ? 2 : 1;
}

void RequestsDesktopScreen::setParams(RequestsDesktopScreenParams params)
{
    // Stored before the state hears of it, so a change signal sent from within setParams finds the
    // new context here.
    m_params = std::move(params);
    m_state->setParams(stateParams(m_params));
}

void RequestsDesktopScreen::openCreateDialog()
{
    // The state may refuse, and the tap then has no effect.
    if (!m_state->beginCreate())
        return;
    // At the end of the current frame, while the screen is still there.
    QTimer::singleShot(0, this, [this] { Detached::run(this, runCreateDialog()); });
}

// Opens the dialog and suspends until the overlay closes with an answer. The screen can be
// destroyed in the meantime, so the guard is tested before a member is touched again.
QCoro::Task<> RequestsDesktopScreen::runCreateDialog()
{
    const Guarded guard(this);
    // Checked again although the tap was accepted earlier: the parameters may have changed before
    // the timer fired, and the session is dereferenced just below.
    if (!m_state->hasValidSession() || !m_params.context.api)
        co_return;
    // The dialog takes the address and the session by value, so a later setParams does not alter a
    // request that is being written.
    auto *dialog = new CreateRequestDialog(m_params.context.apiBase, m_params.context.api, *m_params.context.session);
    OverlayOptions options = panelRequestDialogOptions(dialog, 920);
    options.barrierColor = QColor::fromRgba(AppTheme::Colors::requestDialogBarrier);
    // Centres the box in the overlay's area and is given the area to work from. For 1200 by 800
    // the box is 920 by 752, with 140 free at the left and 24 above.
    options.geometry = [](const QRect &area, const QSize &) {
        const QSize box = CreateRequestDialog::boxFor(area.size());
        return QRect(area.left() + (area.width() - box.width()) / 2, area.top() + (area.height() - box.height()) / 2,
                     box.width(), box.height());
    };
    OverlayHost *host = OverlayHost::of(this);
    const QVariant answer = co_await host->open(dialog, options);
    if (!guard)
        co_return;
    // True comes from close(true) after an accepted request. A cancelled dialog answers false, and
    // the list is then left alone.
    if (answer.isValid() && answer.toBool())
        m_state->reload();
}

// Builds new cards only when the state's item version has moved, so changes such as the loading
// flag do not recreate the whole grid. The scroll area is fitted afterwards, when the grid has its
// new cards.
void RequestsDesktopScreen::syncCards()
{
    if (m_cardsVersion == m_state->itemsVersion())
        return;
    m_cardsVersion = m_state->itemsVersion();
    QList<QWidget *> cards;
    for (const ContentRequestRecord &r : m_state->items())
        cards.append(new RequestCard(r));
    m_grid->setCards(cards);
    m_scroll->fitContent();
}

void RequestsDesktopScreen::rebuild()
{
    // The cards are brought up to date before a page is chosen, so the list never appears with old
    // ones.
    syncCards();
    using View = RequestsDesktopScreenState::View;
    const Paging::PagingState<ContentRequestRecord> &list = m_state->list();
    const View v = m_state->view();
    if (v == View::firstPageSpinner) {
        m_pages->showSpinner();
        return;
    }
    if (v == View::content) {
        // Emptiness is judged within the content view, so the empty message does not show while
        // the first page is loading or after it failed.
        m_body->setCurrentWidget(list.items.isEmpty() ? m_emptyHolder : m_listPage);
        m_moreSpinner->setVisible(list.loadingMore);
        m_pages->showContent();
        return;
    }
    // What is left is sign-in or failure. The failure branch dereferences the list's error, so the
    // state must hold one whenever it reports that view.
    if (v == View::signIn)
        m_pages->showState(
            new StateView(StateView::Look::card, StateView::Kind::refused,
                          {kSignInMessage, kSignInAction, [this] { m_params.context.requireLogin(this); }}));
    else
        m_pages->showState(new StateView(StateView::Look::card, StateView::Kind::failed,
                                         {*list.error, kRetry, [this] { m_state->reload(); }}));
}

// --- The new-request dialog ---

CreateRequestDialog::CreateRequestDialog(QString apiBase, DesktopApiService *api, Session session, QWidget *parent)
    : QWidget(parent), m_state(new CreateRequestDialogState(std::move(apiBase), api, std::move(session), this))
{
    // The state tells the dialog of changes and of acceptance; accepted closes it with true, the
    // one path that gives the screen a reason to reload.
    connect(m_state, &CreateRequestDialogState::changed, this, [this] { rebuild(); });
    connect(m_state, &CreateRequestDialogState::accepted, this, [this] { close(true); });
    setObjectName(QStringLiteral("createRequestDialog"));
    // Set on the dialog itself and inherited by its children; the result cards count on it to
    // leave room for the mark at their left end.
    setLayoutDirection(Qt::RightToLeft);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *closeMark = new CloseMark([this] { close(false); });
    closeMark->setObjectName(QStringLiteral("requestDialogClose"));
    // Kept as a member so that rebuild can take its action away while a request is being sent.
    m_close = closeMark;
    auto *body = new QWidget;
    QVBoxLayout *column = dialogColumn(body, closeMark);
    column->addWidget(textLabel(kNewRequest, AppTheme::font(AppTheme::TextRole::titleMedium, 19, 700),
                                QColor::fromRgba(AppTheme::Colors::text)));
    column->addWidget(textLabel(kDialogHint, AppTheme::font(AppTheme::TextRole::bodyMedium, 13, 400), muted()));

    m_search = new PanelTextField(panelInputDecoration(kSearchLabel, kSearchHint));
    m_search->setObjectName(QStringLiteral("requestSearch"));
    // The titles searched for are typed in Latin letters, so the field's text runs left to right
    // inside the right-to-left dialog.
    m_search->setTextLeftToRight(true);
    connect(m_search, &PanelTextField::textChanged, m_state, &CreateRequestDialogState::setSearchText);
    column->addWidget(m_search);

    m_selectedBox = new QWidget;
    m_selectedBox->setObjectName(QStringLiteral("requestSelected"));
    m_selectedBox->setStyleSheet(QStringLiteral("#requestSelected { border: 1px solid %1; border-radius: 14px; "
                                                "background: %2; }")
                                     .arg(QColor::fromRgba(AppTheme::Colors::highlight).name(),
                                          AppTheme::cssColor(AppTheme::Colors::highlight, 0.06)));
    auto *selectedColumn = new QVBoxLayout(m_selectedBox);
    selectedColumn->setContentsMargins(14, 10, 14, 10);
    selectedColumn->setSpacing(8);
    m_selectedName = textLabel(QString(), AppTheme::font(AppTheme::TextRole::titleSmall, 15, 700),
                               QColor::fromRgba(AppTheme::Colors::text));
    selectedColumn->addWidget(m_selectedName);
    // A holder with a layout of its own, so rebuild can replace the chips while the name label
    // above them stays.
    m_selectedChips = new QWidget;
    new QVBoxLayout(m_selectedChips);
    m_selectedChips->layout()->setContentsMargins(0, 0, 0, 0);
    selectedColumn->addWidget(m_selectedChips);
    m_selectedBox->hide();
    column->addWidget(m_selectedBox);

    // rebuild selects these pages by index: 0 the spinner, 1 the results, 2 a text.
    m_area = new QStackedWidget;
    m_area->addWidget(centred(panelSpinner(30)));
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("requestResults"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The selector with two child steps reaches the list widget inside the viewport and stops
    // there; the cards lie one level deeper.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *list = new QWidget;
    m_resultsLayout = new QVBoxLayout(list);
    m_resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_resultsLayout->setSpacing(10);
    scroll->setWidget(list);
    m_area->addWidget(scroll);
    m_areaText =
        textLabel(QString(), AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 400), muted(), Qt::AlignCenter);
    m_areaText->setObjectName(QStringLiteral("requestAreaText"));
    m_area->addWidget(m_areaText);
    // Takes the height left over by the fixed parts, so the buttons stay at the bottom while
    // results come and go.
    column->addWidget(m_area, 1);

    m_statusLine = textLabel(QString(), AppTheme::font(AppTheme::TextRole::bodyMedium, 13, 500), muted());
    m_statusLine->setObjectName(QStringLiteral("requestStatusLine"));
    column->addWidget(m_statusLine);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    // Both buttons start without an action; the rebuild at the end of the constructor gives them
    // theirs.
    m_cancel = new PanelActionButton(kCancel, {}, std::nullopt, PanelActionButton::Variant::secondary);
    m_cancel->setObjectName(QStringLiteral("requestCancel"));
    m_send = new PanelActionButton(kSend, {});
    m_send->setObjectName(QStringLiteral("requestSend"));
    // Right to left: the cancel button, then the send button at the left end.
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_send);
    column->addLayout(buttons);

    PanelCardLook look;
    look.dashed = true;
    outer->addWidget(new PanelSurfaceCard(body, look));
    // Brings the empty dialog into its first state: the typing hint in the area, no status line,
    // and working buttons.
    rebuild();
}

// The window less 56 across and 48 down, held between 320 by 460 and 920 by 760. The lower limits
// win in a small window: 300 by 400 gives 320 by 460, larger than the window itself.
QSize CreateRequestDialog::boxFor(const QSize &window)
{
    return QSize(std::clamp(window.width() - 56, 320, 920), std::clamp(window.height() - 48, 460, 760));
}

// Tells the state of the dismissal before the overlay closes. The answer passed on is the value
// runCreateDialog is waiting for.
void CreateRequestDialog::close(bool answer)
{
    m_state->dismiss();
    OverlayHost::closeOverlay(this, answer);
}

// Redraws the dialog from the state alone, so it may run after any change and in any order of
// events. The search field is left untouched, which keeps the user's cursor and text.
void CreateRequestDialog::rebuild()
{
    const CreateRequestDialogState &state = *m_state;
    const std::optional<ContentRequestSearchResult> &chosen = state.selected();
    const std::optional<QString> &held = state.status();
    const bool submitting = state.submitting();
    m_selectedBox->setVisible(chosen.has_value());
    if (chosen) {
        m_selectedName->setText(chosen->name);
        // The old chips go first; otherwise each rebuild would add another row under the name.
        clearLayout(m_selectedChips->layout());
        auto *chips = new FlowRow(8);
        chips->add(infoChip(kRelease, chosen->release));
        chips->add(infoChip(requestCodeLabel(chosen->imdbId), chosen->imdbId));
        m_selectedChips->layout()->addWidget(chips);
    }

    // Emptied in every case, so results of an earlier search do not linger behind the spinner or
    // the text.
    clearLayout(m_resultsLayout);
    if (state.searching()) {
        m_area->setCurrentIndex(0);
    } else if (!state.results().isEmpty()) {
        for (const ContentRequestSearchResult &r : state.results()) {
            // Compared by code because the choice is held apart from the results. A card of a
            // later search with the same code is marked too, and without a choice no card is.
            const bool selected = chosen && chosen->imdbId == r.imdbId;
            // The result is captured by value, as the state's list may be replaced before the card
            // is tapped.
            m_resultsLayout->addWidget(new SearchResultCard(r, selected, [this, r] { m_state->select(r); }));
        }
        // Takes up the free height, so a few cards stay at the top instead of spreading over the
        // area.
        m_resultsLayout->addStretch(1);
        m_area->setCurrentIndex(1);
    } else {
        // Without results the held status, such as a failed search, stands in the area; with no
        // status it is the hint to type more.
        m_areaText->setText(held.value_or(kTypeMore));
        m_area->setCurrentIndex(2);
    }

    // The trimmed text decides on visibility and colour, while the line shows the status as it is.
    // A status of spaces therefore hides the line.
    const QString status = held.value_or(QString()).trimmed();
    m_statusLine->setVisible(!status.isEmpty());
    m_statusLine->setText(held.value_or(QString()));
    setLabelColor(m_statusLine, requestStatusLineColor(status));

    m_send->setLabel(submitting ? kSendBusy : kSend);
    // An empty function takes the action away during sending, so a second tap cannot send the
    // request twice. Its type is spelled out so that the lambda on the other side of the
    // conditional can convert to it.
    m_send->setOnTap(submitting ? std::function<void()>() : [this] { m_state->submit(); });
    m_cancel->setOnTap(submitting ? std::function<void()>() : [this] { close(false); });
    // The request on its way is answered to the screen: the dialog stays until it is.
    m_close->setOnTap(submitting ? std::function<void()>() : [this] { close(false); });
}

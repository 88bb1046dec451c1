#include "features/account/views/purchase_desktop_screen.h"
#include "ui/spinner.h"

#include "core/async/detached.h"
#include "core/platform/desktop_shell.h"
#include "core/time/scheduler.h"
#include "core/services/desktop_api_service.h"
#include "ui/panel/panel_content.h"
#include "ui/state_view.h"
#include "features/account/views/purchase_desktop_parts.h"
#include "core/async/guarded.h"
#include "ui/message_bar.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QLineEdit>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

using namespace PurchaseRules;

namespace {

// The comparison that decides a reload: trimmed base, user id, trimmed token, validity.
struct InputKey
{
    QString apiBase;
    std::optional<qint64> userId;
    QString token;
    bool valid = false;

    static InputKey of(const QString &apiBase, const std::optional<Session> &session)
    {
        InputKey key;
        key.apiBase = apiBase.trimmed();
        if (session) {
            key.userId = session->userId;
            key.token = session->sessionToken.trimmed();
            key.valid = session->isValid();
        }
        return key;
    }
    friend bool operator==(const InputKey &, const InputKey &) = default;
    // Whose an accepted discount code is: the base and the user, whatever token they sign in with.
    QString owner() const { return apiBase + QLatin1Char('\n') + (userId ? QString::number(*userId) : QString()); }
};

} // namespace

PurchaseDesktopScreen::PurchaseDesktopScreen(ScreenContext context, QWidget *parent)
    : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("purchase-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_states = new QStackedWidget();
    layout->addWidget(m_states);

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
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setBackgroundBrush(Qt::NoBrush);
    m_view->setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; }"));
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_view->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    auto *scene = new QGraphicsScene(m_view);
    m_view->setScene(scene);
    m_column = new PurchaseOfferColumn();
    m_proxy = scene->addWidget(m_column);
    connect(m_column, &PurchaseOfferColumn::planHovered, this, &PurchaseDesktopScreen::onPlanHover);
    connect(m_column, &PurchaseOfferColumn::planTapped, this, &PurchaseDesktopScreen::onPlanTap);
    connect(m_column, &PurchaseOfferColumn::applyRequested, this, [this] { Detached::run(this, applyDiscountCode()); });
    m_states->addWidget(m_view);

    Detached::run(this, bootstrap());
}

PurchaseDesktopScreen::~PurchaseDesktopScreen()
{
    m_column->codeField()->clear();
}

void PurchaseDesktopScreen::setContext(ScreenContext context)
{
    const bool same = InputKey::of(context.apiBase, context.session) == InputKey::of(m_context.apiBase, m_context.session);
    m_context = std::move(context);
    if (!same)
        Detached::run(this, bootstrap());
}

void PurchaseDesktopScreen::setSignInOverride(std::function<void()> onRequireLogin)
{
    m_signInOverride = std::move(onRequireLogin);
}

bool PurchaseDesktopScreen::loggedIn() const
{
    return m_effectiveSession && m_effectiveSession->isValid();
}

PriceInfo PurchaseDesktopScreen::priceOf(const SubscriptionPlan &plan) const
{
    return calculatePrice(plan, m_discount);
}

QString PurchaseDesktopScreen::statusMessage() const
{
    return PurchaseRules::statusMessage(m_daysLeft, m_topMessage);
}

QLineEdit *PurchaseDesktopScreen::codeField() const
{
    return m_column->codeField();
}

QAbstractButton *PurchaseDesktopScreen::applyButton() const
{
    return m_column->applyButton();
}

PurchasePlanCard *PurchaseDesktopScreen::planCard(int index) const
{
    return m_column->card(index);
}

QWidget *PurchaseDesktopScreen::offerColumn() const
{
    return m_column;
}

void PurchaseDesktopScreen::showSnack(const QString &text)
{
    if (MessageBar *bar = MessageBar::of(this))
        bar->showMessage(text);
}

QCoro::Task<> PurchaseDesktopScreen::bootstrap()
{
    ++m_bootstraps;
    m_loading = true;
    m_errorText.reset();
    rebuild();
    const Guarded guard(this);
    try {
        QCoro::Task<PersistedState> stored = m_store.load();
        const std::optional<PersistedState> state = co_await guard(std::move(stored));
        if (!state)
            co_return;
        if (m_context.session && m_context.session->isValid())
            m_effectiveSession = m_context.session;
        else if (state->session && state->session->isValid())
            m_effectiveSession = state->session;
        else
            m_effectiveSession.reset();
        m_homePayload = state->homePayload;
        // An accepted code belongs to the user and base it was accepted for; signing in again as
        // the same user keeps it.
        if (!m_discount.code.isEmpty() && m_discountOwner != InputKey::of(m_context.apiBase, m_effectiveSession).owner()) {
            m_discount = AppliedDiscount();
            m_discountOwner.clear();
        }

        QCoro::Task<SubscribersResponse> request = m_context.api->fetchSubscribers(m_context.apiBase, m_effectiveSession);
        const std::optional<SubscribersResponse> offer = co_await guard(std::move(request));
        if (!offer)
            co_return;
        std::optional<qint64> selectedId;
        if (!m_plans.isEmpty())
            selectedId = m_plans[std::min<qsizetype>(m_selectedIndex, m_plans.size() - 1)].planId;
        m_plans = offer->plans;
        m_payUrl = offer->payUrl.trimmed();
        m_topMessage = offer->topMessage.value_or(QString()).trimmed();
        m_daysLeft = std::clamp<qint64>(offer->daysLeft.value_or(0), 0, 99999);
        m_selectedIndex = 0;
        for (qsizetype i = 0; selectedId && i < m_plans.size(); ++i) {
            if (m_plans[i].planId == *selectedId) {
                m_selectedIndex = int(i);
                break;
            }
        }
        m_loading = false;
        m_errorText.reset();
    } catch (const std::exception &error) {
        if (!guard)
            co_return;
        m_loading = false;
        m_errorText = desktopFriendlyError(error, QStringLiteral("خطا در دریافت پلن\u200Cهای اشتراک"));
    }
    rebuild();
}

void PurchaseDesktopScreen::rebuild()
{
    if (m_loading) {
        m_states->setCurrentIndex(0);
        return;
    }
    const bool failed = !m_errorText.value_or(QString()).trimmed().isEmpty();
    if (failed || m_plans.isEmpty()) {
        delete m_stateView;
        const Guarded self(this);
        const auto retry = [self] {
            if (self)
                Detached::run(self.get(), self->bootstrap());
        };
        m_stateView = failed ? new StateView(StateView::Look::card, StateView::Kind::failed, {*m_errorText, QStringLiteral("تلاش دوباره"), retry})
                             : new StateView(StateView::Look::card, StateView::Kind::empty, {QStringLiteral("پلنی برای نمایش وجود ندارد."), QStringLiteral("بارگذاری مجدد"), retry});
        m_stateView->setObjectName(QStringLiteral("purchaseState"));
        m_stateHolder->layout()->addWidget(m_stateView);
        m_states->setCurrentIndex(1);
        return;
    }
    m_column->setStatus(statusMessage(), m_daysLeft < 1);
    QList<PurchaseCardData> cards;
    for (qsizetype i = 0; i < m_plans.size(); ++i) {
        const SubscriptionPlan &plan = m_plans[i];
        cards.append({planLabel(plan), priceOf(plan), m_hoveredIndex == int(i), m_payingPlanId == plan.planId});
    }
    m_column->setCards(cards);
    m_column->setApplying(m_applyingCode);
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
    // The centred column: margins of max(12 %, 56), a width of 320 to 860, laid out 760 high and
    // scaled down (never up) to fit, anchored at the top centre.
    const int w = std::max(1, width());
    const int h = std::max(1, height());
    const double margin = std::max(0.12 * w, 56.0);
    const int columnWidth = std::clamp(int(w - 2 * margin), 320, 860);
    m_column->setFixedSize(columnWidth, kDesignHeight);
    m_scale = std::min({1.0, double(h) / kDesignHeight, double(w) / columnWidth});
    m_proxy->setScale(m_scale);
    m_proxy->setPos((w - columnWidth * m_scale) / 2.0, 0);
    m_view->scene()->setSceneRect(0, 0, w, h);
    m_view->setSceneRect(0, 0, w, h);
}

void PurchaseDesktopScreen::onPlanHover(int index, bool entering)
{
    if (entering) {
        if (m_hoveredIndex == index)
            return;
        m_hoveredIndex = index;
    } else {
        if (m_hoveredIndex != index)
            return;
        m_hoveredIndex.reset();
    }
    rebuild();
}

void PurchaseDesktopScreen::onPlanTap(int index)
{
    if (m_payingPlanId || index < 0 || index >= m_plans.size())
        return;
    if (m_selectedIndex != index) {
        m_selectedIndex = index;
        rebuild();
    }
    Detached::run(this, startPaymentForPlan(m_plans[index]));
}

QCoro::Task<> PurchaseDesktopScreen::startPaymentForPlan(SubscriptionPlan plan)
{
    if (m_payingPlanId)
        co_return;
    if (!loggedIn()) {
        co_await requireLoginAndRedirect(QStringLiteral("برای خرید اشتراک باید وارد حساب کاربری شوید."));
        co_return;
    }
    m_payingPlanId = plan.planId;
    rebuild();
    const Guarded self(this);
    // Whatever happens on the way, the card's spinner goes away afterwards.
    std::exception_ptr failure;
    try {
        co_await runPayment(self, std::move(plan));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        m_payingPlanId.reset();
        rebuild();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> PurchaseDesktopScreen::runPayment(Guarded<PurchaseDesktopScreen> self, SubscriptionPlan plan)
{
    const QString address = buildPaymentUrl(self->m_payUrl, self->m_homePayload, plan, self->m_effectiveSession,
                                            self->m_discount.code);
    if (address.isEmpty()) {
        self->showSnack(QStringLiteral("آدرس پرداخت در دسترس نیست."));
        co_return;
    }
    const bool opened = co_await DesktopShell::openExternalUrl(address);
    if (!self || opened)
        co_return;
    QGuiApplication::clipboard()->setText(address);
    self->showSnack(QStringLiteral("باز کردن لینک ممکن نشد. لینک پرداخت کپی شد."));
}

QCoro::Task<> PurchaseDesktopScreen::requireLoginAndRedirect(QString message)
{
    showSnack(message);
    const Guarded guard(this);
    if (!co_await guard.after(Scheduler::current().sleep(kLoginRedirectDelay)))
        co_return;
    if (m_signInOverride)
        m_signInOverride();
    else
        m_context.requireLogin(this);
}

QCoro::Task<> PurchaseDesktopScreen::applyDiscountCode()
{
    if (m_applyingCode)
        co_return;
    if (m_selectedIndex < 0 || m_selectedIndex >= m_plans.size()) {
        showSnack(QStringLiteral("ابتدا یک پلن انتخاب کنید."));
        co_return;
    }
    const SubscriptionPlan plan = m_plans[m_selectedIndex];
    if (!loggedIn()) {
        co_await requireLoginAndRedirect(QStringLiteral("برای استفاده از کد تخفیف باید وارد حساب کاربری شوید."));
        co_return;
    }
    const QString code = m_column->codeField()->text().trimmed();
    if (code.isEmpty()) {
        showSnack(QStringLiteral("لطفا کد تخفیف را وارد کنید."));
        co_return;
    }
    m_applyingCode = true;
    rebuild();
    const Guarded guard(this);
    // The user, token and base the code is asked for: a code answered for another one is dropped.
    const InputKey askedFor = InputKey::of(m_context.apiBase, m_effectiveSession);
    try {
        QCoro::Task<DiscountApplyResult> request = m_context.api->applyDiscount(m_context.apiBase, code, plan.planId, *m_effectiveSession);
        const std::optional<DiscountApplyResult> result = co_await guard(std::move(request));
        if (!result)
            co_return;
        const QString said = result->message.value_or(QString()).trimmed();
        if (!(askedFor == InputKey::of(m_context.apiBase, m_effectiveSession))) {
            // The user, the token or the base changed meanwhile: the answer is not theirs.
        } else if (!result->ok) {
            showSnack(said.isEmpty() ? QStringLiteral("کد تخفیف معتبر نیست.") : said);
        } else {
            m_discount.code = code;
            m_discount.percent = std::clamp(result->percent, 0, 100);
            m_discount.planIds = result->planIds.isEmpty() ? QList<qint64>{plan.planId} : result->planIds;
            m_discountOwner = askedFor.owner();
            showSnack(said.isEmpty() ? QStringLiteral("کد تخفیف اعمال شد.") : said);
        }
    } catch (const std::exception &error) {
        if (!guard)
            co_return;
        showSnack(desktopFriendlyError(error, QStringLiteral("خطا در اعمال کد تخفیف")));
    }
    if (!guard)
        co_return;
    m_applyingCode = false;
    rebuild();
}

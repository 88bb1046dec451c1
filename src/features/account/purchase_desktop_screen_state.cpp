/*
 * Runs the purchase section: it loads the plans for the session in force, prices them with the
 * accepted discount, and starts a payment by opening an address in the browser. m_effectiveSession
 * is the session acted for, the host's when valid and otherwise the stored one, and both payment
 * and discount code check it again through followStoredSession() before they go on. An accepted
 * discount is tied to its owner and dropped when that owner changes. Coroutines test their guard
 * after an await before they touch the members.
 */
#include "features/account/purchase_desktop_screen_state.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/platform/desktop_shell.h"
#include "core/services/desktop_api_service.h"
#include "core/text/bidi_text.h"
#include "core/time/scheduler.h"

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <exception>

using namespace PurchaseRules;

namespace {

const QString kToman = QStringLiteral(" تومان");

// The comparison that decides a reload: trimmed base, user id, trimmed token, validity.
struct InputKey
{
    QString apiBase;
    std::optional<qint64> userId;
    QString token;
    bool valid = false;

    // Without a session the user id and token stay empty. An invalid session still contributes
    // both, so a session that merely turns invalid gives a different key through the valid flag.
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

PurchaseDesktopScreenState::PurchaseDesktopScreenState(PurchaseInputs inputs, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs))
{ }

PurchaseDesktopScreenState::~PurchaseDesktopScreenState() = default;

void PurchaseDesktopScreenState::setInputs(PurchaseInputs inputs)
{
    // Compared before the move overwrites the old inputs. The new ones are kept either way, so a
    // changed service pointer is used from the next request on.
    const bool same = InputKey::of(inputs.apiBase, inputs.session) == InputKey::of(m_inputs.apiBase, m_inputs.session);
    m_inputs = std::move(inputs);
    if (!same)
        Detached::run(this, bootstrap());
}

bool PurchaseDesktopScreenState::loggedIn() const
{
    return m_effectiveSession && m_effectiveSession->isValid();
}

PriceInfo PurchaseDesktopScreenState::priceOf(const SubscriptionPlan &plan) const
{
    return calculatePrice(plan, m_discount);
}

QString PurchaseDesktopScreenState::discountInForceText() const
{
    if (m_discount.code.isEmpty())
        return QString();
    // Isolated so that a code in Latin letters or digits keeps its own order inside the
    // right-to-left sentence.
    return QStringLiteral("کد تخفیف فعال: ") + BidiText::isolate(m_discount.code);
}

QString PurchaseDesktopScreenState::statusMessage() const
{
    return PurchaseRules::statusMessage(m_daysLeft, m_topMessage);
}

QList<PurchaseCardData> PurchaseDesktopScreenState::cards() const
{
    QList<PurchaseCardData> cards;
    cards.reserve(m_plans.size());
    for (qsizetype i = 0; i < m_plans.size(); ++i) {
        const SubscriptionPlan &plan = m_plans[i];
        const PriceInfo price = priceOf(plan);
        PurchaseCardData card;
        card.label = planLabel(plan);
        card.priceText = formatToman(price.finalPrice) + kToman;
        // A base of 100000 with 80000 to pay shows both prices; with equal prices the old one
        // stays empty.
        if (price.finalPrice < price.basePrice)
            card.oldPriceText = formatToman(price.basePrice) + kToman;
        card.highlighted = m_hoveredIndex == int(i);
        // Matched by plan id, unlike the hover, so the spinner stays with its plan when a reload
        // changes the order. An empty optional matches no card.
        card.paying = m_payingPlanId == plan.planId;
        cards.append(card);
    }
    return cards;
}

QCoro::Task<> PurchaseDesktopScreenState::bootstrap()
{
    ++m_bootstraps;
    m_loading = true;
    m_errorText.reset();
    Q_EMIT changed();
    const Guarded guard(this);
    try {
        // Read even when the host's session is valid, because the home payload for the payment
        // address comes from the store.
        QCoro::Task<PersistedState> stored = m_store.load();
        const std::optional<PersistedState> state = co_await guard(std::move(stored));
        if (!state)
            co_return;
        if (m_inputs.session && m_inputs.session->isValid())
            m_effectiveSession = m_inputs.session;
        else if (state->session && state->session->isValid())
            m_effectiveSession = state->session;
        else
            m_effectiveSession.reset();
        m_homePayload = state->homePayload;
        // An accepted code belongs to the user and base it was accepted for; signing in again as
        // the same user keeps it.
        if (!m_discount.code.isEmpty()
            && m_discountOwner != InputKey::of(m_inputs.apiBase, m_effectiveSession).owner()) {
            m_discount = AppliedDiscount();
            m_discountOwner.clear();
        }

        // The session goes along as an optional: the offer is asked for without a login too.
        QCoro::Task<SubscribersResponse> request = m_inputs.api->fetchSubscribers(m_inputs.apiBase, m_effectiveSession);
        const std::optional<SubscribersResponse> offer = co_await guard(std::move(request));
        if (!offer)
            co_return;
        // The selection is remembered by plan id, since the new list may be ordered differently.
        // If plan 30 was at index 2 and now comes first, the selection becomes 0; if it is no
        // longer offered, it falls back to 0 as well.
        std::optional<qint64> selectedId;
        if (!m_plans.isEmpty())
            selectedId = m_plans[std::min<qsizetype>(m_selectedIndex, m_plans.size() - 1)].planId;
        m_plans = offer->plans;
        m_payUrl = offer->payUrl.trimmed();
        m_topMessage = offer->topMessage.value_or(QString()).trimmed();
        // A missing or negative count becomes 0, which also turns the banner to its warning tone.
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
        // A failed request leaves the plans of the earlier load in place, next to the error text.
        m_loading = false;
        m_errorText = desktopFriendlyError(error, QStringLiteral("خطا در دریافت پلن\u200Cهای اشتراک"));
    }
    Q_EMIT changed();
}

void PurchaseDesktopScreenState::onPlanHover(int index, bool entering)
{
    if (entering) {
        if (m_hoveredIndex == index)
            return;
        m_hoveredIndex = index;
    } else {
        // When the pointer moves from card 1 to card 2 and the entering of 2 is reported first,
        // the late leaving of 1 must not clear the hover of 2.
        if (m_hoveredIndex != index)
            return;
        m_hoveredIndex.reset();
    }
    Q_EMIT changed();
}

void PurchaseDesktopScreenState::onPlanTap(int index)
{
    // While one payment is starting, clicks on the other cards are ignored too, and the selection
    // does not move.
    if (m_payingPlanId || index < 0 || index >= m_plans.size())
        return;
    if (m_selectedIndex != index) {
        m_selectedIndex = index;
        Q_EMIT changed();
    }
    // The plan is passed by value, so a reload that replaces m_plans during the payment does not
    // affect it.
    Detached::run(this, startPaymentForPlan(m_plans[index]));
}

void PurchaseDesktopScreenState::followStoredSession()
{
    // A valid session from the host takes precedence, so the store is not consulted.
    if (m_inputs.session && m_inputs.session->isValid())
        return;
    std::optional<Session> stored;
    try {
        // Read without an await, so callers can test loggedIn() directly after this returns.
        stored = m_store.loadNow().session;
    } catch (...) {
        // An unreadable store is no proof of a logout: the session held so far stays.
        return;
    }
    // An invalid stored session counts as none; otherwise it would differ from an empty
    // m_effectiveSession and cause a reload.
    if (stored && !stored->isValid())
        stored.reset();
    if (InputKey::of(m_inputs.apiBase, stored) == InputKey::of(m_inputs.apiBase, m_effectiveSession))
        return;
    // Set here and not left to the reload, because the caller goes on with this session before the
    // reload has finished.
    m_effectiveSession = stored;
    if (!m_discount.code.isEmpty() && m_discountOwner != InputKey::of(m_inputs.apiBase, m_effectiveSession).owner()) {
        m_discount = AppliedDiscount();
        m_discountOwner.clear();
    }
    Q_EMIT changed();
    // The banner and the prices follow the account too.
    Detached::run(this, bootstrap());
}

QCoro::Task<> PurchaseDesktopScreenState::startPaymentForPlan(SubscriptionPlan plan)
{
    // Repeats the check of onPlanTap() because this method can also be called directly.
    if (m_payingPlanId)
        co_return;
    followStoredSession();
    if (!loggedIn()) {
        co_await requireLoginAndRedirect(QStringLiteral("برای خرید اشتراک باید وارد حساب کاربری شوید."));
        co_return;
    }
    m_payingPlanId = plan.planId;
    Q_EMIT changed();
    const Guarded self(this);
    // Whatever happens on the way, the card's spinner goes away afterwards.
    std::exception_ptr failure;
    try {
        co_await runPayment(std::move(plan));
    } catch (...) {
        // Kept until the spinner is reset, then thrown on, so the caller still learns of the
        // failure.
        failure = std::current_exception();
    }
    if (self) {
        m_payingPlanId.reset();
        Q_EMIT changed();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> PurchaseDesktopScreenState::runPayment(SubscriptionPlan plan)
{
    // Built from the members before the first await, so a reload meanwhile cannot mix two offers
    // in one address.
    const QString address = buildPaymentUrl(m_payUrl, m_homePayload, plan, m_effectiveSession, m_discount.code);
    if (address.isEmpty()) {
        Q_EMIT noticeRequested(QStringLiteral("آدرس پرداخت در دسترس نیست."));
        co_return;
    }
    const Guarded self(this);
    const bool opened = co_await DesktopShell::openExternalUrl(address);
    if (!self || opened)
        co_return;
    // The address is put on the clipboard so the user can paste it into a browser by hand.
    QGuiApplication::clipboard()->setText(address);
    Q_EMIT noticeRequested(QStringLiteral("باز کردن لینک ممکن نشد. لینک پرداخت کپی شد."));
}

QCoro::Task<> PurchaseDesktopScreenState::requireLoginAndRedirect(QString message)
{
    Q_EMIT noticeRequested(message);
    const Guarded guard(this);
    // False when the object went away during the delay; then no login is asked for.
    if (!co_await guard.after(Scheduler::current().sleep(kLoginRedirectDelay)))
        co_return;
    Q_EMIT loginRequired();
}

QCoro::Task<> PurchaseDesktopScreenState::applyDiscountCode()
{
    if (m_applyingCode)
        co_return;
    // Covers an empty offer too: index 0 with 0 plans is already out of range.
    if (m_selectedIndex < 0 || m_selectedIndex >= m_plans.size()) {
        Q_EMIT noticeRequested(QStringLiteral("ابتدا یک پلن انتخاب کنید."));
        co_return;
    }
    // Copied before the session is followed, since that can start a reload which replaces m_plans
    // while the answer is awaited.
    const SubscriptionPlan plan = m_plans[m_selectedIndex];
    followStoredSession();
    if (!loggedIn()) {
        co_await requireLoginAndRedirect(QStringLiteral("برای استفاده از کد تخفیف باید وارد حساب کاربری شوید."));
        co_return;
    }
    const QString code = m_code.trimmed();
    if (code.isEmpty()) {
        Q_EMIT noticeRequested(QStringLiteral("لطفا کد تخفیف را وارد کنید."));
        co_return;
    }
    // Set after the early exits above, so none of them has to reset it.
    m_applyingCode = true;
    Q_EMIT changed();
    const Guarded guard(this);
    // The user, token and base the code is asked for: a code answered for another one is dropped.
    const InputKey askedFor = InputKey::of(m_inputs.apiBase, m_effectiveSession);
    try {
        QCoro::Task<DiscountApplyResult> request =
            m_inputs.api->applyDiscount(m_inputs.apiBase, code, plan.planId, *m_effectiveSession);
        const std::optional<DiscountApplyResult> result = co_await guard(std::move(request));
        if (!result)
            co_return;
        const QString said = result->message.value_or(QString()).trimmed();
        if (!(askedFor == InputKey::of(m_inputs.apiBase, m_effectiveSession))) {
            // The user, the token or the base changed meanwhile: the answer is not theirs.
        } else if (!result->ok) {
            Q_EMIT noticeRequested(said.isEmpty() ? QStringLiteral("کد تخفیف معتبر نیست.") : said);
        } else {
            m_discount.code = code;
            // Kept within 0 to 100, so an answer of 150 counts as 100.
            m_discount.percent = std::clamp(result->percent, 0, 100);
            // An answer that names no plans limits the code to the plan it was asked for.
            m_discount.planIds = result->planIds.isEmpty() ? QList<qint64>{plan.planId} : result->planIds;
            m_discountOwner = askedFor.owner();
            Q_EMIT noticeRequested(said.isEmpty() ? QStringLiteral("کد تخفیف اعمال شد.") : said);
        }
    } catch (const std::exception &error) {
        if (!guard)
            co_return;
        Q_EMIT noticeRequested(desktopFriendlyError(error, QStringLiteral("خطا در اعمال کد تخفیف")));
    }
    // Reached after an accepted, refused, dropped or failed answer alike, so the apply button
    // becomes usable again.
    if (!guard)
        co_return;
    m_applyingCode = false;
    Q_EMIT changed();
}

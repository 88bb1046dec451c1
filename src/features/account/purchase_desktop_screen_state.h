#pragma once

#include "core/models/plans_models.h"
#include "core/models/session.h"
#include "core/storage/persisted_state_store.h"
#include "features/account/rules/purchase_rules.h"

#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

#include <QCoroTask>

class DesktopApiService;

// One plan as its card shows it: the label, the price chip's text, the struck-through old price
// (empty unless the price to pay is lower), hovered, and whether its payment is starting.
struct PurchaseCardData
{
    QString label;
    QString priceText;
    QString oldPriceText;
    bool highlighted = false;
    bool paying = false;

    friend bool operator==(const PurchaseCardData &, const PurchaseCardData &) = default;
};

// What the purchase section acts with: the host's API base (untrimmed), its service (not owned)
// and its session (used when valid, else the stored one).
struct PurchaseInputs
{
    QString apiBase;
    DesktopApiService *api = nullptr;
    std::optional<Session> session;
};

// The purchase section's state, apart from its widgets: the offer as last loaded, the plan chosen
// last, the typed and the accepted discount code, the card under the pointer and the payment on
// its way. The section draws from it and rebuilds on changed(); its messages go out through
// noticeRequested() and a sign-in it needs through loginRequired(). Every change after an await
// is made only while the state lives.
class PurchaseDesktopScreenState : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kLoginRedirectDelay{260};

    explicit PurchaseDesktopScreenState(PurchaseInputs inputs, QObject *parent = nullptr);
    ~PurchaseDesktopScreenState() override;

    // The host's inputs again: the offer loads anew (not awaited) only when the trimmed API base,
    // the session's user id or trimmed token, or its validity changed.
    void setInputs(PurchaseInputs inputs);

    // Loads the stored session and the offer.
    QCoro::Task<> bootstrap();
    // The apply button: asks the service about the typed code for the selected plan.
    QCoro::Task<> applyDiscountCode();
    // A click on a card: it becomes the selected plan and its payment starts (not awaited).
    void onPlanTap(int index);
    void onPlanHover(int index, bool entering);
    QCoro::Task<> startPaymentForPlan(SubscriptionPlan plan);

    // The code field's text as typed (read, trimmed, when the code is applied).
    void setCode(const QString &text) { m_code = text; }
    const QString &code() const { return m_code; }

    bool loading() const { return m_loading; }
    bool applyingCode() const { return m_applyingCode; }
    // The load's failure as shown (empty without one).
    QString errorText() const { return m_errorText.value_or(QString()); }
    bool failed() const { return !errorText().trimmed().isEmpty(); }
    const QList<SubscriptionPlan> &plans() const { return m_plans; }
    int selectedIndex() const { return m_selectedIndex; }
    std::optional<int> hoveredIndex() const { return m_hoveredIndex; }
    std::optional<qint64> payingPlanId() const { return m_payingPlanId; }
    const PurchaseRules::AppliedDiscount &appliedDiscount() const { return m_discount; }
    // The line under the code field that names the code in force, the one a plan click pays with
    // whatever the field holds now (a refused code leaves the earlier one in force); empty
    // without one.
    QString discountInForceText() const;
    // Whether a valid session is held (the host's, else the stored one).
    bool loggedIn() const;
    // The banner's text and its tone (warning without days left, else success).
    QString statusMessage() const;
    bool statusWarning() const { return m_daysLeft < 1; }
    PurchaseRules::PriceInfo priceOf(const SubscriptionPlan &plan) const;
    // The cards of the offer in the plans' order.
    QList<PurchaseCardData> cards() const;
    // How often the offer began to load.
    int bootstrapCount() const { return m_bootstraps; }

Q_SIGNALS:
    void changed();
    // A transient message at the bottom of the window.
    void noticeRequested(const QString &text);
    // The user must sign in first (260 ms after the message that says so).
    void loginRequired();

private:
    // Before a payment or a code is asked for, a section that acts for the stored session reads it
    // again: a session ended or begun elsewhere since the offer loaded is the one it acts for.
    void followStoredSession();
    QCoro::Task<> requireLoginAndRedirect(QString message);
    QCoro::Task<> runPayment(SubscriptionPlan plan);

    PurchaseInputs m_inputs;
    PersistedStateStore m_store;

    QString m_code;
    std::optional<Session> m_effectiveSession;
    std::optional<QString> m_homePayload;
    bool m_loading = false;
    bool m_applyingCode = false;
    std::optional<QString> m_errorText;
    QList<SubscriptionPlan> m_plans;
    QString m_payUrl;
    QString m_topMessage;
    qint64 m_daysLeft = 0;
    int m_selectedIndex = 0;
    PurchaseRules::AppliedDiscount m_discount;
    // Whom the code was accepted for (base, user): it is dropped when that changes.
    QString m_discountOwner;
    std::optional<int> m_hoveredIndex;
    std::optional<qint64> m_payingPlanId;
    int m_bootstraps = 0;
};

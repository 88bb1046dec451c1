#pragma once

#include "core/models/session.h"
#include "core/async/guarded.h"
#include "ui/spinner.h"
#include "core/storage/persisted_state_store.h"
#include "core/models/plans_models.h"
#include "features/account/rules/purchase_rules.h"
#include "ui/navigation/screen_context.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include <QCoroTask>

class DesktopApiService;
class Spinner;
class StateView;
class PurchaseOfferColumn;
class PurchasePlanCard;
class QAbstractButton;
class QGraphicsProxyWidget;
class QGraphicsView;
class QLineEdit;
class QStackedWidget;

// The subscription purchase: the service's offer as one ticket-shaped card per plan with its
// prices (after the plan's own discount and an accepted discount code), a discount code field and
// the payment, which a click on a card starts by opening the payment address in the system browser
// (or putting it on the clipboard). The offer column is laid out 760 high at its width and drawn
// scaled down to the height it has; it never scrolls.
class PurchaseDesktopScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDesignHeight = 760;
    static constexpr std::chrono::milliseconds kLoginRedirectDelay{260};

    explicit PurchaseDesktopScreen(ScreenContext context, QWidget *parent = nullptr);
    ~PurchaseDesktopScreen() override;

    // The host's context again: the offer loads anew only when the trimmed API base, the
    // session's user id or trimmed token, or its validity changed.
    void setContext(ScreenContext context);
    // What a sign-in request does for a host with its own (none: the navigator's sign-in page).
    void setSignInOverride(std::function<void()> onRequireLogin);

    QCoro::Task<> bootstrap();
    QCoro::Task<> applyDiscountCode();
    // A click on a card: it becomes the selected plan and its payment starts (not awaited).
    void onPlanTap(int index);
    void onPlanHover(int index, bool entering);
    QCoro::Task<> startPaymentForPlan(SubscriptionPlan plan);

    QString statusMessage() const;

    // For tests: the plans of the offer, the hovered card, the plan whose payment runs, the
    // discount in force, how often the offer loaded, and the views they drive (the column sits in
    // a graphics scene, out of reach of findChild); whether the offer loads and its failure as
    // held, the plan chosen last, whether a session is held, and the price a plan is offered at.
    bool loading() const { return m_loading; }
    QString errorText() const { return m_errorText.value_or(QString()); }
    int selectedIndex() const { return m_selectedIndex; }
    bool loggedIn() const;
    PurchaseRules::PriceInfo priceOf(const SubscriptionPlan &plan) const;
    const QList<SubscriptionPlan> &plans() const { return m_plans; }
    std::optional<int> hoveredIndex() const { return m_hoveredIndex; }
    std::optional<qint64> payingPlanId() const { return m_payingPlanId; }
    const PurchaseRules::AppliedDiscount &appliedDiscount() const { return m_discount; }
    int bootstrapCount() const { return m_bootstraps; }
    QLineEdit *codeField() const;
    QAbstractButton *applyButton() const;
    PurchasePlanCard *planCard(int index) const;
    QGraphicsView *offerView() const { return m_view; }
    double columnScale() const { return m_scale; }
    QWidget *offerColumn() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void placeColumn();
    void showSnack(const QString &text);
    QCoro::Task<> requireLoginAndRedirect(QString message);
    static QCoro::Task<> runPayment(Guarded<PurchaseDesktopScreen> self, SubscriptionPlan plan);

    ScreenContext m_context;
    std::function<void()> m_signInOverride;
    PersistedStateStore m_store;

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
    // Whom the code was accepted for (base, user, token): it is dropped when that changes.
    QString m_discountOwner;
    std::optional<int> m_hoveredIndex;
    std::optional<qint64> m_payingPlanId;
    int m_bootstraps = 0;
    double m_scale = 1.0;

    QStackedWidget *m_states;
    Spinner *m_spinner;
    QWidget *m_stateHolder;
    StateView *m_stateView = nullptr;
    QGraphicsView *m_view;
    QGraphicsProxyWidget *m_proxy = nullptr;
    PurchaseOfferColumn *m_column = nullptr;
};

#pragma once

#include "ui/navigation/screen_context.h"

#include <QWidget>
#include <functional>

class PurchaseDesktopScreenState;
class Spinner;
class StateView;
class PurchaseOfferColumn;
class QGraphicsProxyWidget;
class QGraphicsView;
class QStackedWidget;

// The subscription purchase: the service's offer as one ticket-shaped card per plan with its
// prices (after the plan's own discount and an accepted discount code), a discount code field and
// the payment, which a click on a card starts by opening the payment address in the system browser
// (or putting it on the clipboard). The offer column is laid out at the height its content takes
// at its width and drawn scaled down to the height it has, never below kSmallestScale (its policy
// lines of 13.5 px stay at 12 px or more); what a lower section cannot show then scrolls.
class PurchaseDesktopScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kSmallestScale = 0.9;

    explicit PurchaseDesktopScreen(ScreenContext context, QWidget *parent = nullptr);
    ~PurchaseDesktopScreen() override;

    // The host's context again: the offer loads anew only when the trimmed API base, the
    // session's user id or trimmed token, or its validity changed.
    void setContext(ScreenContext context);
    // What a sign-in request does for a host with its own (none: the navigator's sign-in page).
    void setSignInOverride(std::function<void()> onRequireLogin);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void placeColumn();
    void showSnack(const QString &text);
    void requireLogin();

    ScreenContext m_context;
    std::function<void()> m_signInOverride;
    PurchaseDesktopScreenState *m_state;

    QStackedWidget *m_states;
    Spinner *m_spinner;
    QWidget *m_stateHolder;
    StateView *m_stateView = nullptr;
    QGraphicsView *m_view;
    QGraphicsProxyWidget *m_proxy = nullptr;
    PurchaseOfferColumn *m_column = nullptr;
};

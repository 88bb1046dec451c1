#pragma once

#include "core/models/session.h"
#include "ui/navigation/screen_context.h"
#include "core/models/support_models.h"
#include "ui/panel/panel_content.h"
#include "features/account/views/panel_tone.h"

#include <QList>
#include <QString>
#include <QWidget>

class PaymentHistoryDesktopScreenState;
class QScrollArea;
class SidewaysScrollArea;
class QStackedWidget;
class QVBoxLayout;
class WidthFittedScrollArea;

// What the user panel hands the payments screen.
struct PaymentHistoryParams
{
    // The panel's context: the API base, the shell's service (not owned), the session and the
    // navigator its sign-in requests and title pages go to.
    ScreenContext context;
};

// The badge colours of a payment's status key (trimmed, lower case): accepted green, rejected red,
// anything else amber.
PanelTone paymentStatusStyle(const QString &statusKey);

// The payments section of the user panel: the user's payments as a five-column table, 20 rows a
// page, extended while the user scrolls. The table is at least 980 px wide and scrolls sideways in
// a narrower place.
class PaymentHistoryDesktopScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinTableWidth = 980;
    static constexpr int kHeaderHeight = 76;
    static constexpr int kRowHeight = 78;

    explicit PaymentHistoryDesktopScreen(PaymentHistoryParams params, QWidget *parent = nullptr);

    // Another trimmed base, user id or token starts over.
    void setParams(PaymentHistoryParams params);
    PaymentHistoryDesktopScreenState &state() { return *m_state; }

Q_SIGNALS:
    void rendered();

private:
    void handleScroll();
    void render();
    void ensureTable();

    ScreenContext m_context;
    PaymentHistoryDesktopScreenState *m_state;

    QStackedWidget *m_modes = nullptr;
    QWidget *m_placeholder = nullptr;
    QWidget *m_tablePage = nullptr;
    WidthFittedScrollArea *m_list = nullptr;
    SidewaysScrollArea *m_sideways = nullptr;
    PanelLoadingMoreOverlay *m_more = nullptr;
};

#pragma once

#include "core/async/paged_loader.h"
#include "core/async/screen_presence.h"
#include "core/models/support_models.h"
#include "core/models/session.h"

#include <QObject>
#include <QString>
#include <optional>

class DesktopApiService;

// What the payments section works from: the API base (untrimmed, passed to the request as it is),
// the shell's service (not owned) and the session.
struct PaymentHistoryStateParams
{
    QString apiBase;
    DesktopApiService *api = nullptr;
    std::optional<Session> session;
};

// The payments section's state, apart from its widgets: the user's payments loaded so far, 20 a
// page, the page last loaded, whether a first or a further page is on its way, whether more remain
// and the failure of the last load. The screen draws from it on changed() and hands it how far its
// list still has to scroll.
class PaymentHistoryDesktopScreenState : public QObject
{
    Q_OBJECT
public:
    // The next page is asked for once the list is less than this far from its end.
    static constexpr int kScrollThreshold = 600;

    explicit PaymentHistoryDesktopScreenState(PaymentHistoryStateParams params, QObject *parent = nullptr);
    ~PaymentHistoryDesktopScreenState() override;

    // The screen's presence, handed to the paged loader.
    void setPresence(ScreenPresence *presence);
    // Another trimmed base, user id or token starts over.
    void setParams(PaymentHistoryStateParams params);
    const PaymentHistoryStateParams &params() const { return m_params; }
    // A valid session and a service to ask.
    bool hasSession() const;

    // With a session the first page (the list forgotten), else an empty list that asks for nothing.
    void bootstrap();
    // The first page again (the retry of a failed or empty list).
    void retry();
    // The list scrolled: the next page when it ends less than kScrollThreshold px (remaining) from
    // its end, more remain and nothing loads.
    void handleScroll(int remaining);

    const Paging::PagingState<PaymentHistoryRecord> &paging() const { return m_loader.state(); }
    const QList<PaymentHistoryRecord> &rows() const { return m_loader.state().items; }
    bool hasMore() const { return m_loader.state().hasMore; }
    // A first or a further page is on its way.
    bool isLoading() const { return m_loader.state().loading || m_loader.state().loadingMore; }

Q_SIGNALS:
    void changed();

private:
    PaymentHistoryStateParams m_params;
    Paging::PagedLoader<PaymentHistoryRecord> m_loader;
};

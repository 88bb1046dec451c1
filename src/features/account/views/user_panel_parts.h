#pragma once

#include "core/models/session.h"
#include "core/models/support_models.h"
#include "core/models/title_ref.h"
#include "features/account/rules/user_panel_rules.h"
#include "features/account/views/edit_profile_desktop_screen.h"
#include "features/account/views/payment_history_desktop_screen.h"
#include "features/account/views/requests_desktop_screen.h"
#include "features/account/views/ticket_support_desktop_screen.h"
#include "features/account/views/user_lists_desktop_screen.h"
#include "ui/navigation/screen_context.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class DesktopApiService;

// The pieces of the user panel: what each hosted part is given, and the overview's cards and tiles.
namespace UserPanelParts {

// The panel's own parameters and state, as its hosted parts get them.
struct PartInputs
{
    ScreenContext context;
    std::optional<qint64> externalTicketId;
    int ticketRequestSerial = 0;
    TicketDrafts *ticketDrafts = nullptr;
};

TicketSupportParams ticketParams(const PartInputs &in);
PaymentHistoryParams paymentParams(const PartInputs &in);
EditProfileParams profileParams(const PartInputs &in);

// The user's own lists and the content requests, hosted as two of the panel's parts.
QWidget *makeListsPart(const PartInputs &in);
void updateListsPart(QWidget *part, const PartInputs &in);
QWidget *makeRequestsPart(const PartInputs &in);
void updateRequestsPart(QWidget *part, const PartInputs &in);

// One notice of the overview in the amber warning tone.
QWidget *noticeLine(const QString &text);
// The first tickets of the list with "مشاهده همه".
QWidget *recentTicketsCard(const QList<SupportTicketSummary> &tickets, std::function<void()> onViewAll,
                           std::function<void(const SupportTicketSummary &)> onOpenTicket);
// A tile that opens one of the service's social pages.
QWidget *socialTile(const UserPanelRules::SocialLink &link, std::function<void()> onTap);
// One card of the overview's action grid.
QWidget *actionCard(const QString &label, const QString &iconAsset, bool highlighted, std::function<void()> onTap);

} // namespace UserPanelParts

// The account service's readers: sign-in, actions, profile, user panel, play settings, plans and
// discounts, easy login, watchlist, history and the user's own lists. None of them throws.
#include "core/services/desktop_api_service.h"
#include "fuzz_support.h"

#include <QSet>

// Gives the same text to each reader in turn, so one body is taken as a sign-in answer, a profile,
// a discount, a history page and more. No call depends on an earlier one. Where a result is
// dropped, the call is made only to see that the reader returns; the other results are held to
// their ranges and required fields. There is no try block, so an exception ends the run instead of
// passing as a refusal.
TARVIO_FUZZ_INIT

namespace {

using S = DesktopApiService;

// Success is told in two ways, and they must agree: ok set without a session fails, and so does a
// session with ok false. Validity is checked only behind the if, because a refused sign-in has no
// session to look into.
void expectSession(const std::optional<Session> &session, bool ok, const char *what)
{
    Fuzz::expect(session.has_value() == ok, what);
    if (session)
        Fuzz::expect(session->isValid(), "a session that is not valid");
}

// An empty list passes. An entry with a postId of 0 or an empty title fails, so a reader has to
// drop such an entry instead of returning it.
void expectTitles(const QList<QueryMediaItem> &items)
{
    for (const QueryMediaItem &item : items)
        Fuzz::expect(item.postId >= 1 && !item.title.isEmpty(), "a title entry without an id or a title", item.title);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString body = Fuzz::text(data, size);

    const AuthLoginResult login = S::parseLogin(body);
    expectSession(login.session, login.ok, "a sign-in's session and outcome differ");
    S::parseSimple(body);

    S::parseProfileDetails(body);
    if (const auto panel = S::parseUserPanel(body)) {
        Fuzz::expectPercent(panel->progressPercent, "the subscription gauge out of 0-100");
        Fuzz::expect(panel->daysLeft >= 0 && panel->daysLeft <= 99'999, "days left out of range",
                     QString::number(panel->daysLeft));
        for (const PanelMenuItem &item : panel->menuItems)
            Fuzz::expect(!item.label.isEmpty() && item.enabled, "a menu entry without a label", item.key);
        // Either half is enough: a notice with a value and no label passes, and only one with
        // neither fails.
        for (const PanelNotificationItem &n : panel->notifications)
            Fuzz::expect(n.label || n.value, "an empty notice");
    }

    S::parsePlayset(body);
    S::parsePlaysetSaveOk(body);

    const SubscribersResponse offer = S::parseSubscribers(body);
    for (const SubscriptionPlan &plan : offer.plans)
        Fuzz::expect(plan.planId >= 1, "a plan without an id", plan.name);
    // An empty address equals its trimmed copy, so an answer without one passes.
    Fuzz::expect(offer.payUrl == offer.payUrl.trimmed(), "the payment address is not trimmed", offer.payUrl);
    const DiscountApplyResult discount = S::parseDiscount(body);
    Fuzz::expectPercent(discount.percent, "a discount out of 0-100");
    // The set drops repeats, so ids 4, 4, 7 give a set of 2 against a list of 3 and fail.
    Fuzz::expect(QSet<qint64>(discount.planIds.begin(), discount.planIds.end()).size() == discount.planIds.size(),
                 "a plan named twice by a discount");
    for (qint64 id : discount.planIds)
        Fuzz::expect(id >= 1, "a discount for a plan without an id");

    if (const auto qr = S::parseEasyLoginQr(body))
        Fuzz::expect(!qr->url.isEmpty() && qr->expiresInSeconds > 0, "an easy-login offer without a code or a life");
    const EasyLoginCheckResult check = S::parseEasyLoginCheck(body);
    expectSession(check.session, check.ok, "an easy login's session and outcome differ");

    expectTitles(S::parseQueryItems(body));
    if (const auto taxonomy = S::parseTaxonomy(body)) {
        // A section may be absent, and a present one may lack its title or its options, but not
        // both.
        for (const auto &section :
             {taxonomy->category, taxonomy->genre, taxonomy->seriesGenre, taxonomy->country, taxonomy->language})
            if (section)
                Fuzz::expect(!section->title.isEmpty() || !section->options.isEmpty(), "an empty filter vocabulary");
    }
    S::parseWatchlistState(body);
    S::parseWatchlistRemoval(body);
    for (const HistoryMediaItem &item : S::parseHistoryItems(body)) {
        Fuzz::expect(item.postId >= 1 && !item.title.isEmpty() && !item.imageUrl.isEmpty(),
                     "a history entry without an id, a title or an image");
        Fuzz::expectPercent(item.progressPercent, "a history entry's progress out of 0-100");
    }
    // The page is an argument and not part of the text, so the same body is read as a first page
    // and as a later one, under the same rules.
    for (const int page : {1, 3}) {
        for (const UserManagedList &list : S::parseUserManagedLists(body, page).items)
            Fuzz::expect(list.listId >= 1 && !list.title.isEmpty() && list.itemCount >= 0 && list.itemCount <= 999'999,
                         "a list without an id or a title, or with a count out of range", list.title);
    }
    expectTitles(S::parseUserManagedListItems(body));
    return 0;
}

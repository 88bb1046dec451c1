// The catalogue and support readers of the account service: artists, charts, questions, public
// lists, tickets and their messages, content requests and payments. None of them throws.
#include "core/services/desktop_api_service.h"
#include "fuzz_support.h"

TARVIO_FUZZ_INIT

namespace {

using S = DesktopApiService;

template<typename T>
void expectPage(const PagedResult<T> &result, const char *what)
{
    Fuzz::expect(result.page >= 1, what, QString::number(result.page));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString body = Fuzz::text(data, size);
    for (const int page : {1, 2}) {
        const auto artists = S::parseArtists(body, page);
        expectPage(artists, "an artists page below 1");
        for (const ArtistDirectoryItem &a : artists.items)
            Fuzz::expect(!a.name.isEmpty() && !a.englishName.isEmpty(), "an artist without a name");
        const auto chart = S::parseTopChart(body, page);
        expectPage(chart, "a chart page below 1");
        for (const TopChartItem &row : chart.items)
            Fuzz::expect(!row.title.isEmpty(), "a chart row without a title");

        const auto tickets = S::parseSupportTickets(body, 10, page);
        expectPage(tickets, "a tickets page below 1");
        // A status or department the client does not know is kept as given: the screen names it
        // "unknown".
        for (const SupportTicketSummary &t : tickets.items)
            Fuzz::expect(!t.title.isEmpty(), "a ticket without a title", t.title);
        expectPage(S::parseSupportTicketMessages(body, page), "a messages page below 1");
        const auto requests = S::parseContentRequests(body, page);
        expectPage(requests, "a requests page below 1");
        for (const ContentRequestRecord &r : requests.items)
            Fuzz::expect(!r.name.isEmpty(), "a content request without a name");
        expectPage(S::parsePaymentHistory(body, page), "a payments page below 1");
    }
    S::parseFaqItems(body);
    // The id is the entry's own, whatever its sign: the screen opens only lists above 0.
    for (const UserListArchiveItem &list : S::parseListsArchiveItems(body))
        Fuzz::expect(list.previews.size() <= 6, "a public list with too many previews");
    for (const ContentRequestSearchResult &r : S::parseContentRequestSearch(body))
        Fuzz::expect(!r.name.isEmpty() && !r.imdbId.isEmpty(), "a found title without a name or an id");
    if (const auto id = S::extractListIdFromPermalink(body))
        Fuzz::expect(*id >= 1, "a list id below 1 from a link", QString::number(*id));
    return 0;
}

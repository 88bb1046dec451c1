#pragma once

#include "core/json/lenient.h"
#include "core/services/desktop_api_service.h"

#include <boost/json/value.hpp>
#include <limits>
#include <optional>

// The first step the paged readers of DesktopApiService share.
namespace DesktopApiPaging {

// Sets out's page and reads the body as JSON; when it is not JSON, out carries the invalid-reply
// message and none is returned.
template<typename T>
std::optional<boost::json::value> decodePage(const QString &body, int page, PagedResult<T> &out)
{
    out.page = page;
    auto decoded = Lenient::decodeDynamic(body);
    if (!decoded)
        out.message = DesktopApiService::kInvalidReply;
    return decoded;
}

// The page a reply's pagination names under "page" when it is one that can be asked for and
// followed (1 to the largest int but one); otherwise the page that was asked for stands, so a page
// 0 never brings page 1 back and the next page is always a number.
inline int namedPage(const boost::json::object *pagination, int asked)
{
    const auto p = Lenient::readInt(Lenient::pickValue(pagination, {"page"}));
    return p && *p >= 1 && *p < std::numeric_limits<int>::max() ? int(*p) : asked;
}

} // namespace DesktopApiPaging

#pragma once

#include "core/json/account_readers.h"
#include "features/sections/services/desktop_api_service.h"

#include <boost/json/value.hpp>
#include <optional>

// The first step the paged readers of DesktopApiService share.
namespace DesktopApiPaging {

// Sets out's page and reads the body as JSON; when it is not JSON, out carries the invalid-reply
// message and none is returned.
template<typename T>
std::optional<boost::json::value> decodePage(const QString &body, int page, PagedResult<T> &out)
{
    out.page = page;
    auto decoded = AccountReaders::decodeDynamic(body);
    if (!decoded)
        out.message = DesktopApiService::kInvalidReply;
    return decoded;
}

}

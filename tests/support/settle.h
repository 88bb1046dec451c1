#pragma once

#include "core/network/http_client.h"
#include "run_task.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <chrono>

// Lets the event loop run until the work already started has gone as far as it goes: every posted
// event is delivered and no request of this thread's client is still on its way (twice in a row,
// so that a request sent by the answer of another is waited for too). A test that checks that
// something did NOT happen calls this first: whatever was going to happen has happened by then.
// Timers of the code under test are not waited for: those are the manual clock's to move.
namespace TestTasks {

inline int requestsInFlight()
{
    int running = 0;
    const auto replies = HttpClient::sharedManager().findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        if (!reply->isFinished())
            ++running;
    }
    return running;
}

// stillHeld: requests the test keeps back on purpose (a server route that has not answered yet);
// one more than that in flight is waited for, so a request that should not have gone out fails the
// test even while another is held.
inline bool settle(int stillHeld = 0, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    int quietPolls = 0;
    return waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            quietPolls = requestsInFlight() > stillHeld ? 0 : quietPolls + 1;
            return quietPolls >= 2;
        },
        limit);
}

} // namespace TestTasks

#pragma once

#include "scripted_server.h"

#include <condition_variable>
#include <memory>
#include <mutex>

// Keeps a scripted server's answer back until the test lets it go: the route's handler waits in
// the server's thread, so the client's request is in flight as long as the test wants.
//
//   auto hold = std::make_shared<ReplyHold>();
//   server.handle("POST", "/login", hold->answer(Reply::json(200, body)));
//   ... close the screen while the request runs ...
//   hold->open();
class ReplyHold
{
public:
    ~ReplyHold() { open(); }

    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }
    // Requests that reached the handler so far.
    int arrived() const
    {
        std::lock_guard lock(m_mutex);
        return m_arrived;
    }

    // A handler that waits for open() and then answers reply. The handler keeps the hold alive.
    static ScriptedServer::Handler answer(std::shared_ptr<ReplyHold> hold, ScriptedServer::Reply reply)
    {
        return [hold, reply](const ScriptedServer::Request &) {
            std::unique_lock lock(hold->m_mutex);
            ++hold->m_arrived;
            hold->m_cv.wait(lock, [&] { return hold->m_open; });
            return reply;
        };
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
    int m_arrived = 0;
};

#pragma once

#include "core/network/http_client.h"
#include "fault_server.h"
#include "scripted_server.h"

#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <functional>

// Whether the peer now stalls the request the client has on its way, so that only a time limit
// can end it: the newest connection (or request) the peer holds was first seen held while one request was in
// flight, and that same request still is. A connection held for an earlier attempt never counts
// for the next one: on a busy machine the peer's thread may notice the earlier close long after
// the client went on, and moving the clock then would run out the limit of an attempt the peer has
// not even read yet. Give it to the clock-driven runs as their `waiting`.
class PeerStall
{
public:
    explicit PeerStall(const FaultServer &server) : m_newestWaiting([&server] { return server.newestWaiting(); }) { }
    explicit PeerStall(const ScriptedServer &server) : m_newestWaiting([&server] { return server.newestWaiting(); }) { }

    bool operator()()
    {
        const int newest = m_newestWaiting();
        if (newest < 0)
            return false;
        const QList<QNetworkReply *> running = unfinishedReplies();
        if (newest != m_connection || !m_captured) {
            m_connection = newest;
            m_captured = running.size() == 1;
            m_reply = m_captured ? running.first() : nullptr;
        }
        return m_reply && running.contains(m_reply.data());
    }

private:
    static QList<QNetworkReply *> unfinishedReplies()
    {
        QList<QNetworkReply *> out;
        for (QNetworkReply *reply : HttpClient::sharedManager().findChildren<QNetworkReply *>()) {
            if (!reply->isFinished())
                out.append(reply);
        }
        return out;
    }

    std::function<int()> m_newestWaiting;
    int m_connection = -1;
    bool m_captured = false;
    QPointer<QNetworkReply> m_reply;
};

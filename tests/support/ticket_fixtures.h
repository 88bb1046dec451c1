#pragma once

#include "core/models/session.h"
#include "scripted_server.h"

#include <QByteArray>
#include <QString>
#include <QTest>
#include <boost/json.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

Q_DECLARE_METATYPE(std::optional<Session>)

// What the support section's tests share: the signed-in user, the server's tickets and messages,
// and the default script of the ticket list and the threads.
namespace TicketFixtures {

inline const Session kUser{1001, QStringLiteral("tok-a"), std::nullopt};

inline QByteArray toBytes(const boost::json::value &v)
{
    return QByteArray::fromStdString(boost::json::serialize(v));
}

// A ticket as the list gives it (titled by its number unless a title is given).
inline boost::json::object ticket(qint64 id, int status = 1, const std::string &title = std::string())
{
    return {{"ID", id},
            {"title", title.empty() ? "تیکت شماره " + std::to_string(id) : title},
            {"status", status},
            {"depart", 1 + id % 3},
            {"created_at", "1403/09/0" + std::to_string(1 + id % 9)}};
}

inline boost::json::array tickets(qint64 from, qint64 to, int status = 1)
{
    boost::json::array out;
    for (qint64 id = from; id <= to; ++id)
        out.push_back(ticket(id, status));
    return out;
}

inline boost::json::array messages(qint64 from, qint64 to, qint64 sender)
{
    boost::json::array out;
    for (qint64 id = from; id <= to; ++id)
        out.push_back(boost::json::object{
            {"id", id}, {"message", "پیام " + std::to_string(id)}, {"user_id", sender}, {"created_at", "1403/09/10"}});
    return out;
}

// Ticket pages of 18, then 5; every thread holds two messages, one of them the user's.
inline void scriptDefault(ScriptedServer &server)
{
    using Reply = ScriptedServer::Reply;
    server.handle("GET", "/tickets", [](const ScriptedServer::Request &r) {
        const int page = r.queryValue(QStringLiteral("page")).toInt();
        return Reply::json(200, toBytes(boost::json::object{{"data", page == 1 ? tickets(1, 18) : tickets(19, 23)}}));
    });
    server.handle("GET", "/getTicket", [](const ScriptedServer::Request &r) {
        const qint64 id = r.queryValue(QStringLiteral("ticketID")).toLongLong();
        boost::json::array list = messages(id * 100 + 2, id * 100 + 2, 1);
        list.push_back(boost::json::object{{"id", id * 100 + 1}, {"message", "سوال"}, {"user_id", 1001}});
        return Reply::json(200, toBytes(boost::json::object{{"data", list}}));
    });
}

// A ticket whose thread runs over several pages of 40 (messages 1 to count, oldest first, every
// third one the user's), answered page by page as the server holds it: a reply accepted by the
// server joins the thread's end. The server's handlers run on its own thread, hence the lock.
class LongThread
{
public:
    static constexpr int kPageSize = 40;

    explicit LongThread(int count)
    {
        for (int id = 1; id <= count; ++id)
            m_messages.push_back(message(id, "پیام " + std::to_string(id), id % 3 == 0 ? kUser.userId : 1));
    }
    int size() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_messages.size());
    }

    // One ticket (id 1) with this thread; replies to it are accepted without a message.
    static void script(ScriptedServer &server, const std::shared_ptr<LongThread> &thread)
    {
        using Reply = ScriptedServer::Reply;
        server.handle("GET", "/tickets", [](const ScriptedServer::Request &) {
            return Reply::json(200, toBytes(boost::json::object{{"data", tickets(1, 1)}}));
        });
        server.handle("GET", "/getTicket", [thread](const ScriptedServer::Request &r) {
            const int page = r.queryValue(QStringLiteral("page")).toInt();
            return Reply::json(200, toBytes(boost::json::object{{"data", thread->page(page)}}));
        });
        server.handle("POST", "/ResponseTicket", [thread](const ScriptedServer::Request &r) {
            const boost::json::value body = boost::json::parse(r.body.toStdString());
            thread->append(std::string(body.at("message").as_string()));
            return Reply::json(200, R"({"flag":true})");
        });
    }

private:
    static boost::json::object message(qint64 id, const std::string &text, qint64 sender)
    {
        return {{"id", id}, {"message", text}, {"user_id", sender}, {"created_at", "1403/09/10"}};
    }
    boost::json::array page(int page) const
    {
        std::lock_guard lock(m_mutex);
        boost::json::array out;
        for (std::size_t i = std::size_t(std::max(0, page - 1)) * kPageSize;
             i < m_messages.size() && out.size() < std::size_t(kPageSize); ++i)
            out.push_back(m_messages[i]);
        return out;
    }
    void append(const std::string &text)
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(message(qint64(m_messages.size()) + 1, text, kUser.userId));
    }

    mutable std::mutex m_mutex;
    boost::json::array m_messages;
};

// How many requests to the path carried the query value.
inline int countWithQuery(const ScriptedServer &server, const QString &path, const QString &key, const QString &value)
{
    int n = 0;
    for (const auto &r : server.requestsTo(path))
        n += r.queryValue(key) == value;
    return n;
}

// Column session: the sessions that sign nobody in (none, no user, a blank token).
inline void addSignedOutRows()
{
    QTest::addColumn<std::optional<Session>>("session");
    QTest::newRow("none") << std::optional<Session>();
    QTest::newRow("user 0") << std::optional<Session>(Session{0, QStringLiteral("t"), std::nullopt});
    QTest::newRow("blank token") << std::optional<Session>(Session{5, QStringLiteral(" "), std::nullopt});
}

// Columns body and message: a first ticket page that lists nothing, and the message it is shown
// with (none for a plain empty list).
inline void addEmptyPageRows()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("refusal") << QByteArray(R"({"code":"denied","message":"دسترسی ندارید"})")
                             << QStringLiteral("دسترسی ندارید");
    QTest::newRow("unreadable") << QByteArray("<html>") << QStringLiteral("پاسخ نامعتبر است");
    QTest::newRow("empty list") << QByteArray("[]") << QString();
}

} // namespace TicketFixtures

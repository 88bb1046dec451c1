#pragma once

#include "core/services/desktop_api_service.h"
#include "features/home/live_search_dialog_state.h"
#include "manual_scheduler.h"
#include "scripted_server.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <boost/json.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <QCoroTask>

// What the live search's tests share: a scripted server that answers the archive query (at once or
// once a gate is released), the manual clock, and the opener's query that counts its answers.
namespace LiveSearchFixtures {

// The opener's archive query, counting the answers that have come back (also dropped ones).
inline QCoro::Task<QList<QueryMediaItem>> fetchCounted(DesktopApiService *service, QString base, OrderedTextMap query,
                                                       int *finished)
{
    try {
        QList<QueryMediaItem> found = co_await service->fetchArchiveQuery(base, query);
        ++*finished;
        co_return found;
    } catch (...) {
        ++*finished;
        throw;
    }
}

// An answer of the query: count titles named prefix1, prefix2, …
inline QByteArray answer(int count, const QString &prefix)
{
    boost::json::array list;
    for (int i = 1; i <= count; ++i)
        list.push_back(
            boost::json::object{{"postID", i}, {"title", QString(prefix + QString::number(i)).toStdString()}});
    return QByteArray::fromStdString(boost::json::serialize(list));
}

// Holds the answers to one search text until released.
struct Gate
{
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, std::chrono::seconds(10), [this] { return open; });
    }
};

// The clock, the server and the service a search runs on, and how many answers came back.
struct SearchServer
{
    ManualScheduler clock;
    ScriptedServer server;
    DesktopApiService service;
    int finished = 0;

    // The query the dialog is given: the service's archive query, counted in finished.
    LiveSearchQuery countedQuery()
    {
        return [this](QString apiBase, OrderedTextMap map) {
            return fetchCounted(&service, std::move(apiBase), std::move(map), &finished);
        };
    }
    // Every search is answered with the body.
    void answerWith(const QByteArray &body)
    {
        server.script(QStringLiteral("GET"), QStringLiteral("/query"), {ScriptedServer::Reply::json(200, body)});
    }
    // Every search is answered with the body once the gate it gives back is released.
    std::shared_ptr<Gate> holdAnswer(const QByteArray &body)
    {
        auto gate = std::make_shared<Gate>();
        server.handle(QStringLiteral("GET"), QStringLiteral("/query"), [gate, body](const ScriptedServer::Request &) {
            gate->wait();
            return ScriptedServer::Reply::json(200, body);
        });
        return gate;
    }
};

} // namespace LiveSearchFixtures

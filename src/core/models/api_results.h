#pragma once

#include <QList>
#include <QString>
#include <optional>

// The outcome of an action of the account service.
struct SimpleActionResult
{
    // Whether the server accepted the action.
    bool ok = false;
    // The server's message.
    std::optional<QString> message;
    // For signed-in actions the session's user id; for the recovery steps the id the reply gave.
    std::optional<qint64> userId;

    friend bool operator==(const SimpleActionResult &, const SimpleActionResult &) = default;
};

// One page of a list.
template<typename T>
struct PagedResult
{
    // In the order of the reply.
    QList<T> items;
    // The page the reply says it is, else the page that was asked for.
    int page = 1;
    // Whether a following page may be requested.
    bool hasMore = false;
    // The server's message or a fixed error text; none on most good pages.
    std::optional<QString> message;
    // The server refused the request or its reply could not be read; message then says why. An
    // accepted page may carry a message too ("done"), which is no failure.
    bool refused = false;
};

#pragma once

#include <memory>
#include <utility>

#include <QCoroTask>

// Awaits a task of an object that may outlive whoever started it: the coroutine holds the object
// until the task has finished, so its answer may still arrive after a page has closed (the caller
// drops it there).
//
//   auto detail = co_await keepingAlive(m_service, m_service->fetchSingle(base, id));
template<typename T, typename Object>
QCoro::Task<T> keepingAlive(std::shared_ptr<Object> object, QCoro::Task<T> task)
{
    co_return co_await std::move(task);
}

#pragma once

#include <QByteArray>
#include <QTest>
#include <chrono>

#include "run_task.h"

// The one way a test waits for something to happen: the condition is polled in the event loop
// (TestTasks::waitUntil) until it holds or the limit passes; then the test fails, as QVERIFY does
// (the test function returns), with a message that names what it waited for and for how long:
//   "gave up after 10 s waiting for: screen->state().loading() == false"
//
//   WAIT_FOR(condition)                           up to 10 s
//   WAIT_FOR_WITH_LIMIT(condition, limit)         limit: a std::chrono duration
//   WAIT_FOR2(condition, message)                 message (const char *) follows the failure, as QVERIFY2's
//   WAIT_FOR2_WITH_LIMIT(condition, message, limit)
//   WAIT_FOR_CALL(pred), WAIT_FOR_CALL_WITH_LIMIT(pred, limit), WAIT_FOR_CALL2(pred, message),
//   WAIT_FOR_CALL2_WITH_LIMIT(pred, message, limit)
//                                                 pred: a callable made once and asked at each poll
//                                                 (a lambda of several statements, or one that keeps state)
//   WAIT_FOR_COMPARE(actual, expected)            waits until actual == expected, then compares them as
//   WAIT_FOR_COMPARE_WITH_LIMIT(actual, expected, limit)   QCOMPARE does, which prints both on failure
//
// A support helper that answers whether something happened (and lets its caller decide) calls
// TestTasks::waitUntil itself.
namespace TestWaits {

inline constexpr std::chrono::milliseconds defaultLimit = std::chrono::seconds(10);

inline QByteArray limitText(std::chrono::milliseconds limit)
{
    const auto ms = limit.count();
    if (ms % 1000 == 0)
        return QByteArray::number(qint64(ms / 1000)) + " s";
    return QByteArray::number(qint64(ms)) + " ms";
}

inline QByteArray gaveUpText(std::chrono::milliseconds limit, const char *awaited)
{
    return "gave up after " + limitText(limit) + " waiting for: " + awaited;
}

// Records the failure of the running test; message, when given, follows what was awaited.
inline void gaveUp(std::chrono::milliseconds limit, const char *awaited, const char *message, const char *file,
                   int line)
{
    QByteArray text = gaveUpText(limit, awaited);
    if (message && *message)
        text += " (" + QByteArray(message) + ')';
    QTest::qFail(text.constData(), file, line);
}

} // namespace TestWaits

#define TESTWAITS_WAIT(pred, awaited, message, limit)                                                                  \
    do {                                                                                                               \
        const std::chrono::milliseconds testWaitsLimit_ = (limit);                                                     \
        if (!TestTasks::waitUntil(pred, testWaitsLimit_)) {                                                            \
            TestWaits::gaveUp(testWaitsLimit_, awaited, message, __FILE__, __LINE__);                                  \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

#define WAIT_FOR_WITH_LIMIT(condition, limit)                                                                          \
    TESTWAITS_WAIT([&] { return static_cast<bool>(condition); }, #condition, nullptr, limit)
#define WAIT_FOR(condition) WAIT_FOR_WITH_LIMIT(condition, TestWaits::defaultLimit)
#define WAIT_FOR2_WITH_LIMIT(condition, message, limit)                                                                \
    TESTWAITS_WAIT([&] { return static_cast<bool>(condition); }, #condition, static_cast<const char *>(message), limit)
#define WAIT_FOR2(condition, message) WAIT_FOR2_WITH_LIMIT(condition, message, TestWaits::defaultLimit)

#define WAIT_FOR_CALL_WITH_LIMIT(pred, limit) TESTWAITS_WAIT(pred, #pred, nullptr, limit)
#define WAIT_FOR_CALL(pred) WAIT_FOR_CALL_WITH_LIMIT(pred, TestWaits::defaultLimit)
#define WAIT_FOR_CALL2_WITH_LIMIT(pred, message, limit)                                                                \
    TESTWAITS_WAIT(pred, #pred, static_cast<const char *>(message), limit)
#define WAIT_FOR_CALL2(pred, message) WAIT_FOR_CALL2_WITH_LIMIT(pred, message, TestWaits::defaultLimit)

// Once the limit has passed the values are still compared as QCOMPARE compares them (floating-point
// values fuzzily), so only a pair that QCOMPARE would reject fails; its report carries both values.
#define WAIT_FOR_COMPARE_WITH_LIMIT(actual, expected, limit)                                                           \
    do {                                                                                                               \
        const std::chrono::milliseconds testWaitsLimit_ = (limit);                                                     \
        if (!TestTasks::waitUntil([&] { return static_cast<bool>((actual) == (expected)); }, testWaitsLimit_)) {       \
            const QByteArray testWaitsLabel_ =                                                                         \
                TestWaits::gaveUpText(testWaitsLimit_, #actual " == " #expected) + "; " #actual;                       \
            if (!QTest::qCompare(actual, expected, testWaitsLabel_.constData(), #expected, __FILE__, __LINE__))        \
                return;                                                                                                \
        } else {                                                                                                       \
            QCOMPARE(actual, expected);                                                                                \
        }                                                                                                              \
    } while (false)
#define WAIT_FOR_COMPARE(actual, expected) WAIT_FOR_COMPARE_WITH_LIMIT(actual, expected, TestWaits::defaultLimit)

#pragma once

#include "core/json/json_text.h"
#include "core/models/persisted_state.h"
#include "core/services/desktop_api_service.h"
#include "core/storage/persisted_state_store.h"
#include "core/services/title/single_service.h"
#include "sample_api.h"

#include <QFile>
#include <QString>
#include <QTest>
#include <boost/json.hpp>
#include <functional>
#include <memory>
#include <mutex>

// What the title service's and title page's tests share: the fixture files under
// tests/fixtures/single/ and tests/fixtures/title/, a stored session (of the sample service too) and
// the check of a failing call.
namespace TitleFixtures {

// A whole fixture file.
inline QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(TARVIO_FIXTURES_DIR "/single/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// A whole fixture file of the title page (tests/fixtures/title/).
inline QByteArray titleFixture(const QString &name)
{
    QFile f(QStringLiteral(TARVIO_FIXTURES_DIR "/title/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// One case of a fixture file that holds named cases.
inline boost::json::value fixtureCase(const QString &file, const QString &name)
{
    const auto all = JsonText::parse(QString::fromUtf8(fixture(file)));
    const auto *v = JsonText::find(all.get_object(), name.toStdString());
    if (!v)
        qFatal("missing case %s", qPrintable(name));
    return *v;
}

inline void storeSession(qint64 userId, const QString &token)
{
    PersistedState state;
    state.session = Session{userId, token, std::nullopt};
    PersistedStateStore().saveNow(state);
}

// A session of the user opened on the sample service and stored in the current home, as signing in
// leaves it.
inline void storeSampleSession(SampleApi::Server &server, qint64 userId, const char *token)
{
    {
        std::lock_guard lock(server.state().mutex);
        server.state().sessions[token] = userId;
    }
    storeSession(userId, QString::fromUtf8(token));
}

// A source of the title service's own API services that calls `handedBack` for each one an
// operation handed back on its way out, once it has been disposed.
class CountingOwnApi final : public SingleService::OwnApi
{
public:
    explicit CountingOwnApi(std::function<void()> handedBack) : m_handedBack(std::move(handedBack)) { }
    QCoro::Task<> handBack(std::shared_ptr<DesktopApiService> service) const override
    {
        co_await SingleService::OwnApi::handBack(std::move(service));
        m_handedBack();
    }

private:
    std::function<void()> m_handedBack;
};

inline std::shared_ptr<const SingleService::OwnApi> countHandBacks(std::function<void()> handedBack)
{
    return std::make_shared<CountingOwnApi>(std::move(handedBack));
}

// Hands a fresh title service to a call that must fail: the failure's code and text, and the one
// client of the call let go.
template<typename Call>
void checkFailure(Call &&call, const QString &code, const QString &message)
{
    SingleService service;
    int disposed = 0;
    service.ownApi = countHandBacks([&disposed] { ++disposed; });
    try {
        call(service);
        QFAIL("no failure");
    } catch (const TarvioApiException &f) {
        QCOMPARE(f.code, code);
        QCOMPARE(f.message, message);
    }
    QCOMPARE(disposed, 1);
}

} // namespace TitleFixtures

#pragma once

#include "core/json/json_text.h"
#include "core/models/persisted_state.h"
#include "core/storage/persisted_state_store.h"

#include <QFile>
#include <QString>
#include <boost/json.hpp>

// What the title service's and title page's tests share: the fixture files under
// tests/fixtures/single/ and tests/fixtures/title/, and a stored session.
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

} // namespace TitleFixtures

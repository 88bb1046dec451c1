#pragma once

#include "core/models/persisted_state.h"

#include <QCoroTask>
#include <QMap>

// The store of "config.json". Keeps nothing in memory: every load reads the file anew.
class PersistedStateStore
{
public:
    // Fails only with HomeDirNotFound (or when the existence check itself fails); broken contents
    // give a state (the legacy properties file when config.json is missing or unreadable).
    QCoro::Task<PersistedState> load() const;
    // Sanitises and writes config.json whole (atomic replace, owner-only on POSIX).
    QCoro::Task<> save(PersistedState state) const;

    // The synchronous steps behind the two operations.
    PersistedState loadNow() const;
    void saveNow(const PersistedState &state) const;

    static PersistedState sanitize(const PersistedState &state);
    static QMap<QString, QString> parseProperties(const QString &text);
    static PersistedState legacyStateFromProperties(const QMap<QString, QString> &props);
};

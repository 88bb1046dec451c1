#pragma once

#include "core/models/persisted_state.h"
#include "core/network/bootstrap_result.h"
#include "core/storage/persisted_state_store.h"
#include "core/models/home_models.h"
#include "features/home/services/home_parser.h"

#include <QString>
#include <optional>
#include <stdexcept>

#include <QCoroTask>

// Why the home feed could not be loaded: a code and the Persian message the start-up shows.
class BootstrapFailure : public std::runtime_error
{
public:
    BootstrapFailure(QString code, QString message)
        : std::runtime_error(code.toStdString()), code(std::move(code)), message(std::move(message)) {}
    QString code;
    QString message;
};

// Loads the home feed at start-up: finds a working API base, fetches "/homePage", keeps it for the
// next start, and falls back to the copy kept by the last good start when the network fails. One
// service serves one load.
class BootstrapService
{
public:
    explicit BootstrapService(PersistedStateStore store = PersistedStateStore(), HomeParser parser = HomeParser());

    // Throws BootstrapFailure; a missing home folder throws the store's HomeDirNotFound.
    QCoro::Task<HomeViewData> loadHome();

    // The Persian message for a failure code.
    static QString friendlyMessageForCode(const QString &code);
    static const QString kUnknownMessage;

    PersistedStateStore store;
    HomeParser parser;

private:
    QCoro::Task<BootstrapResult> loadBootstrapFromNetwork(std::optional<QString> storedApiBase);
    QCoro::Task<bool> saveBootstrapSnapshot(PersistedState loaded, BootstrapResult result);
    std::optional<HomeViewData> loadHomeFromCache(const PersistedState &state) const;
};

#pragma once

#include "core/models/persisted_state.h"
#include "core/network/bootstrap_result.h"
#include "core/network/tarvio_api_exception.h"
#include "core/storage/persisted_state_store.h"
#include "core/models/home_models.h"
#include "core/services/home_parser.h"

#include <QString>
#include <optional>

#include <QCoroTask>

// Loads the home feed at start-up: finds a working API base, fetches "/homePage", keeps it for the
// next start, and falls back to the copy kept by the last good start when the network fails. One
// service serves one load.
class BootstrapService
{
public:
    explicit BootstrapService(PersistedStateStore store = PersistedStateStore(), HomeParser parser = HomeParser());

    // Throws TarvioApiException with the code and the Persian message the start-up shows; a missing
    // home folder throws the store's HomeDirNotFound.
    QCoro::Task<HomeViewData> loadHome();

    // The Persian message for a failure code (FailureMessages::forCode, kUnknownMessage for any other).
    static QString friendlyMessageForCode(const QString &code);
    static const QString kUnknownMessage;

    PersistedStateStore store;
    HomeParser parser;

private:
    QCoro::Task<BootstrapResult> loadBootstrapFromNetwork(std::optional<QString> storedApiBase);
    QCoro::Task<bool> saveBootstrapSnapshot(BootstrapResult result);
    std::optional<HomeViewData> loadHomeFromCache(const PersistedState &state) const;
};

#pragma once

#include "core/services/update/app_update_service.h"

#include <QString>
#include <optional>

// The update dialog's tests, of its state and of its view: an offer as "/updateapp" gives it, and a
// check of the installer's signature that trusts every file.
namespace UpdateFixtures {

// Trusts every installer while it lives.
class TrustAll final : public InstallerVerifier
{
public:
    TrustAll() { InstallerVerifier::install(this); }
    ~TrustAll() override { InstallerVerifier::install(nullptr); }
    Trust verify(const QString &) override { return Trust::Trusted; }
    bool available() const override { return true; }
    bool markFromInternet(const QString &) override { return true; }
};

inline AppUpdateInfo offer(std::optional<QString> url, bool force, qint64 sizeMb = 0,
                           std::optional<QString> changelog = {})
{
    AppUpdateInfo info;
    info.updateAvailable = true;
    info.force = force;
    info.versionCode = 10600;
    info.updateUrl = url;
    info.sizeMb = sizeMb;
    info.changelog = changelog;
    return info;
}

} // namespace UpdateFixtures

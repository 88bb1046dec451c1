#pragma once

#include "features/account/views/auth_desktop_controls.h"

#include <QString>
#include <functional>
#include <optional>

class DesktopApiService;

// What the account page lends the views of its guest card (recovery, easy login): the API base
// and service it was opened with, and its one message line.
struct AuthFlowHost
{
    QString apiBase;
    DesktopApiService *api = nullptr;
    // A text with a tone (no tone keeps the one in force); no text hides the line.
    std::function<void(std::optional<QString>, std::optional<AuthControls::MessageTone>)> setMessage;

    void showError(const QString &text) const { setMessage(text, AuthControls::MessageTone::error); }
    void showSuccess(const QString &text) const { setMessage(text, AuthControls::MessageTone::success); }
    void clearMessage() const { setMessage(std::nullopt, std::nullopt); }
};

namespace AuthTexts {
inline QString noApiBase()
{
    return QStringLiteral("آدرس سرور در دسترس نیست");
}
}

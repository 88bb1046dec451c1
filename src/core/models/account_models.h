#pragma once

#include "core/models/session.h"

#include <QList>
#include <QString>
#include <optional>

// The outcome of a sign-in or a registration.
struct AuthLoginResult
{
    // Whether the user is now signed in.
    bool ok = false;
    // The server's message, or one of the service's fixed texts.
    std::optional<QString> message;
    // The new session; present exactly when ok holds.
    std::optional<Session> session;
};

// One easy-login offer, shown as a QR code.
struct EasyLoginQrData
{
    // What the QR code encodes; never empty.
    QString url;
    // The short code shown beside it; may be empty.
    QString code;
    // The token to poll with; may be empty.
    QString token;
    // How long the offer lives (180 when the reply gives no positive number).
    int expiresInSeconds = 180;
};

// The outcome of one easy-login poll.
struct EasyLoginCheckResult
{
    // Whether the easy login is confirmed and a session came with it.
    bool ok = false;
    std::optional<QString> message;
    // The reply's status word in lower case ("pending", "expired", "used" …).
    std::optional<QString> status;
    // Present exactly when ok holds.
    std::optional<Session> session;
};

// The editable profile; every field is a trimmed text, empty when the reply has none.
struct ProfileDetails
{
    QString firstName;
    QString lastName;
    QString mobile;
    // "male", "female" or empty.
    QString gender;
    QString displayName;
    QString email;

    friend bool operator==(const ProfileDetails &, const ProfileDetails &) = default;
};

// One entry of the user panel's menu or of its social links.
struct PanelMenuItem
{
    // What the entry stands for ("watch_history" …); the panel finds entries by key.
    QString key;
    // What is shown; never empty.
    QString label;
    std::optional<QString> icon;
    // "primary" or "danger" in the defaults.
    std::optional<QString> style;
    std::optional<QString> badge;
    // The panel page the entry stands for.
    std::optional<QString> screen;
    // The link of a social entry.
    std::optional<QString> url;
    // Always true: disabled entries are not kept.
    bool enabled = true;

    friend bool operator==(const PanelMenuItem &, const PanelMenuItem &) = default;
};

// One notice line of the user panel; at least one of the two is present.
struct PanelNotificationItem
{
    std::optional<QString> label;
    std::optional<QString> value;

    friend bool operator==(const PanelNotificationItem &, const PanelNotificationItem &) = default;
};

// The overview of the user panel.
struct UserPanelOverview
{
    std::optional<QString> userName;
    std::optional<QString> displayName;
    std::optional<QString> email;
    bool isSubscriber = false;
    // 0 to 99,999.
    int daysLeft = 0;
    // The end date as the server writes it.
    std::optional<QString> expireDate;
    // 0 to 100: the fill of the subscription gauge.
    int progressPercent = 0;
    QList<PanelNotificationItem> notifications;
    // The reply's menu, or the nine default entries.
    QList<PanelMenuItem> menuItems;
    QList<PanelMenuItem> socialLinks;
};

// The user's play settings as the server keeps them.
struct PlaysetState
{
    // 0 for 1080, 1 for 720, 2 for 480.
    int quality = 0;
    QString subtitleSize = QStringLiteral("28.96");
    QString subtitleColor = QStringLiteral("#FFFFFF");
    QString subtitleBackground = QStringLiteral("rgba(0, 0, 0, 0.5)");

    friend bool operator==(const PlaysetState &, const PlaysetState &) = default;
};

#pragma once

#include "core/platform/desktop_shell.h"

#include <QStringList>
#include <QVariant>

// A desktop host that records the addresses it is asked to open in the browser and answers
// `opens`. It takes the channel over for its lifetime (also from a window's own host).
class RecordingDesktopShell final : public MethodChannelHandler
{
public:
    RecordingDesktopShell() { MethodChannels::registerHandler(DesktopShell::kChannel, this); }
    ~RecordingDesktopShell() override { MethodChannels::unregisterHandler(DesktopShell::kChannel, this); }

    QCoro::Task<QVariant> handleMethodCall(QString method, QVariant argument) override
    {
        if (method == QStringLiteral("launchExternalUrl")) {
            opened.append(argument.toString());
            co_return QVariant(opens);
        }
        co_return QVariant();
    }

    bool opens = true;
    QStringList opened;
};

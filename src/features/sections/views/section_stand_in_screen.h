#pragma once

#include "core/models/session.h"
#include "features/sections/models/archive_launch_seed.h"

#include <QLabel>
#include <QString>
#include <QWidget>
#include <optional>

// The place of a hosted section whose screen is not built yet: it shows the section's Persian
// title and what the shell handed it, and reloads (counted) by the hosted screens' rules: when the
// trimmed API base, the session's user id or token, the refresh counter or the seed revision it is
// given differs from the previous update.
class SectionStandInScreen : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        QString apiBase;
        std::optional<Session> session;
        int refreshTick = 0;
        int seedRevision = 0;
        std::optional<ArchiveLaunchSeed> seed;
    };

    SectionStandInScreen(int sectionIndex, QString title, QWidget *parent = nullptr);

    void update(const Inputs &inputs);
    int reloadCount() const { return m_reloads; }
    const Inputs &inputs() const { return m_inputs; }
    QString title() const { return m_title; }

private:
    void render();

    QString m_title;
    Inputs m_inputs;
    bool m_started = false;
    int m_reloads = 0;
    QLabel *m_heading;
    QLabel *m_details;
};

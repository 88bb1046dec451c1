#pragma once

#include "core/models/account_models.h"
#include "core/models/session.h"
#include "core/storage/persisted_state_store.h"
#include "features/account/rules/play_settings_rules.h"

#include <QObject>
#include <QString>
#include <exception>
#include <optional>

#include <QCoroTask>

class DesktopApiService;

// What the play settings act with: the API base, the shell's service (not owned) and the host's
// session.
struct PlaySettingsStateParams
{
    QString apiBase;
    DesktopApiService *api = nullptr;
    std::optional<Session> session;
};

// The play settings section's state, apart from its widgets: the session it acts for, the settings
// shown as chosen, the saves on their way and the status line. A choice shows at once and is saved
// by its key; a refused or failed save puts back what the server last accepted and asks for a
// message. Every change after an await is made only while the state lives, and a load or save of
// an earlier session is dropped.
class PlaySettingsDesktopScreenState : public QObject
{
    Q_OBJECT
public:
    using PlaySetting = PlaySettingsRules::PlaySetting;
    // The status line's tone: the first text, a save on its way, saved, failed.
    enum class StatusTone { idle, saving, saved, failed };

    explicit PlaySettingsDesktopScreenState(PlaySettingsStateParams params, QObject *parent = nullptr);

    // The host's inputs again: only another session (user id, trimmed token or validity) starts
    // over; a new API base serves the next requests.
    void setParams(PlaySettingsStateParams params);
    static bool sameSession(const std::optional<Session> &a, const std::optional<Session> &b);

    // Finds the session (given, else stored) and loads the settings.
    QCoro::Task<> bootstrap();
    // Reads the settings again while they show (the player may have saved others since), without
    // the loading view; nothing while a load or a save is on its way. A choice made before the
    // answer comes keeps the answer out, and a failed read leaves what shows.
    void refresh();
    // A choice of an option (value as the option writes it); the current value sends nothing.
    void change(PlaySetting setting, const QString &value);

    bool loading() const { return m_loading; }
    bool needsLogin() const { return m_needsLogin; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    // The settings as last accepted or chosen.
    const PlaysetState &playset() const { return m_playset; }
    const std::optional<Session> &effectiveSession() const { return m_effectiveSession; }
    const QString &statusText() const { return m_statusText; }
    StatusTone statusTone() const { return m_statusTone; }

Q_SIGNALS:
    void changed();
    // A passing message at the bottom of the window.
    void noticeRequested(const QString &text);

private:
    QCoro::Task<> loadPlayset(int generation);
    QCoro::Task<> refreshPlayset(int generation, int choices);
    QCoro::Task<> savePlaysetChange(PlaySetting setting, QString value, int generation);
    void startSave(PlaySetting setting, const QString &value);
    void finishSave(PlaySetting setting, bool ok, bool failedWithError);
    void failLoad(const std::exception &error);
    void setSavingState(const QString &text, StatusTone tone);

    PlaySettingsStateParams m_params;
    PersistedStateStore m_store;
    std::optional<Session> m_effectiveSession;
    PlaysetState m_playset;
    PlaySettingsRules::PlaysetSaves m_saves;
    bool m_loading = false;
    std::optional<QString> m_errorText;
    bool m_needsLogin = false;
    // Raised by every start-over: loads and saves of an earlier session are dropped.
    int m_generation = 0;
    // Counts the user's choices: a refresh answered after one is dropped.
    int m_choices = 0;
    QString m_statusText;
    StatusTone m_statusTone = StatusTone::idle;
};

#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// Keeping the display awake while video plays: the freedesktop screen-saver inhibit over the
// session bus on Linux desktops, the thread execution state on Windows. Tests install a recording
// fake.
class DisplayKeepAwake
{
public:
    virtual ~DisplayKeepAwake() = default;
    // Starts keeping the display awake; the token releases it. Never fails (a desktop without the
    // service simply goes on as before).
    virtual quint64 inhibit(const QString &reason) = 0;
    virtual void uninhibit(quint64 token) = 0;

    // The layer in force (the system's unless a test installed another).
    static DisplayKeepAwake &current();
    // nullptr restores the system's. Not owned.
    static void install(DisplayKeepAwake *layer);
};

// One holder's request: held while set, released when cleared or destroyed.
class DisplayAwakeHold
{
public:
    explicit DisplayAwakeHold(QString reason) : m_reason(std::move(reason)) { }
    ~DisplayAwakeHold() { setHeld(false); }
    DisplayAwakeHold(const DisplayAwakeHold &) = delete;
    DisplayAwakeHold &operator=(const DisplayAwakeHold &) = delete;

    void setHeld(bool held);

private:
    QString m_reason;
    std::optional<quint64> m_token;
};

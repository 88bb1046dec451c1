#pragma once

#include "core/models/account_models.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <utility>

// The play settings that need no window: the four settings with their fixed choices, how a value
// is compared and written, and the bookkeeping of the saves, one setting at a time.
namespace PlaySettingsRules {

// The settings in the order the screen shows them.
enum class PlaySetting { quality, subtitleSize, subtitleColor, subtitleBackground };
inline constexpr int kSettingCount = 4;

// One choice: its label and the value sent and compared (the quality as its number in text).
struct PlaySettingOption
{
    QString label;
    QString value;
};

struct PlaySettingSection
{
    PlaySetting setting;
    QString title;
    int columns;
    QList<PlaySettingOption> options;
};

// The four sections in display order.
const QList<PlaySettingSection> &sections();

// The key a setting is saved under ("quality", "size_subtitle", "color_subtitle", "bg_subtitle").
QString keyOf(PlaySetting setting);
// A setting's value in the record, as text (the quality as "0", "1" or "2").
QString valueOf(const PlaysetState &playset, PlaySetting setting);
// Whether two values of a setting count as the same choice: the quality as numbers, the colour
// without regard to letter case, size and background as exact texts.
bool sameValue(PlaySetting setting, const QString &a, const QString &b);
// The record with one value replaced.
PlaysetState withValue(PlaysetState playset, PlaySetting setting, const QString &value);

// The saves of the settings. Each setting has at most one save on its way: a value chosen while
// one runs waits and goes next (a later choice replaces it), so the server always ends up with
// the last choice and answers cannot overtake each other. A refused or failed save puts the value
// the server last accepted back on screen and drops what waited behind it.
class PlaysetSaves
{
public:
    // What the server holds now (after a load); forgets every save.
    void reset(const PlaysetState &accepted);

    // The user chose value: returns it when it is to be sent now, none when it waits behind the
    // setting's running save.
    std::optional<QString> choose(PlaySetting setting, const QString &value);
    // The running save of the setting was accepted: returns the waiting value to send next, none
    // when nothing waits or the server already holds it.
    std::optional<QString> succeeded(PlaySetting setting);
    // The running save was refused or failed: returns the value to show again.
    QString failed(PlaySetting setting);

    bool sending(PlaySetting setting) const { return slot(setting).sending.has_value(); }
    bool anySending() const;
    QString accepted(PlaySetting setting) const { return slot(setting).accepted; }

private:
    struct Slot
    {
        QString accepted;
        std::optional<QString> sending;
        std::optional<QString> waiting;
    };
    Slot &slot(PlaySetting setting) { return m_slots[size_t(setting)]; }
    const Slot &slot(PlaySetting setting) const { return m_slots[size_t(setting)]; }

    std::array<Slot, kSettingCount> m_slots;
};

} // namespace PlaySettingsRules

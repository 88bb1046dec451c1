/*
 * Describes the play settings as a table of choices, translates between the typed record and the
 * text form of a value, and keeps the order of saves. The text form ties the parts together:
 * options, comparisons and save slots all use it. PlaysetSaves sends nothing itself. The caller
 * calls reset() first, sends each value that choose() or succeeded() returns, and reports the
 * outcome through succeeded() or failed().
 */
#include "features/account/rules/play_settings_rules.h"

namespace PlaySettingsRules {

const QList<PlaySettingSection> &sections()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. A quality's value is its position, not its height: "1080" is stored as "0".
    static const QList<PlaySettingSection> all = {
        {PlaySetting::quality,
         QStringLiteral("کیفیت پخش پیش\u200Cفرض"),
         3,
         {{QStringLiteral("1080"), QStringLiteral("0")},
          {QStringLiteral("720"), QStringLiteral("1")},
          {QStringLiteral("480"), QStringLiteral("2")}}},
        {PlaySetting::subtitleSize,
         QStringLiteral("اندازه زیرنویس"),
         4,
         {{QStringLiteral("کوچک"), QStringLiteral("18.1")},
          {QStringLiteral("متوسط"), QStringLiteral("28.96")},
          {QStringLiteral("بزرگ"), QStringLiteral("45")},
          {QStringLiteral("خیلی بزرگ"), QStringLiteral("65")}}},
        {PlaySetting::subtitleColor,
         QStringLiteral("رنگ زیرنویس"),
         4,
         {{QStringLiteral("سفید"), QStringLiteral("#FFFFFF")},
          {QStringLiteral("زرد"), QStringLiteral("#FFFF00")},
          {QStringLiteral("نیلی"), QStringLiteral("#00FFFF")},
          {QStringLiteral("سبز"), QStringLiteral("#00FF00")}}},
        {PlaySetting::subtitleBackground,
         QStringLiteral("رنگ زمینه زیرنویس"),
         3,
         {{QStringLiteral("بی\u200Cرنگ"), QStringLiteral("none")},
          {QStringLiteral("تیره کمرنگ"), QStringLiteral("rgba(0, 0, 0, 0.5)")},
          {QStringLiteral("مشکی"), QStringLiteral("#000000")}}},
    };
    return all;
}

QString keyOf(PlaySetting setting)
{
    // Without a default case the compiler can warn when a new setting is not handled here.
    switch (setting) {
    case PlaySetting::quality:
        return QStringLiteral("quality");
    case PlaySetting::subtitleSize:
        return QStringLiteral("size_subtitle");
    case PlaySetting::subtitleColor:
        return QStringLiteral("color_subtitle");
    case PlaySetting::subtitleBackground:
        return QStringLiteral("bg_subtitle");
    }
    return QString();
}

QString valueOf(const PlaysetState &playset, PlaySetting setting)
{
    switch (setting) {
    case PlaySetting::quality:
        return QString::number(playset.quality);
    case PlaySetting::subtitleSize:
        return playset.subtitleSize;
    case PlaySetting::subtitleColor:
        return playset.subtitleColor;
    case PlaySetting::subtitleBackground:
        return playset.subtitleBackground;
    }
    return QString();
}

bool sameValue(PlaySetting setting, const QString &a, const QString &b)
{
    switch (setting) {
    case PlaySetting::quality:
        // Text that is not a number reads as 0. Compared as numbers, "01" equals "1", while the
        // subtitle size "45" differs from "45.0".
        return a.toInt() == b.toInt();
    case PlaySetting::subtitleColor:
        return a.compare(b, Qt::CaseInsensitive) == 0;
    case PlaySetting::subtitleSize:
    case PlaySetting::subtitleBackground:
        return a == b;
    }
    return false;
}

PlaysetState withValue(PlaysetState playset, PlaySetting setting, const QString &value)
{
    // Works on its own copy, so the caller's record stays as it was. A quality text that is not a
    // number is stored as 0.
    switch (setting) {
    case PlaySetting::quality:
        playset.quality = value.toInt();
        break;
    case PlaySetting::subtitleSize:
        playset.subtitleSize = value;
        break;
    case PlaySetting::subtitleColor:
        playset.subtitleColor = value;
        break;
    case PlaySetting::subtitleBackground:
        playset.subtitleBackground = value;
        break;
    }
    return playset;
}

void PlaysetSaves::reset(const PlaysetState &accepted)
{
    // The cast needs the enum values to run from 0 without gaps and kSettingCount to match them.
    for (int i = 0; i < kSettingCount; ++i)
        m_slots[size_t(i)] = Slot{valueOf(accepted, PlaySetting(i)), std::nullopt, std::nullopt};
}

std::optional<QString> PlaysetSaves::choose(PlaySetting setting, const QString &value)
{
    Slot &s = slot(setting);
    // The value is not compared with the accepted one, so choosing the current value again is also
    // sent when the setting is idle.
    if (s.sending) {
        s.waiting = value;
        return std::nullopt;
    }
    s.sending = value;
    return value;
}

std::optional<QString> PlaysetSaves::succeeded(PlaySetting setting)
{
    Slot &s = slot(setting);
    // With no save running, as after a reset(), the accepted value stays unchanged.
    if (s.sending)
        s.accepted = *s.sending;
    s.sending.reset();
    const std::optional<QString> next = std::exchange(s.waiting, std::nullopt);
    // Example: "0" is accepted, "1" is on its way, then "2" and "0" are chosen. The success makes
    // "1" accepted and returns "0". Had "1" been chosen last, nothing would be sent.
    if (!next || sameValue(setting, *next, s.accepted))
        return std::nullopt;
    s.sending = next;
    return next;
}

QString PlaysetSaves::failed(PlaySetting setting)
{
    Slot &s = slot(setting);
    // Clearing both leaves the setting idle, so the next choice is sent at once.
    s.sending.reset();
    s.waiting.reset();
    return s.accepted;
}

bool PlaysetSaves::anySending() const
{
    for (const Slot &s : m_slots)
        if (s.sending)
            return true;
    return false;
}

} // namespace PlaySettingsRules

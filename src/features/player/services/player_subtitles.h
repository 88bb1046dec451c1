#pragma once

#include "features/player/services/player_sources.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

// Which subtitles the player shows and how they look: the choice fitted to each source, the
// libmpv track it becomes, and the style texts read into colours, a size and a font family.
namespace PlayerSubtitles {

enum class Choice {
    off,
    fa,
    en,
};

// A chip of the subtitle sheet: the label shown and the value stored and sent to the server.
struct Option
{
    QString label;
    QString value;
};
const QList<Option> &sizeOptions();
const QList<Option> &colorOptions();
const QList<Option> &backgroundOptions();

bool hasPersian(const DesktopPlayerSource &source);
bool hasEnglish(const DesktopPlayerSource &source);

// The choice for a source: Persian when it has it (or has no English), else English, until the
// user has picked; after that only corrected for what the source offers.
Choice normalizeChoiceForSource(Choice choice, bool touched, const DesktopPlayerSource &source);

// The libmpv track a choice becomes on a source.
struct Selection
{
    enum class Kind { none, external, automatic } kind = Kind::none;
    QString url;
    QString language;
    QString title;
};
Selection selectionFor(Choice choice, const DesktopPlayerSource &source);

// "#RRGGBB", "#AARRGGBB", "rgb(…)"/"rgba(…)" in any case, "none" (transparent); anything else the
// fallback.
QColor colorFromRaw(const QString &text, const QColor &fallback);
// A size text with a decimal comma or Persian digits read as a number; none unless above 0.
std::optional<double> parseSize(const QString &text);
// "IranSansX" for no font or one that names it, else none (the view's own font).
std::optional<QString> fontFamily(const std::optional<QString> &font);

} // namespace PlayerSubtitles

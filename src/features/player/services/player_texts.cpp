/*
 * Builds the player's display texts from its launch parameters and works out where a seek step
 * lands. The functions hold no state. The meta line puts the season title and the episode token
 * together, and both return nullopt when the parameters give them nothing to show, so the line has
 * no stray separator.
 */
#include "features/player/services/player_texts.h"

#include "core/text/bidi_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <QStringList>

namespace PlayerTexts {

bool hasSeriesControls(const SinglePlayerParams &params)
{
    return params.launchMode == PlayerLaunchMode::online && params.isSeries();
}

QString playerTitleText(const SinglePlayerParams &params)
{
    const QString title = params.title.trimmed();
    return title.isEmpty() ? QStringLiteral("در حال پخش") : title;
}

OptionalText normalizedPlayerSeasonTitle(const SinglePlayerParams &params)
{
    const QString title = params.seasonTitle.value_or(QString()).trimmed();
    if (!title.isEmpty())
        return title;
    // The stored season counts from 0, so season 0 without a title reads "فصل 1". A title of
    // blanks counts as none.
    if (params.season)
        return QStringLiteral("فصل ") + QString::number(*params.season + 1);
    return std::nullopt;
}

OptionalText normalizedPlayerEpisodeToken(const SinglePlayerParams &params)
{
    const OptionalText number =
        params.part ? OptionalText(QStringLiteral("قسمت ") + QString::number(*params.part + 1)) : std::nullopt;
    const QString title = params.episodeTitle.value_or(QString()).trimmed();
    if (title.isEmpty())
        return number;
    static const QRegularExpression numbered(QStringLiteral("^\\s*قسمت\\s*\\d+"),
                                             QRegularExpression::CaseInsensitiveOption);
    // A title that already opens with "قسمت" and digits stands alone, since adding the number
    // would show it twice.
    if (!number || numbered.match(title).hasMatch())
        return title;
    return *number + QStringLiteral(" - ") + BidiText::isolate(title);
}

QString playerEpisodeMetaLine(const SinglePlayerParams &params)
{
    if (!hasSeriesControls(params))
        return QString();
    // Each part isolated: a season or episode title's direction controls end with it.
    QStringList parts;
    if (const OptionalText season = normalizedPlayerSeasonTitle(params))
        parts << BidiText::isolate(*season);
    if (const OptionalText episode = normalizedPlayerEpisodeToken(params))
        parts << BidiText::isolate(*episode);
    return parts.join(QStringLiteral(" • "));
}

QString formatDuration(qint64 milliseconds)
{
    // Negative input counts as 0, and part seconds are dropped: 3725900 ms gives 3725 s, so 1
    // hour, 62 % 60 = 2 minutes and 5 seconds, "01:02:05".
    const qint64 total = std::max<qint64>(0, milliseconds) / 1000;
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 seconds = total % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (hours > 0)
        return two(hours) + u':' + two(minutes) + u':' + two(seconds);
    return two(minutes) + u':' + two(seconds);
}

double seekTarget(double position, double delta, double duration)
{
    const double target = std::max(0.0, position + delta);
    // From 95 with a step of 10 and a duration of 100 this gives 100; with duration 0 it gives
    // 105.
    return duration > 0 && target > duration ? duration : target;
}

} // namespace PlayerTexts

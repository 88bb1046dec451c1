/*
 * Works out an episode's progress share in whole percent, held within 0 to 100.
 */
#include "core/services/title/single_models.h"

#include <algorithm>

qint64 SingleSeriesEpisode::linePercent() const
{
    if (durationSeconds > 0 && currentSeconds > 0) {
        // The product is taken in 128 bits so that huge times cannot overflow; 50 of 200 seconds
        // gives 25.
        const __int128 share = static_cast<__int128>(currentSeconds) * 100 / durationSeconds;
        return qint64(std::clamp<__int128>(share, 0, 100));
    }
    return std::clamp<qint64>(percent, 0, 100);
}

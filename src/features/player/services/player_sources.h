#pragma once

#include "core/services/title/single_models.h"

#include <QList>
#include <QString>
#include <optional>

// One playable stream of the player: its address, short quality label, quality rank, dubbed flag,
// resume point, subtitle addresses and the subtitle style it proposes.
struct DesktopPlayerSource
{
    QString url;
    QString label;
    int qualityRank = 0;
    bool dubbed = false;
    qint64 resumeSeconds = 0;
    OptionalText faSubtitleUrl;
    OptionalText enSubtitleUrl;
    OptionalText subtitleColor;
    OptionalText subtitleSize;
    OptionalText subtitleBackground;
    OptionalText subtitleFont;
};

// How the player turns the play links into an ordered list of streams and picks the first one.
// Plain logic over the records.
namespace PlayerSources {

inline constexpr qint64 kMaxSeconds = 99999999;

// What the lists are built for: the service base (relative addresses are joined to it), the
// episode's season and part (the numbers the episode list gives, matched against the numbers of
// the play links' seasons and episodes), the links' resume point and, for an episode, its own
// watch progress from the episode list: every source of the episode starts there (0 when it was
// never watched), since the links' resume points belong to the title or to another episode.
struct Context
{
    QString apiBase;
    std::optional<qint64> season;
    std::optional<qint64> part;
    qint64 resumeSeconds = 0;
    std::optional<qint64> episodeProgress;
};

// An address the player may open: "//host/…" gains "https:", an http or https address (any letter
// case) stays, anything else is joined to the base. None for a blank text, and none when the
// result is not an http or https address (no other scheme ever reaches the player).
OptionalText resolvePlayableUrl(const QString &text, const QString &apiBase);
// 2160, 1080, 720, 480 or 360 when the text holds one, else the whole trimmed text; none when blank.
OptionalText compactPlayerQualityLabel(const OptionalText &quality);
// The first number of the text (Persian and Arabic-Indic digits read as ASCII), 0 when none.
int sourceQualityRank(const OptionalText &text);

// Merged by address (a higher rank, or an undubbed one of the same rank, replaces the one held)
// and ordered: undubbed before dubbed, highest rank first, otherwise in walk order.
QList<DesktopPlayerSource> dedupePlayerSources(const QList<DesktopPlayerSource> &sources);
// The position to open first for the preferred quality (0: 1080 first, 1: 720, 2: 480).
int sourceIndexForQualityPreference(const QList<DesktopPlayerSource> &sources, int preference);

// A film's sources (film items, or one per accessible quality item when only seasons came).
QList<DesktopPlayerSource> resolvePostSources(const SingleDownloadsData &links, const Context &context);
// An episode's sources: the episode's own link in each accessible quality item of its season,
// found by the season and episode numbers (by position only where the links carry no numbers); an
// item without a playable link for the episode is skipped, and a season the links do not have
// gives none.
QList<DesktopPlayerSource> resolveSeriesSources(const SingleDownloadsData &links, const Context &context);
// The trailer's one source, or none without an address.
QList<DesktopPlayerSource> trailerSources(const OptionalText &serviceLink, const OptionalText &detailLink,
                                          const QString &apiBase);

// The quality a position report names: the first number of the label when at least 1, else the
// source's rank.
int reportedQuality(const DesktopPlayerSource &source);

} // namespace PlayerSources

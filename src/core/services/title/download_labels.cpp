/*
 * Turns the raw fields of download records into Persian display texts and an accent, and judges a
 * whole download box by its access flags, addresses and notices. The label and accent choices trim
 * and lower-case their inputs, then run an ordered chain of tests in which the first match wins.
 * For an episode link, the season and episode normalisers feed one descriptor, which goes as the
 * extra title into both the file title and the subtitle. Nothing is kept between calls except one
 * compiled digit pattern, so the functions can be called in any order.
 */
#include "core/services/title/download_labels.h"
#include "core/json/lenient.h"

#include "core/text/digits.h"

#include <QRegularExpression>
#include <QStringList>

namespace DownloadLabels {

namespace {

bool isBlank(const OptionalText &text)
{
    // The absence test must come first, since the text may only be dereferenced when it is
    // present.
    return !text || text->trimmed().isEmpty();
}

// The text trimmed and in lower case; absent counts as empty.
QString prepared(const OptionalText &text)
{
    return text ? text->trimmed().toLower() : QString();
}

// The first run of ASCII digits in the text, or an empty text.
QString firstDigitRun(const QString &text)
{
    // Matches ASCII digits only, so callers with Persian or Arabic-Indic digits convert them
    // first. Leading zeros survive: "02" stays "02".
    static const QRegularExpression digits(QStringLiteral("([0-9]+)"));
    return digits.match(text).captured(1);
}

// Expects arguments that have already been through prepared: the comparisons are exact and lower
// case, so "NoSubtitle" or a trailing space would not match.
bool isNoSubtitleVersion(const QString &version, const QString &subtitleType, const QString &label)
{
    return version == u"nosubtitle" || subtitleType == u"nosubtitle" || subtitleType == u"no_subtitle"
        || label.contains(QStringLiteral("بدون زیرنویس"));
}

bool isHardsub(const QString &version, const QString &subtitleType, const QString &label)
{
    return version == u"hard" || subtitleType == u"hard" || label.contains(QStringLiteral("هارد"));
}

} // namespace

QString normalizeEncoderName(const QString &name)
{
    // The name is not trimmed here, so one with surrounding spaces comes back unchanged.
    return name.toLower() == u"tarvio" ? QStringLiteral("Tarvio") : name;
}

bool isDubbedPlayerType(const OptionalText &type)
{
    return !isBlank(type) && prepared(type).contains(QStringLiteral("dub"));
}

bool isDubbedPlayerVariant(bool dubbed, const OptionalText &subtitleLabel, const OptionalText &subtitleType,
                           const OptionalText &version)
{
    // The flag alone is enough; otherwise version and subtitle type are searched for "dub" before
    // the visible label is looked at. A false flag therefore doesn't rule out a dubbed result.
    if (dubbed || isDubbedPlayerType(version) || isDubbedPlayerType(subtitleType))
        return true;
    const QString label = prepared(subtitleLabel);
    return label.contains(QStringLiteral("دوبله")) || label.contains(QStringLiteral("dub"));
}

// The order of the tests decides when several fit. A dubbed file that is also hardsubbed is
// labelled as dubbed, and encoder "Tarvio" with version "hard" gives "هاردساب", because the
// hardsub test runs before the encoder test.
OptionalText guessDownloadVersionLabel(bool dubbed, const OptionalText &encoder, const OptionalText &subtitleLabel,
                                       const OptionalText &subtitleType, const OptionalText &version)
{
    if (isDubbedPlayerVariant(dubbed, subtitleLabel, subtitleType, version))
        return QStringLiteral("دوبله");
    const QString v = prepared(version);
    const QString type = prepared(subtitleType);
    const QString label = prepared(subtitleLabel);
    if (isHardsub(v, type, label))
        return QStringLiteral("هاردساب");
    if (prepared(encoder) == u"tarvio" || v == u"tarvioencode")
        return QStringLiteral("انکود اختصاصی");
    if (isNoSubtitleVersion(v, type, label))
        return QStringLiteral("بدون زیرنویس");
    if (v == u"original")
        return QStringLiteral("اصلی");
    // No guess is made for an unknown version, so the caller can tell "no label" from a real one.
    return std::nullopt;
}

// The chain differs from guessDownloadVersionLabel: the no-subtitle test comes before hardsub, and
// the encoder comes last. With encoder "tarvio" and version "nosubtitle" the accent is noSubtitle,
// while the guessed label is "انکود اختصاصی". Reordering either chain changes what such mixed
// records show.
DownloadAccent downloadAccent(bool dubbed, const OptionalText &encoder, const OptionalText &subtitleLabel,
                              const OptionalText &subtitleType, const OptionalText &version)
{
    if (isDubbedPlayerVariant(dubbed, subtitleLabel, subtitleType, version))
        return DownloadAccent::dubbed;
    const QString v = prepared(version);
    const QString type = prepared(subtitleType);
    const QString label = prepared(subtitleLabel);
    if (isNoSubtitleVersion(v, type, label) || label.contains(QStringLiteral("بدون")))
        return DownloadAccent::noSubtitle;
    if (isHardsub(v, type, label))
        return DownloadAccent::hardsub;
    if (prepared(encoder) == u"tarvio")
        return DownloadAccent::inHouseEncode;
    return DownloadAccent::other;
}

OptionalText versionTextOf(const SingleMovieDownloadItem &item)
{
    return Lenient::firstNonBlank(
        {item.versionLabel, item.labelSubtitle,
         guessDownloadVersionLabel(item.dubbed, item.encoder, item.labelSubtitle, item.subtitleType, item.version)});
}

OptionalText versionTextOf(const SingleSeriesQualityItem &item)
{
    // No subtitle type is passed for a quality item, so its guess rests on the dubbed flag,
    // encoder, subtitle label and version.
    return Lenient::firstNonBlank(
        {item.versionLabel, item.labelSubtitle,
         guessDownloadVersionLabel(item.dubbed, item.encoder, item.labelSubtitle, std::nullopt, item.version)});
}

QString buildDownloadFileTitle(const OptionalText &title, const OptionalText &quality, const OptionalText &extraTitle,
                               const OptionalText &versionLabel)
{
    const QString base = isBlank(title) ? QStringLiteral("دانلود") : title->trimmed();
    QStringList parts;
    // The output order is quality, version, extra title, which is not the parameter order. Title
    // "X", quality "1080p" and extra "قسمت 5" give "X - 1080p • قسمت 5".
    for (const OptionalText &part : {quality, versionLabel, extraTitle}) {
        if (!isBlank(part))
            parts << part->trimmed();
    }
    if (parts.isEmpty())
        return base;
    return base + QStringLiteral(" - ") + parts.join(QStringLiteral(" • "));
}

QString buildDownloadSubtitle(const OptionalText &quality, const OptionalText &extraTitle,
                              const OptionalText &versionLabel)
{
    // Here the extra title leads, and quality and version carry their own captions, unlike in the
    // file title.
    QStringList parts;
    if (!isBlank(extraTitle))
        parts << extraTitle->trimmed();
    if (!isBlank(quality))
        parts << QStringLiteral("کیفیت: ") + quality->trimmed();
    if (!isBlank(versionLabel))
        parts << QStringLiteral("نسخه: ") + versionLabel->trimmed();
    if (parts.isEmpty())
        return QStringLiteral("دانلود فایل");
    return parts.join(QStringLiteral(" | "));
}

QString normalizeSeasonDownloadLabel(const QString &seasonName)
{
    const QString name = seasonName.trimmed();
    // An empty result tells buildEpisodeDownloadDescriptor to leave the season out.
    if (name.isEmpty())
        return QString();
    // A number replaces the whole name, so "Season ۲" becomes "فصل 2". Without digits, "فصل دوم"
    // is kept and "دوم" becomes "فصل دوم".
    const QString digits = firstDigitRun(Digits::toAscii(name, Digits::kPersianAndArabicIndic));
    if (!digits.isEmpty())
        return QStringLiteral("فصل ") + digits;
    if (name.contains(QStringLiteral("فصل")))
        return name;
    return QStringLiteral("فصل ") + name;
}

QString normalizeEpisodeDownloadLabel(const QString &episodeLabel, int position)
{
    const QString label = episodeLabel.trimmed();
    if (!label.isEmpty()) {
        const QString digits = firstDigitRun(Digits::toAscii(label, Digits::kPersianAndArabicIndic));
        if (!digits.isEmpty())
            return QStringLiteral("قسمت ") + digits;
        if (label.contains(QStringLiteral("قسمت")))
            return label;
    }
    // Reached for a blank label, or for one with neither digits nor the word "قسمت"; that text is
    // dropped for the position. "Special" at position 3 gives "قسمت 3".
    return QStringLiteral("قسمت ") + QString::number(position);
}

QString buildEpisodeDownloadDescriptor(const QString &episodeLabel, int position, const QString &seasonName)
{
    QStringList parts;
    const QString season = normalizeSeasonDownloadLabel(seasonName);
    if (!season.isEmpty())
        parts << season;
    const QString episode = normalizeEpisodeDownloadLabel(episodeLabel, position);
    if (!episode.isEmpty())
        parts << episode;
    return parts.join(QStringLiteral(" • "));
}

DownloadRequest buildEpisodeDownloadRequest(const OptionalText &title, int index, const SingleEpisodeDownloadLink &link,
                                            const OptionalText &quality, const QString &seasonName)
{
    QString label = link.title.trimmed();
    if (label.isEmpty())
        label = QStringLiteral("دانلود قسمت ") + QString::number(index + 1);
    const QString descriptor = buildEpisodeDownloadDescriptor(label, index + 1, seasonName);
    return DownloadRequest{link.url, buildDownloadFileTitle(title, quality, descriptor),
                           buildDownloadSubtitle(quality, descriptor)};
}

bool singleDownloadsHasAccessibleOnlineSource(const SingleDownloadsData &data)
{
    for (const SingleMovieDownloadItem &item : data.movieItems) {
        if (item.access && !item.url.trimmed().isEmpty())
            return true;
    }
    for (const SingleSeasonDownloadGroup &season : data.seasons) {
        for (const SingleSeriesQualityItem &item : season.items) {
            // Access is held by the quality item, not by its links, so a locked item is skipped
            // with its links unread.
            if (!item.access)
                continue;
            for (const SingleEpisodeDownloadLink &link : item.links) {
                if (!link.url.trimmed().isEmpty())
                    return true;
            }
        }
    }
    return false;
}

// Addresses play no part here. A box mixing open and locked items can satisfy both this and the
// accessible-source check, and an empty box satisfies neither.
bool singleDownloadsHasLockedOnlineSource(const SingleDownloadsData &data)
{
    for (const SingleMovieDownloadItem &item : data.movieItems) {
        if (!item.access)
            return true;
    }
    for (const SingleSeasonDownloadGroup &season : data.seasons) {
        for (const SingleSeriesQualityItem &item : season.items) {
            if (!item.access)
                return true;
        }
    }
    return false;
}

bool singleDownloadsSuggestsSubscriptionRequired(const SingleDownloadsData &data)
{
    QStringList texts;
    const auto collect = [&texts](const OptionalText &text) {
        if (!isBlank(text))
            texts << text->trimmed();
    };
    collect(data.message);
    collect(data.topMessage);
    for (const SingleMovieDownloadItem &item : data.movieItems) {
        // Only locked items add their notices; the box's two messages are collected whatever the
        // access.
        if (!item.access)
            collect(item.linkButtonText);
    }
    for (const SingleSeasonDownloadGroup &season : data.seasons) {
        for (const SingleSeriesQualityItem &item : season.items) {
            if (!item.access) {
                collect(item.subscribedText);
                collect(item.subscribedLinkText);
            }
        }
    }
    // Lower-casing lets the Latin words match in any case. The joining space keeps a match from
    // spanning two notices, as none of the searched words contains a space.
    const QString joined = texts.join(u' ').toLower();
    if (joined.isEmpty())
        return false;
    for (const char16_t *word : {u"اشتراک", u"subscription", u"subscribe", u"vip"}) {
        if (joined.contains(QString::fromUtf16(word)))
            return true;
    }
    return false;
}

} // namespace DownloadLabels

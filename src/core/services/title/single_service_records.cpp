// Reading rules shared by the download box and the play links: one film file or stream, version
// and subtitle labels, subtitle addresses and style, access, season names.
#include "core/services/title/single_service.h"

#include <algorithm>

#include <QRegularExpression>

using namespace Lenient;

namespace {

// A missing text becomes an empty string, so callers can compare and search without testing for it
// first.
QString lowerTrimmed(const OptionalText &t)
{
    return t ? t->trimmed().toLower() : QString();
}

QString withoutSpaces(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

} // namespace

// Gives nullopt when the row has no playable address. Otherwise the labels are worked out in
// order, each step feeding the next: version, subtitle label, dubbed flag, then version label.
std::optional<SingleMovieDownloadItem> SingleService::_parseMovieDownloadItem(const Object &row)
{
    // Only web addresses go on to the player and the downloader.
    const auto url = playableAddress(firstNonBlank(row, {"link", "url", "src", "subscribed_link"}));
    if (!url)
        return std::nullopt;
    SingleMovieDownloadItem item;
    item.url = *url;
    item.subtitleType = firstNonBlank(row, {"subtitle_type", "type_subtitle"});
    const OptionalText type = readText(row, "type");
    // A row without a version borrows its type, so the dub test and the label guess below still
    // have a text to work on.
    item.version = firstNonBlank({readText(row, "version"), type});
    const bool sticky = readSwitch(row, "sticky_subtitle").value_or(false);
    // The row's own label wins; only a blank one is replaced by the label derived from the
    // subtitle type and the sticky switch.
    item.labelSubtitle =
        firstNonBlank({readText(row, "sticky_subtitle_label"), _subtitleLabelFromType(item.subtitleType, sticky)});
    // Needs labelSubtitle filled in, since a dub may be named only there.
    item.dubbed = _isDubbedSourceVariant(readSwitch(row, "dubbed").value_or(false), item.labelSubtitle,
                                         item.subtitleType, type, item.version);
    // The first non-blank candidate wins. With only type "softsub" the version is "softsub" too;
    // the guess knows no such exact name and gives nothing, then the type's "soft" part gives the
    // soft-subtitle label. If all three fail, the fixed text is used, so this field is never
    // empty.
    item.versionLabel = firstNonBlank({readText(row, "version_label"),
                                       _guessVersionLabel(item.version, item.subtitleType, item.labelSubtitle,
                                                          readText(row, "encode"), item.dubbed),
                                       _playLinksVersionLabel(type)})
                            .value_or(QStringLiteral("اصلی"));
    item.quality = readText(row, "quality");
    item.description = firstNonBlank(row, {"description", "desc"});
    item.encoder = firstNonBlank(row, {"encode", "encoder"});
    item.size = readText(row, "size");
    item.linkButtonText = firstNonBlank(row, {"text_btn_dl_link", "subscribed_link_text"});
    item.access = _coerceAccess(at(row, "access"));
    _readSubtitlesAndResume(row, item);
    if (auto d = pickDoubleAnyMap(row, {"duration", "seen_duration"}))
        item.duration = truncateToInt(*d);
    return item;
}

// Fills the fields that film files and series qualities have in common. Item may be any type with
// these member names.
template<typename Item>
void SingleService::_readSubtitlesAndResume(const Object &row, Item &item)
{
    item.faSubtitle = _extractFaSubtitleUrl(row);
    item.enSubtitle = _extractEnSubtitleUrl(row);
    item.subtitleColor = _extractSubtitleColor(row);
    item.subtitleSize = _extractSubtitleSize(row);
    item.subtitleBackground = _extractSubtitleBackground(row);
    item.subtitleFont = _extractSubtitleFont(row);
    // Without a resume position the item keeps its default. A negative one becomes 0 and one past
    // the limit becomes kMaxPlaybackSeconds.
    if (auto t = pickDoubleAnyMap(row, {"currentTime", "current_time"}))
        item.currentTime = std::clamp<qint64>(truncateToInt(*t), 0, kMaxPlaybackSeconds);
}

// The template's body is in this source file, so each item type used from other sources must be
// instantiated here. A new Item type needs its own line, or linking fails.
template void SingleService::_readSubtitlesAndResume(const Object &, SingleMovieDownloadItem &);
template void SingleService::_readSubtitlesAndResume(const Object &, SingleSeriesQualityItem &);

bool SingleService::_isDubbedTypeValue(const OptionalText &text)
{
    // A part of the text is enough, in any letter case: "Dubbed" and "fa_dub" both count.
    return lowerTrimmed(text).contains(QStringLiteral("dub"));
}

// One sign is enough: the flag, "dub" in the version, type or subtitle type, or the Persian or
// Latin word in the label.
bool SingleService::_isDubbedSourceVariant(bool flag, const OptionalText &label, const OptionalText &subtitleType,
                                           const OptionalText &type, const OptionalText &version)
{
    if (flag || _isDubbedTypeValue(version) || _isDubbedTypeValue(type) || _isDubbedTypeValue(subtitleType))
        return true;
    const QString l = lowerTrimmed(label);
    return l.contains(QStringLiteral("دوبله")) || l.contains(QStringLiteral("dub"));
}

// Tests run from the strongest sign down and the first match wins, so a row that is both dubbed
// and hard-subtitled is labelled as dubbed. No match gives nullopt, which lets the caller try its
// next candidate.
OptionalText SingleService::_guessVersionLabel(const OptionalText &version, const OptionalText &subtitleType,
                                               const OptionalText &label, const OptionalText &encoder, bool dubbed)
{
    const QString v = lowerTrimmed(version);
    const QString st = lowerTrimmed(subtitleType);
    const QString lbl = lowerTrimmed(label);
    const QString enc = lowerTrimmed(encoder);
    // There is no separate type here, so the version stands in for it as well.
    if (_isDubbedSourceVariant(dubbed, lbl, st, v, v))
        return QStringLiteral("دوبله");
    // Version and subtitle type must equal "hard" exactly; "hardsub" falls through here and is
    // caught by the looser search in _playLinksVersionLabel.
    if (v == u"hard" || st == u"hard" || lbl.contains(QStringLiteral("هارد")))
        return QStringLiteral("هاردساب");
    if (enc == u"tarvio" || v == u"tarvioencode")
        return QStringLiteral("انکود اختصاصی");
    if (v == u"nosubtitle" || st == u"nosubtitle" || st == u"no_subtitle"
        || lbl.contains(QStringLiteral("بدون زیرنویس")))
        return QStringLiteral("بدون زیرنویس");
    if (v == u"original")
        return QStringLiteral("اصلی");
    return std::nullopt;
}

// Searches for parts of the text instead of whole names, so "softsub" and "hard_sub" are
// recognised. Blank or unknown text gives nullopt.
OptionalText SingleService::_playLinksVersionLabel(const OptionalText &text)
{
    const QString t = lowerTrimmed(text);
    if (t.isEmpty())
        return std::nullopt;
    if (t.contains(QStringLiteral("dub")))
        return QStringLiteral("دوبله");
    if (t.contains(QStringLiteral("hard")))
        return QStringLiteral("هاردساب");
    if (t.contains(QStringLiteral("soft")))
        return QStringLiteral("سافت ساب");
    if (t.contains(QStringLiteral("nosubtitle")) || t.contains(QStringLiteral("no_subtitle")))
        return QStringLiteral("بدون زیرنویس");
    return std::nullopt;
}

// A known type outranks the sticky switch: "soft" with sticky on still gives the soft-subtitle
// label, and sticky counts only when the type names nothing known.
OptionalText SingleService::_subtitleLabelFromType(const OptionalText &subtitleType, bool sticky)
{
    const QString t = lowerTrimmed(subtitleType);
    if (t == u"soft")
        return QStringLiteral("سافت ساب");
    if (t == u"hard")
        return QStringLiteral("هاردساب");
    if (t == u"nosubtitle" || t == u"no_subtitle")
        return QStringLiteral("بدون زیرنویس");
    if (sticky)
        return QStringLiteral("زیرنویس چسبیده");
    return std::nullopt;
}

OptionalText SingleService::_extractFaSubtitleUrl(const Object &object)
{
    return firstNonBlank(object, {"faSub", "fa_sub", "subtitle_fa", "subtitleFa", "farsi_subtitle"});
}

OptionalText SingleService::_extractEnSubtitleUrl(const Object &object)
{
    return firstNonBlank(object, {"EnSub", "enSub", "en_sub", "subtitle_en", "subtitleEn", "english_subtitle"});
}

OptionalText SingleService::_extractSubtitleColor(const Object &object)
{
    return firstNonBlank(object, {"color", "subtitle_color", "color_subtitle"});
}

OptionalText SingleService::_extractSubtitleSize(const Object &object)
{
    return firstNonBlank(object, {"size", "subtitle_size", "size_subtitle"});
}

OptionalText SingleService::_extractSubtitleBackground(const Object &object)
{
    return firstNonBlank(object, {"bg", "subtitle_bg", "bg_subtitle", "background"});
}

OptionalText SingleService::_extractSubtitleFont(const Object &object)
{
    return firstNonBlank(object, {"font", "subtitle_font"});
}

bool SingleService::_coerceAccess(const Value *value)
{
    // Access is refused only when the switch reads as false; a missing value or one without a
    // reading counts as allowed.
    return readSwitch(value).value_or(true);
}

// Turns a raw season name into a display name. The index counts from zero and is used only when
// the name is blank or looks like an episode's: "Episode 5" at index 1 becomes season 2.
QString SingleService::_formatSeasonName(const OptionalText &name, qint64 index)
{
    const QString t = name ? name->trimmed() : QString();
    if (t.isEmpty() || _isLikelyEpisodeLabel(t))
        return QStringLiteral("فصل ") + QString::number(index + 1);
    // The test works on ASCII digits, but the original text is joined, so the name keeps the
    // digits it came with.
    if (isAsciiDigits(withoutSpaces(Digits::toAscii(t)).remove(u' ')))
        return QStringLiteral("فصل ") + t;
    if (t.startsWith(QStringLiteral("فصل")))
        return t;
    const QString lower = t.toLower();
    // The space matters: "Season 2" is kept here, while "seasonal" is not taken for a season name
    // and gets the prefix at the end.
    if (lower.startsWith(QStringLiteral("season ")) || lower == u"season")
        return t;
    static const QRegularExpression seasonPattern(QStringLiteral("^(season|s)[0-9]+$"));
    // Spaces are removed from a copy for the test only, so "S 2" matches as "s2" and is returned
    // as written.
    if (seasonPattern.match(QString(lower).remove(u' ')).hasMatch())
        return t;
    return QStringLiteral("فصل ") + t;
}

bool SingleService::_isLikelyEpisodeLabel(const QString &text)
{
    // Spaces, letter case and digit forms are levelled first, so "E 05" is tested as "e05".
    const QString t = withoutSpaces(Digits::toAscii(text).toLower());
    if (t.isEmpty())
        return false;
    if (t.contains(QStringLiteral("قسمت")) || t.contains(QStringLiteral("اپیزود"))
        || t.contains(QStringLiteral("episode")))
        return true;
    // The short prefixes need a digit right after them: "Part 2" matches as "part2", "Extra" does
    // not. Anything may follow the digits.
    static const QRegularExpression pattern(QStringLiteral("^(e|ep|episode|part)[0-9]+.*$"));
    return pattern.match(t).hasMatch();
}

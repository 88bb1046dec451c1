/*
 * Decides which subtitle track a source gets and reads the style texts into usable values.
 * normalizeChoiceForSource() fits the viewer's choice to the addresses the source has, and
 * selectionFor() turns the result into a track selection. The readers for colour and size accept
 * the values in the option lists, and answer unreadable text with the fallback or with none.
 */
#include "features/player/services/player_subtitles.h"

#include "core/text/digits.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace PlayerSubtitles {

const QList<Option> &sizeOptions()
{
    static const QList<Option> options{{QStringLiteral("کوچک"), QStringLiteral("18.1")},
                                       {QStringLiteral("متوسط"), QStringLiteral("28.96")},
                                       {QStringLiteral("بزرگ"), QStringLiteral("45")},
                                       {QStringLiteral("خیلی بزرگ"), QStringLiteral("65")}};
    return options;
}

const QList<Option> &colorOptions()
{
    static const QList<Option> options{{QStringLiteral("سفید"), QStringLiteral("#FFFFFF")},
                                       {QStringLiteral("زرد"), QStringLiteral("#FFFF00")},
                                       {QStringLiteral("نیلی"), QStringLiteral("#00FFFF")},
                                       {QStringLiteral("سبز"), QStringLiteral("#00FF00")}};
    return options;
}

const QList<Option> &backgroundOptions()
{
    // These values use three of the forms colorFromRaw() reads; a new one must be in a form it
    // knows, or the fallback colour appears instead.
    static const QList<Option> options{{QStringLiteral("بی‌رنگ"), QStringLiteral("none")},
                                       {QStringLiteral("تیره کمرنگ"), QStringLiteral("rgba(0, 0, 0, 0.5)")},
                                       {QStringLiteral("مشکی"), QStringLiteral("#000000")}};
    return options;
}

namespace {
QString trimmed(const OptionalText &text)
{
    // A missing address and one of spaces only both become empty, so the checks below treat them
    // alike.
    return text.value_or(QString()).trimmed();
}
} // namespace

bool hasPersian(const DesktopPlayerSource &source)
{
    return !trimmed(source.faSubtitleUrl).isEmpty();
}

bool hasEnglish(const DesktopPlayerSource &source)
{
    return !trimmed(source.enSubtitleUrl).isEmpty();
}

Choice normalizeChoiceForSource(Choice choice, bool touched, const DesktopPlayerSource &source)
{
    // Until the viewer has picked, the choice passed in is ignored, even when it is off.
    if (!touched)
        return hasPersian(source) || !hasEnglish(source) ? Choice::fa : Choice::en;
    // This applies even when Persian is missing too; selectionFor() then turns the Persian choice
    // into the automatic kind. A picked off passes through unchanged.
    if (choice == Choice::en && !hasEnglish(source))
        return Choice::fa;
    if (choice == Choice::fa && !hasPersian(source) && hasEnglish(source))
        return Choice::en;
    return choice;
}

Selection selectionFor(Choice choice, const DesktopPlayerSource &source)
{
    const QString fa = trimmed(source.faSubtitleUrl);
    const QString en = trimmed(source.enSubtitleUrl);
    switch (choice) {
    case Choice::off:
        return Selection{};
    case Choice::fa:
        if (!fa.isEmpty())
            return Selection{Selection::Kind::external, fa, QStringLiteral("fa"), QStringLiteral("فارسی")};
        return Selection{Selection::Kind::automatic, {}, {}, {}};
    case Choice::en:
        if (!en.isEmpty())
            return Selection{Selection::Kind::external, en, QStringLiteral("en"), QStringLiteral("English")};
        // With only a Persian address, an English choice shows nothing; automatic is left for
        // sources that have neither address.
        if (!fa.isEmpty())
            return Selection{};
        return Selection{Selection::Kind::automatic, {}, {}, {}};
    }
    return Selection{};
}

QColor colorFromRaw(const QString &text, const QColor &fallback)
{
    const QString raw = text.trimmed();
    if (raw.isEmpty())
        return fallback;
    if (raw.compare(QStringLiteral("none"), Qt::CaseInsensitive) == 0)
        return QColor(Qt::transparent);
    if (raw.startsWith(u'#') && (raw.size() == 7 || raw.size() == 9)) {
        bool ok = false;
        const uint value = raw.mid(1).toUInt(&ok, 16);
        if (!ok)
            return fallback;
        // Six digits carry no alpha, so full opacity is added. With eight, alpha comes first:
        // "#80FF0000" is red at alpha 128, and fromRgba() is needed because fromRgb() ignores
        // alpha.
        return raw.size() == 7 ? QColor::fromRgb(0xFF000000u | value) : QColor::fromRgba(value);
    }
    static const QRegularExpression rgba(
        QStringLiteral("^rgba?\\(\\s*([0-9.]+)\\s*,\\s*([0-9.]+)\\s*,\\s*([0-9.]+)\\s*(?:,\\s*([0-9.]+)\\s*)?\\)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = rgba.match(raw);
    if (!match.hasMatch())
        return fallback;
    // Channels are clamped, so 300 becomes 255, and one that does not read as a whole number
    // counts as 0.
    const auto channel = [&match](int group) {
        bool ok = false;
        const int value = match.captured(group).toInt(&ok);
        return ok ? std::clamp(value, 0, 255) : 0;
    };
    double alpha = 1.0;
    // The alpha group is optional, and without it the colour is opaque. A value such as 1.5 is
    // clamped to 1.
    if (match.lastCapturedIndex() >= 4 && !match.captured(4).isEmpty()) {
        bool ok = false;
        const double value = match.captured(4).toDouble(&ok);
        alpha = ok && std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 1.0;
    }
    QColor color(channel(1), channel(2), channel(3));
    color.setAlphaF(float(alpha));
    return color;
}

std::optional<double> parseSize(const QString &text)
{
    QString normalized = Digits::toAscii(text.trimmed(), Digits::kPersianAndArabicIndic);
    normalized.replace(u',', u'.');
    bool ok = false;
    const double value = normalized.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

std::optional<QString> fontFamily(const std::optional<QString> &font)
{
    const QString name = font.value_or(QString()).trimmed().toLower();
    // Matched as a substring after lowercasing, so "Open Sans" gives IranSansX as well.
    if (name.isEmpty() || name.contains(QStringLiteral("iran")) || name.contains(QStringLiteral("sans")))
        return QStringLiteral("IranSansX");
    return std::nullopt;
}

} // namespace PlayerSubtitles

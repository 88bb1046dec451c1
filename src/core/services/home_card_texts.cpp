#include "core/services/home_card_texts.h"

#include "core/text/bidi_text.h"
#include "core/text/digits.h"

#include <QLatin1String>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace HomeCardTexts {

namespace {

const QString kMetaSeparator = QStringLiteral(" \u2022 ");

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isAsciiWord(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
}

// Where the first match of -?\d+(\.\d+)? lies in a text whose digits are already ASCII.
bool tokenSpan(const QString &t, qsizetype &start, qsizetype &length)
{
    const qsizetype n = t.size();
    for (qsizetype i = 0; i < n; ++i) {
        qsizetype p = i;
        if (t[i] == u'-' && i + 1 < n && isAsciiDigit(t[i + 1]))
            p = i + 1;
        else if (!isAsciiDigit(t[i]))
            continue;
        while (p < n && isAsciiDigit(t[p]))
            ++p;
        if (p + 1 < n && t[p] == u'.' && isAsciiDigit(t[p + 1])) {
            p += 2;
            while (p < n && isAsciiDigit(t[p]))
                ++p;
        }
        start = i;
        length = p - i;
        return true;
    }
    return false;
}

} // namespace

// Whether the bytes are well-formed UTF-8 (the sequences of the Unicode standard's table 3-7: no
// overlong form, no surrogate, nothing past U+10FFFF), ASCII eight bytes at a step.
bool isWellFormedUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *const end = p + text.size();
    while (p < end) {
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (!(word & 0x8080808080808080ull)) {
                p += 8;
                continue;
            }
        }
        const unsigned lead = *p;
        if (lead < 0x80) {
            ++p;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80)
                return false;
            p += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned high = lead == 0xED ? 0x9F : 0xBF;
            if (end - p < 3 || p[1] < low || p[1] > high || (p[2] & 0xC0) != 0x80)
                return false;
            p += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
            if (end - p < 4 || p[1] < low || p[1] > high || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80)
                return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

// The first match of -?\d+(\.\d+)? after digit normalisation, unchanged.
std::optional<QString> numberToken(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const QString t = Digits::toAscii(*text, Digits::kPersianAndArabicIndic);
    qsizetype start = 0;
    qsizetype length = 0;
    if (!tokenSpan(t, start, length))
        return std::nullopt;
    return t.mid(start, length);
}

// The first four-digit year 19xx or 20xx standing alone (ASCII word boundaries on both sides).
std::optional<QString> yearText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString t = Digits::toAscii(*text, Digits::kPersianAndArabicIndic);
    const qsizetype n = t.size();
    for (qsizetype i = 0; i + 4 <= n; ++i) {
        if (!isAsciiDigit(t[i]) || !isAsciiDigit(t[i + 1]) || !isAsciiDigit(t[i + 2]) || !isAsciiDigit(t[i + 3]))
            continue;
        const bool century = (t[i] == u'1' && t[i + 1] == u'9') || (t[i] == u'2' && t[i + 1] == u'0');
        if (!century)
            continue;
        if (i > 0 && isAsciiWord(t[i - 1]))
            continue;
        if (i + 4 < n && isAsciiWord(t[i + 4]))
            continue;
        return t.mid(i, 4);
    }
    return std::nullopt;
}

// A rating from 0 to 10 with exactly one decimal (an exact tie rounds up) and "/10".
std::optional<QString> ratingText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString t = Digits::toAscii(*text, Digits::kPersianAndArabicIndic);
    qsizetype start = 0;
    qsizetype length = 0;
    if (!tokenSpan(t, start, length))
        return std::nullopt;
    char token[64];
    const qsizetype n = std::min<qsizetype>(length, qsizetype(sizeof token));
    for (qsizetype i = 0; i < n; ++i)
        token[i] = char(t[start + i].unicode());
    double v = 0;
    std::from_chars(token, token + n, v);
    if (!(v > 0))
        v = 0;
    if (v > 10)
        v = 10;
    // Round to tenths on the exact value of v: r = 10 v rounded, err the rounding's exact remainder.
    // An exact tie (7.25) rounds up; 7.35, a little below its tie in binary, rounds down.
    const double r = v * 10.0;
    const double err = std::fma(v, 10.0, -r);
    const double f = std::floor(r);
    const double d = r - f;
    const int tenths = int(f) + ((d > 0.5 || (d == 0.5 && err >= 0)) ? 1 : 0);
    char out[16];
    char *end = std::to_chars(out, out + 8, tenths / 10).ptr;
    *end++ = '.';
    *end++ = char('0' + tenths % 10);
    for (const char c : {'/', '1', '0'})
        *end++ = c;
    return QString::fromLatin1(out, end - out);
}

// "release • genre • IMDB rate", each server text isolated so its direction controls end with it;
// a single text stands alone. None when no part is there.
std::optional<QString> metaLineOf(const std::optional<QString> &release, const std::optional<QString> &genre,
                                  const std::optional<QString> &imdb)
{
    const QString *metaParts[2] = {};
    int metaCount = 0;
    if (release)
        metaParts[metaCount++] = &*release;
    if (genre)
        metaParts[metaCount++] = &*genre;
    QString meta;
    if (metaCount == 1 && !imdb) {
        meta = *metaParts[0];
    } else {
        // One allocation for the whole line: each part with its two isolate marks and a separator.
        qsizetype length = imdb ? imdb->size() + 5 + 2 + kMetaSeparator.size() : 0;
        for (int k = 0; k < metaCount; ++k)
            length += metaParts[k]->size() + 2 + kMetaSeparator.size();
        meta.reserve(length);
        for (int k = 0; k < metaCount; ++k) {
            if (!meta.isEmpty())
                meta += kMetaSeparator;
            BidiText::appendIsolated(meta, *metaParts[k]);
        }
        if (imdb) {
            if (!meta.isEmpty())
                meta += kMetaSeparator;
            meta += QLatin1String("IMDB ");
            BidiText::appendIsolated(meta, *imdb);
        }
    }
    if (meta.isEmpty())
        return std::nullopt;
    return meta;
}

} // namespace HomeCardTexts

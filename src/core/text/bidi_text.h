#pragma once

#include <algorithm>
#include <cstring>

#include <QChar>
#include <QString>

// Direction controls in text from outside (the server, file names).
namespace BidiText {

// The marks and the embeddings, overrides and isolates that steer the direction of the text after
// them: U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069.
inline bool isDirectionControl(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// What a name made from outside text leaves out: C0 and C1 controls, DEL and the direction
// controls (the zero-width non-joiner is kept).
inline bool isStrippedFromNames(QChar c)
{
    return c.category() == QChar::Other_Control || isDirectionControl(c.unicode());
}

// The characters of bidirectional class B (paragraph separators), as the Unicode tables list them:
// the same answer as QChar::direction() == QChar::DirB, without a table lookup per character.
constexpr bool isParagraphSeparator(char16_t u)
{
    return u == 0x000A || u == 0x000D || (u >= 0x001C && u <= 0x001E) || u == 0x0085 || u == 0x2029;
}

// The embeddings, overrides and isolates (U+202A..U+202E, U+2066..U+2069): what turns the text
// after it around, or sets it apart, until it is closed. Text from outside never gets to do that:
// an override drawn as sent shows a title backwards. The marks (U+061C, U+200E, U+200F) only lean
// the blanks and signs beside them one way and stay.
constexpr bool isDirectionSteering(char16_t u)
{
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

// Whether UTF-8 bytes may hold one of those (each is E2 80 AA..AE or E2 81 A6..A9): a quick look
// before a text is decoded, so that a reader pays for the removal only when there is one.
inline bool mayHoldDirectionSteering(const char *begin, const char *end)
{
    for (const char *at = begin; end - at >= 3; ++at) {
        at = static_cast<const char *>(std::memchr(at, 0xE2, size_t(end - at - 2)));
        if (!at)
            return false;
        const auto second = static_cast<unsigned char>(at[1]);
        const auto third = static_cast<unsigned char>(at[2]);
        if ((second == 0x80 && third >= 0xAA && third <= 0xAE) || (second == 0x81 && third >= 0xA6 && third <= 0xA9))
            return true;
    }
    return false;
}

// The text without its embeddings, overrides and isolates: as shown it reads in the direction of
// its own letters, whatever controls it was sent with.
inline QString neutralised(QString text)
{
    const auto steering = [](QChar c) { return isDirectionSteering(c.unicode()); };
    if (std::any_of(text.cbegin(), text.cend(), steering))
        text.removeIf(steering);
    return text;
}

// A text from outside placed among other text: first-strong isolated (U+2068 ... U+2069), so its
// direction and any isolates it holds end with it. The embeddings and overrides it holds are left
// out (they are not obeyed: an override drawn as sent shows a title backwards). A closing isolate
// (U+2069) that the text did not open is left out, since it would close this isolate early, and
// the isolates that the text leaves open are closed before the end, so that a line cut out of the
// text ends them too. A paragraph break in the text ends all of them and the rest is isolated
// anew.
inline void appendIsolated(QString &out, const QString &text)
{
    out.append(QChar(0x2068));
    const auto steers = [](QChar c) { return isDirectionSteering(c.unicode()) || isParagraphSeparator(c.unicode()); };
    if (std::none_of(text.begin(), text.end(), steers)) {
        out.append(text);
        out.append(QChar(0x2069));
        return;
    }
    // The isolates the text opened and has not closed.
    qsizetype open = 0;
    const auto closeOpen = [&out, &open] {
        for (; open > 0; --open)
            out.append(QChar(0x2069));
    };
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x202A && u <= 0x202E)
            continue;
        if (u >= 0x2066 && u <= 0x2068) {
            ++open;
        } else if (u == 0x2069) {
            if (open == 0)
                continue; // it would close this isolate
            --open;
        } else if (isParagraphSeparator(u)) {
            closeOpen();
            out.append(QChar(0x2069));
            out.append(c);
            out.append(QChar(0x2068));
            continue;
        }
        out.append(c);
    }
    closeOpen();
    out.append(QChar(0x2069));
}

// A run that reads left to right wherever it stands, as one piece: left-to-right isolated
// (U+2066 ... U+2069), without the controls it holds. Among Persian words a number takes the
// signs beside it to the other side ("#11" drawn "11#", "$10M" drawn "10M$"); isolated, it keeps
// them where they are written.
inline QString leftToRight(const QString &text)
{
    return QChar(0x2066) + neutralised(text) + QChar(0x2069);
}

// The text with each sign that opens a number or a code ("#", "$", "€", "£") left-to-right
// isolated together with the ASCII letters and digits after it (and the points, commas, colons
// and slashes between them): "کاربر #42" keeps "#42", "فروش کل $10M" keeps "$10M". A text without
// such a sign is returned as it is.
inline QString withSignedRunsIsolated(const QString &text)
{
    const auto sign = [](char16_t u) { return u == u'#' || u == u'$' || u == 0x20AC || u == 0x00A3; };
    const auto word = [](char16_t u) {
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    };
    const auto inner = [](char16_t u) { return u == u'.' || u == u',' || u == u':' || u == u'/'; };
    QString out;
    qsizetype copied = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (!sign(text[i].unicode()) || !word(text[i + 1].unicode()))
            continue;
        qsizetype end = i + 2;
        for (qsizetype at = end; at < n; ++at) {
            const char16_t u = text[at].unicode();
            if (word(u))
                end = at + 1;
            else if (!inner(u))
                break;
        }
        out.append(QStringView(text).sliced(copied, i - copied));
        out.append(QChar(0x2066));
        out.append(QStringView(text).sliced(i, end - i));
        out.append(QChar(0x2069));
        copied = end;
        i = end - 1;
    }
    if (copied == 0)
        return text;
    out.append(QStringView(text).sliced(copied));
    return out;
}

inline QString isolate(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    appendIsolated(out, text);
    return out;
}

} // namespace BidiText

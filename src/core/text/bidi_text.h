#pragma once

#include <algorithm>

#include <QChar>
#include <QString>
#include <QVarLengthArray>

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

// A text from outside placed among other text: first-strong isolated (U+2068 ... U+2069), so its
// direction and any controls it holds end with it. The isolate holds whatever the text holds: a
// closing isolate (U+2069) that the text did not open is left out, since it would close this
// isolate early, and the embeddings, overrides and isolates that the text leaves open are closed
// before the end, so that a line cut out of the text ends them too. A paragraph break in the text
// ends all of them and the rest is isolated anew.
// The characters of bidirectional class B (paragraph separators), as the Unicode tables list them:
// the same answer as QChar::direction() == QChar::DirB, without a table lookup per character.
constexpr bool isParagraphSeparator(char16_t u)
{
    return u == 0x000A || u == 0x000D || (u >= 0x001C && u <= 0x001E) || u == 0x0085 || u == 0x2029;
}

inline void appendIsolated(QString &out, const QString &text)
{
    out.append(QChar(0x2068));
    const auto steers = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || isParagraphSeparator(u);
    };
    if (std::none_of(text.begin(), text.end(), steers)) {
        out.append(text);
        out.append(QChar(0x2069));
        return;
    }
    // What the text opened and has not closed, innermost last: true for an isolate.
    QVarLengthArray<bool, 8> open;
    const auto closeOpen = [&out, &open] {
        for (qsizetype i = open.size() - 1; i >= 0; --i)
            out.append(QChar(open[i] ? 0x2069 : 0x202C));
        open.clear();
    };
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x202A || u == 0x202B || u == 0x202D || u == 0x202E) {
            open.append(false);
        } else if (u >= 0x2066 && u <= 0x2068) {
            open.append(true);
        } else if (u == 0x202C) {
            if (!open.isEmpty() && !open.last())
                open.removeLast();
        } else if (u == 0x2069) {
            qsizetype at = open.size() - 1;
            while (at >= 0 && !open[at])
                --at;
            if (at < 0)
                continue; // it would close this isolate
            open.resize(at); // and the embeddings inside the isolate it closes
        } else if (isParagraphSeparator(u)) {
            closeOpen();
            out.append(c);
            out.append(QChar(0x2068));
            continue;
        }
        out.append(c);
    }
    closeOpen();
    out.append(QChar(0x2069));
}

inline QString isolate(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    appendIsolated(out, text);
    return out;
}

} // namespace BidiText

#pragma once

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

// A text from outside placed among other text: first-strong isolated (U+2068 ... U+2069), so its
// direction and any controls it holds end with it.
inline QString isolate(const QString &text)
{
    return QChar(0x2068) + text + QChar(0x2069);
}

} // namespace BidiText

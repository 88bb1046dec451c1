#include "core/text/digits.h"

namespace Digits {

namespace {

// The ASCII digit a Persian or Arabic-Indic digit of the sets stands for; the character itself
// otherwise.
char16_t asciiDigit(char16_t u, Sets sets)
{
    if (sets.testFlag(Set::Persian) && u >= 0x06F0 && u <= 0x06F9)
        return char16_t(u'0' + (u - 0x06F0));
    if (sets.testFlag(Set::ArabicIndic) && u >= 0x0660 && u <= 0x0669)
        return char16_t(u'0' + (u - 0x0660));
    return u;
}

} // namespace

QString toAscii(const QString &text, Sets sets)
{
    // Most texts hold no such digit: they are returned shared, without a copy. Both digit sets lie
    // in the Basic Multilingual Plane, so a surrogate half is never one of them and every
    // surrogate pair stays whole.
    qsizetype first = 0;
    while (first < text.size() && asciiDigit(text[first].unicode(), sets) == text[first].unicode())
        ++first;
    if (first == text.size())
        return text;
    QString out = text;
    for (qsizetype i = first; i < out.size(); ++i)
        out[i] = QChar(asciiDigit(out[i].unicode(), sets));
    return out;
}

} // namespace Digits

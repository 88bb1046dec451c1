#include "core/text/digits.h"

namespace Digits {

QString toAscii(const QString &text, Sets sets)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (sets.testFlag(Set::Persian) && u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
        else if (sets.testFlag(Set::ArabicIndic) && u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
    }
    return out;
}

}

#pragma once

#include <QFlags>
#include <QString>

// Digit normalisation: Persian (U+06F0–U+06F9) and Arabic-Indic (U+0660–U+0669) digits become
// ASCII digits before numbers are read from user input and server texts. Each reader names the
// digit sets it maps.
namespace Digits {

enum class Set {
    Persian = 0x1,
    ArabicIndic = 0x2,
};
Q_DECLARE_FLAGS(Sets, Set)

inline constexpr Sets kPersianOnly = Sets(Set::Persian);
inline constexpr Sets kPersianAndArabicIndic = Sets(Set::Persian) | Set::ArabicIndic;

QString toAscii(const QString &text, Sets sets = kPersianAndArabicIndic);

} // namespace Digits
Q_DECLARE_OPERATORS_FOR_FLAGS(Digits::Sets)

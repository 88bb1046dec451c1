#pragma once

#include <QImage>
#include "ui/theme/app_theme.h"
#include <QRgb>
#include <QString>
#include <QVector>
#include <optional>

// The easy login's QR code, encoded with libqrencode and drawn by us: the symbol's dark modules on
// a dark square, the three finder patterns in the primary colour and every other dark module in
// white (so the symbol reads light on dark), modules edge to edge without gaps.
namespace EasyLoginQr {

inline constexpr QRgb kBackground = AppTheme::Colors::qrBackground;
inline constexpr QRgb kFinder = AppTheme::Colors::primary;
inline constexpr QRgb kData = AppTheme::Colors::onSurface;
inline constexpr int kSide = 182;
inline constexpr int kMargin = 10;

// The modules of a symbol, row by row.
struct Symbol
{
    int width = 0;
    QVector<bool> dark;

    bool isDark(int x, int y) const { return dark[y * width + x]; }
    // Whether a module belongs to one of the three 7 × 7 finder patterns.
    bool inFinder(int x, int y) const;
};

// The symbol for a text (8-bit mode, error correction L, the smallest version that holds it);
// none when the text cannot be encoded.
std::optional<Symbol> encode(const QString &text);

// The square image of a text: side logical pixels at the device pixel ratio, the symbol inset by
// margin on every side. A null image when the text cannot be encoded.
QImage render(const QString &text, int side = kSide, int margin = kMargin, qreal devicePixelRatio = 1.0);

} // namespace EasyLoginQr

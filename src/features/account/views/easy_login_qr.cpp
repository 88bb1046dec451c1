/*
 * Turns a text into a coloured QR image in two steps: encode has libqrencode lay out the modules
 * and copies them into a Symbol, and render scales that symbol to device pixels and paints its
 * dark modules. A text that cannot be encoded travels as an empty optional from the first step and
 * becomes a null image in the second.
 */
#include "features/account/views/easy_login_qr.h"

#include <QPainter>
#include <cmath>
#include <memory>

#include <qrencode.h>

namespace EasyLoginQr {

// The bottom right corner has no finder pattern, hence the uneven condition. In a symbol 21 wide,
// x = 14 to 20 counts as right and y = 14 to 20 as bottom.
bool Symbol::inFinder(int x, int y) const
{
    const bool left = x < 7;
    const bool right = x >= width - 7;
    const bool top = y < 7;
    const bool bottom = y >= width - 7;
    return (top && (left || right)) || (bottom && left);
}

std::optional<Symbol> encode(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return std::nullopt;
    // The library allocates the code, so the pointer carries QRcode_free as its deleter and every
    // return below releases it. A failed encoding gives null.
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_L),
                                                     QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;
    Symbol symbol;
    symbol.width = code->width;
    symbol.dark.resize(code->width * code->width);
    // Each byte holds a module, with its colour in the lowest bit; the other bits describe its
    // role and must be masked off.
    for (int i = 0; i < symbol.dark.size(); ++i)
        symbol.dark[i] = (code->data[i] & 1) != 0;
    return symbol;
}

QImage render(const QString &text, int side, int margin, qreal devicePixelRatio)
{
    const std::optional<Symbol> symbol = encode(text);
    if (!symbol)
        return QImage();
    const int pixels = std::max(1, int(std::lround(side * devicePixelRatio)));
    const double inset = margin * devicePixelRatio;
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(kBackground));
    // Stays fractional on purpose. For side 182, margin 10, ratio 1 and 29 modules it is 162 / 29,
    // about 5.59, so the edges round to 10, 16, 21 and the first two modules are 6 and 5 pixels
    // wide.
    const double module = (pixels - 2 * inset) / symbol->width;
    // Module edges are rounded to whole pixels once, so neighbours share their edges: no gaps.
    const auto edge = [&](int i) { return int(std::lround(inset + i * module)); };
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    for (int y = 0; y < symbol->width; ++y) {
        for (int x = 0; x < symbol->width; ++x) {
            if (!symbol->isDark(x, y))
                continue;
            // QRect's second corner is inclusive, so each cell stops one pixel before the next
            // edge.
            const QRect cell(QPoint(edge(x), edge(y)), QPoint(edge(x + 1) - 1, edge(y + 1) - 1));
            p.fillRect(cell, QColor::fromRgba(symbol->inFinder(x, y) ? kFinder : kData));
        }
    }
    p.end();
    // Set after painting, because the painter would otherwise scale the coordinates above, which
    // are already in device pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

} // namespace EasyLoginQr

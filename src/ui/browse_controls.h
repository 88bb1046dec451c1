#pragma once

#include "ui/chrome/chrome_controls.h"
#include "ui/shaped_line.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <functional>
#include <optional>

class QLabel;

// The colour helpers, plain labels and painted label buttons (actions and filter chips) that the
// browse screens draw alike.
namespace BrowseParts {

// Colours of the browse screens (ARGB).
inline QColor color(QRgb argb)
{
    return QColor::fromRgba(argb);
}
// The colour at a share of its own opacity (0..1).
QColor withOpacity(QRgb argb, double opacity);

// A label of one line of plain text (never markup) in a font and a colour.
QLabel *lineLabel(const QString &text, const QFont &font, const QColor &color);

// A painted rounded button: a label (centred unless its look says otherwise) on a fill with a border
// (radius -1: a pill). The label is shaped when it or the look changes, not on every paint.
class LabelButton : public ChromeControls::PaintedButton
{
    Q_OBJECT
public:
    struct Look
    {
        QColor fill;
        QColor border;
        QColor text;
        QColor hoverFill;
        int radius = 10;
        int height = 40;
        int padding = 18;
        QFont font;
        // Where the label stands; off the centre it keeps the padding from the edge.
        Qt::Alignment alignment = Qt::AlignCenter;
    };
    // The looks in use: the primary colour filled; a dark translucent fill with a faint border;
    // red text on a faint red fill; a selected and a plain filter chip.
    static Look primary();
    static Look secondary();
    static Look danger();
    static Look chipSelected();
    static Look chipPlain();

    LabelButton(const QString &label, Look look, std::function<void()> onTap = {}, QWidget *parent = nullptr);
    void setLook(const Look &look);
    void setLabel(const QString &label);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    std::function<void()> m_onTap;
    // The label shaped once for its text, look and size; its advance for the size hint.
    ShapedLine m_line;
    mutable std::optional<int> m_advance;
    mutable QString m_advanceText;
};

} // namespace BrowseParts

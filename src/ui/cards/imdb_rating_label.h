#pragma once

#include "ui/shaped_line.h"

#include <QColor>
#include <QString>
#include <QWidget>

// The rating text of a card poster on one line: the part before the first "/" large, the rest
// ("/" and what follows) small. "7.5/10" shows 7.5 large and /10 small; text without a slash shows
// only the large part. Drawn left to right, value first. Both parts are measured and shaped once
// per text, not on every paint.
class ImdbRatingLabel final : public QWidget
{
    Q_OBJECT
public:
    // What every card passes.
    static constexpr double kValueFontSize = 17.6;
    static constexpr double kSuffixFontSize = 10;
    static constexpr int kValueFontWeight = 500;
    static constexpr int kSuffixFontWeight = 400;

    ImdbRatingLabel(const QString &text, double valueFontSize, double suffixFontSize, int valueFontWeight,
                    int suffixFontWeight, const QColor &color, QWidget *parent = nullptr);
    // The card defaults: 17.6, 10, weight 500, weight 400, white.
    explicit ImdbRatingLabel(const QString &text, QWidget *parent = nullptr);

    struct Parts
    {
        QString value;
        QString suffix;
    };
    static Parts split(const QString &text);

    QString text() const { return m_text; }
    void setText(const QString &text);
    Parts parts() const { return m_parts; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The parts' widths and the shared baseline's distance from the bottom, for the text and the
    // widget's resolution.
    struct Measures
    {
        int dpi = -1;
        qreal valueAdvance = 0;
        qreal suffixAdvance = 0;
        qreal descent = 0;
        qreal height = 0;
    };
    const Measures &measures() const;

    QString m_text;
    Parts m_parts;
    QFont m_valueFont;
    QFont m_suffixFont;
    QColor m_color;
    mutable Measures m_measures;
    ShapedLine m_valueLine;
    ShapedLine m_suffixLine;
};

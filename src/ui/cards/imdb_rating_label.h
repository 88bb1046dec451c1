#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// The rating text of a card poster on one line: the part before the first "/" large, the rest
// ("/" and what follows) small. "7.5/10" shows 7.5 large and /10 small; text without a slash shows
// only the large part. Drawn left to right, value first.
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
    QString m_text;
    Parts m_parts;
    QFont m_valueFont;
    QFont m_suffixFont;
    QColor m_color;
};

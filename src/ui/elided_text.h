#pragma once

#include <QColor>
#include "ui/theme/app_theme.h"
#include <QString>
#include <QWidget>

// Plain text over at most maxLines lines, the last one cut with an ellipsis when the text goes on.
// Never markup. Its height follows its width (heightForWidth).
class ElidedText : public QWidget
{
public:
    explicit ElidedText(QWidget *parent = nullptr);
    ElidedText(const QString &text, int maxLines, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // 0: no limit.
    void setMaxLines(int lines);
    // Horizontal alignment of every line (Qt::AlignRight, Qt::AlignHCenter, ...).
    void setAlignment(Qt::Alignment alignment);
    // The base direction of the text's paragraphs.
    void setTextDirection(Qt::LayoutDirection direction);
    void setColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // For tests: the base direction of the paragraphs, and the lines as drawn at a width (the last
    // one with its ellipsis); the text is painted, so neither is seen from outside.
    Qt::LayoutDirection textDirection() const { return m_direction; }
    QStringList linesAt(int width) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    int m_maxLines = 1;
    Qt::Alignment m_alignment = Qt::AlignRight;
    Qt::LayoutDirection m_direction = Qt::RightToLeft;
    QColor m_color = AppTheme::color(AppTheme::Colors::onSurface);
};

#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QStringList>
#include "ui/theme/app_theme.h"
#include <QString>
#include <QWidget>
#include <optional>

// Plain text over at most maxLines lines, the last one cut with an ellipsis when the text goes on.
// Never markup. Its height follows its width (heightForWidth). The text is painted; screen readers
// get the whole of it as the widget's accessible name.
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

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The lines as drawn at a width, the last one with its ellipsis; measured once for each width
    // while the text, font, line limit and direction stay (a long answer opening asks its height
    // at the same width on every frame of its animation).
    const QStringList &linesAt(int width) const;
    QStringList measureLines(int width) const;
    void forgetLines();

    QString m_text;
    int m_maxLines = 1;
    Qt::Alignment m_alignment = Qt::AlignRight;
    Qt::LayoutDirection m_direction = Qt::RightToLeft;
    QColor m_color = AppTheme::color(AppTheme::Colors::onSurface);
    // The lines measured at the last few widths, and the first paragraph's advance.
    mutable QList<QPair<int, QStringList>> m_measured;
    mutable std::optional<int> m_firstLineAdvance;
};

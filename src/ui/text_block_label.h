#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QSize>
#include <QSizePolicy>

// A label of wrapping text that remembers the heights its text needs: a page settling asks its
// layouts again and again for the same widths (every layout pass forgets what the last one
// measured), and each answer of a plain label lays the whole text out anew. The answers are kept
// for the text, font, alignment, wrapping, frame and margins, indent, size policy, minimum size and
// direction they were measured with.
class TextBlockLabel final : public QLabel
{
public:
    explicit TextBlockLabel(QWidget *parent = nullptr);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // What the measured sizes depend on.
    struct Inputs
    {
        QString text;
        QFont font;
        int alignment = 0;
        bool wordWrap = false;
        int margin = 0;
        int indent = -1;
        QMargins contents;
        QSizePolicy policy;
        QSize minimum;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        Qt::TextFormat format = Qt::PlainText;
        bool operator==(const Inputs &other) const = default;
    };
    Inputs currentInputs() const;
    // Forgets the kept sizes when what they were measured with changed.
    void refresh() const;

    static constexpr int kKeptWidths = 4;
    mutable Inputs m_inputs;
    mutable bool m_known = false;
    mutable QSize m_sizeHint;
    mutable QSize m_minimumSizeHint;
    mutable int m_widths[kKeptWidths] = {};
    mutable int m_heights[kKeptWidths] = {};
    mutable int m_keptWidths = 0;
    mutable int m_nextSlot = 0;
};

#pragma once

#include <QScrollArea>

class QHBoxLayout;

// A one-line row of items that scrolls sideways (by wheel or drag, no bar drawn) when it is wider
// than its place. Items start at the logical start (the right end in right to left); a wider row
// opens at its start, or at its far end when told to open reversed.
class HorizontalStrip final : public QScrollArea
{
    Q_OBJECT
public:
    explicit HorizontalStrip(int spacing = 8, QWidget *parent = nullptr);

    void addItem(QWidget *item);
    // Opens showing the row's far end (the left end in right to left).
    void setOpenReversed(bool reversed) { m_reversed = reversed; }
    QWidget *row() const { return m_row; }
    int itemCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_row;
    QHBoxLayout *m_layout;
    bool m_reversed = false;
};

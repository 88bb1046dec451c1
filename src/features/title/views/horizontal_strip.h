#pragma once

#include <QWidget>

class QHBoxLayout;

// A one-line row of items that scrolls sideways (by the wheel, no bar drawn) when it is wider than
// its place. Items start at the logical start (the right end in right to left); a wider row opens
// at its start, or at its far end when told to open reversed. A plain clipping box, light enough
// for the many rows of a page that is rebuilt on every change.
class HorizontalStrip final : public QWidget
{
    Q_OBJECT
public:
    explicit HorizontalStrip(int spacing = 8, QWidget *parent = nullptr);

    void addItem(QWidget *item);
    // Opens showing the row's far end (the left end in right to left).
    void setOpenReversed(bool reversed) { m_reversed = reversed; }
    QWidget *row() const { return m_row; }
    int itemCount() const;
    // How far the row is scrolled from its opening position (0 … maximumOffset).
    int offset() const { return m_offset; }
    int maximumOffset() const;
    void setOffset(int offset);
    // Takes the offset of the row this one replaces before it is laid out; it is brought within
    // range once the row has its width.
    void restoreOffset(int offset);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void place();

    QWidget *m_row;
    QHBoxLayout *m_layout;
    bool m_reversed = false;
    int m_offset = 0;
};

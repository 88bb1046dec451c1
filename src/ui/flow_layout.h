#pragma once

#include <QLayout>
#include <QList>

// Items in lines that wrap at the layout's width, each line started at the logical start: the right
// edge in a right-to-left widget, unless the layout is told to run left to right from the left end.
class FlowLayout final : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent = nullptr, int hSpacing = 8, int vSpacing = 8);
    ~FlowLayout() override;

    // Lays the lines out left to right from the left edge, whatever the widget's direction.
    void setLeftToRight(bool leftToRight)
    {
        m_leftToRight = leftToRight;
        invalidate();
    }

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    int place(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_hSpacing;
    int m_vSpacing;
    bool m_leftToRight = false;
};

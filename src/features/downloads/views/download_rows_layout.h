#pragma once

#include <QLayout>
#include <QList>

// The downloads list's column of cards: one row per card, every row as tall as the first card asks
// to be, one under the other with the spacing between them, as wide as the list. Every card of the
// list is of one height, so no pass over all the rows is needed: a new or moved card is placed
// alone, the rows around it stay where they are, and the column's size is the count of its rows.
// Only a new width (or a new row height) places every row again.
class DownloadRowsLayout final : public QLayout
{
    Q_OBJECT
public:
    explicit DownloadRowsLayout(QWidget *parent = nullptr);
    ~DownloadRowsLayout() override;

    // Puts the widget at index (at the end when out of range); the rows from there down move.
    void insertWidget(int index, QWidget *widget);

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    QSize rowSize() const;
    // The place of a row in the area last placed.
    QRect rowAt(int index) const;
    QSize sizeOfRows() const;
    void placeFrom(int index) { m_firstUnplaced = std::min(m_firstUnplaced, index); }

    QList<QLayoutItem *> m_items;
    // The rows from this one down are placed at the next geometry; those above stand where they are.
    int m_firstUnplaced = 0;
    QRect m_placedIn;
    int m_placedHeight = -1;
};

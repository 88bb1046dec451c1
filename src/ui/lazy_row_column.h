#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractScrollArea;
class QVBoxLayout;

// A column of rows built as they come into view: at first the rows that fill the scrolled view
// it stands in and one view's height below it, then more each time the view is scrolled, resized
// or shown near the last built row. The rows above stay built, so the column only grows; every
// row is reached by scrolling on. Out of any scrolled view the window is the view it fills.
class LazyRowColumn final : public QWidget
{
    Q_OBJECT
public:
    // The row of an index, made when it is first needed; the column owns it.
    using RowMaker = std::function<QWidget *(int index)>;

    LazyRowColumn(int count, RowMaker make, int spacing, QWidget *parent = nullptr);

    int count() const { return m_count; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Looks for the view to fill once the current events are done (a layout may still be on its way).
    void scheduleFill();
    void fill();
    // Builds the next rows; gives the height they add at the column's width.
    int buildNext(int rows);
    // The height the built rows take at the column's width.
    int builtHeight() const;
    void watchScrollArea();

    int m_count;
    RowMaker m_make;
    QVBoxLayout *m_layout;
    int m_built = 0;
    bool m_fillQueued = false;
    QPointer<QAbstractScrollArea> m_scroll;
};

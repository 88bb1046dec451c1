#pragma once

#include "ui/chrome/chrome_controls.h"
#include "core/models/navigation_types.h"

#include <QList>
#include <QWidget>
#include <functional>

namespace Motion {
class Tween;
}

// The pieces of the mega menu's panel (private to the menu).

// One tab of the column: selected shows a bold label, a darker fill, a faint amber outline and a
// short amber bar at its right end; changes ease over 150 ms.
class MegaMenuTab : public ChromeControls::PaintedButton
{
    Q_OBJECT
public:
    explicit MegaMenuTab(const QString &label, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    static constexpr int kHeight = 46;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected = false;
    Motion::Tween *m_tween;
};

// One entry of the grid: centred label, a forward chevron at its left end; under the pointer an
// amber outline, a soft shadow and light amber text (150 ms).
class MegaMenuEntryButton : public ChromeControls::PaintedButton
{
    Q_OBJECT
public:
    explicit MegaMenuEntryButton(const QString &label, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Motion::Tween *m_tween;
};

// The entries in rows filled from the right; the column count follows the width.
class MegaMenuGrid : public QWidget
{
    Q_OBJECT
public:
    explicit MegaMenuGrid(QWidget *parent = nullptr);
    void setEntries(const QList<TopCommandArchiveSelection> &entries);
    const QList<TopCommandArchiveSelection> &entries() const { return m_entries; }
    int columns() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    std::function<void(const TopCommandArchiveSelection &)> onSelect;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The arrows move between the entries (Left and Right in the rows' direction), Home and End go
    // to the first and the last.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void layoutCells();
    QList<TopCommandArchiveSelection> m_entries;
    QList<MegaMenuEntryButton *> m_cells;
};

// The footer: a line along its top, then a wrapping row of chips filled from the right.
class MegaMenuFooter : public QWidget
{
    Q_OBJECT
public:
    explicit MegaMenuFooter(QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    std::function<void(TopCommandMenuAction)> onAction;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Left and Right move along the chips.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Chip rectangles for a width, in order.
    QList<QRect> chipRects(int width) const;
    QList<ChromeControls::PaintedButton *> m_chips;
};

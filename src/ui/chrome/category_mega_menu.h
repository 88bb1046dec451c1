#pragma once

#include "core/models/navigation_types.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>

class TopCommandBar;
class MegaMenuGrid;
class MegaMenuTab;
class QScrollArea;

// Where the menu's panel goes in a window of the given size, under the anchor (the category pill's
// rectangle in window coordinates): top at the smaller of anchor bottom + 12 and H − 410; right edge
// W − anchor right (held between 18 and 52) from the window's right edge; min(W − 56, 860) × 382.
// Beside a sidebar (`sidebarRoom` wide at the window's right edge) the right edge keeps 18 clear of
// it, and the panel narrows so that 18 stay free at the left.
QRectF megaMenuPanelRect(const QSizeF &window, const QRectF &anchor, qreal sidebarRoom = 0);
// Columns of the entry grid for the width it gets: 4 from 620, 3 from 460, else 2.
int megaMenuGridColumns(qreal width);
// The genres shown when the owner's genre lists are empty.
QList<TopCommandArchiveSelection> builtInMovieGenres();
QList<TopCommandArchiveSelection> builtInSeriesGenres();

// The five lists a menu shows, one per tab.
using MegaMenuLists = ShellMenus;

// The menu's panel: the tab column at the right, the entry grid (or the empty state) and the footer
// of chart and help shortcuts. It paints its own translucent fill over a blurred copy of what lies
// under it.
class MegaMenuPanel : public QWidget
{
    Q_OBJECT
public:
    MegaMenuPanel(TopCommandArchiveSection section, MegaMenuLists lists, QWidget *parent = nullptr);

    std::function<void(TopCommandArchiveSection)> onSectionChanged;
    std::function<void(const TopCommandArchiveSelection &)> onSelect;
    std::function<void(TopCommandMenuAction)> onMenuAction;

    // Rebuilds with the given tab and lists.
    void rebuild(TopCommandArchiveSection section, MegaMenuLists lists);

    // The blurred picture of the window under the panel, and where the panel sits in it.
    void setBackdrop(QImage blurred, QRectF sourceRect);

    static constexpr int kHeight = 382;
    static constexpr int kTabColumnWidth = 188;
    static constexpr qreal kRadius = 22;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Up and Down move along the tabs, each tab showing its lists as it takes the focus.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void layoutParts();

    TopCommandArchiveSection m_section;
    MegaMenuLists m_lists;
    QList<MegaMenuTab *> m_tabs;
    QScrollArea *m_scroll = nullptr;
    MegaMenuGrid *m_grid = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_footer = nullptr;
    QImage m_backdrop;
    QRectF m_backdropSource;
};

// The open menu: the overlay content around the panel (with room for its shadow). It lives from
// the pill's tap until it closes; its state (tab, the two genre lists, the anchor) is made anew at
// every opening.
class CategoryMegaMenu : public QWidget
{
    Q_OBJECT
public:
    // Opens the menu for the bar, anchored under the pill; nullptr when the pill is not in a window.
    static CategoryMegaMenu *open(TopCommandBar *bar, QWidget *pill);

    bool isClosing() const { return m_closing; }

    // Re-reads the category, country and language lists from the bar (the genre lists stay).
    void refreshLists();
    // Closes without reporting anything (as the barrier does).
    void dismiss();
    // Drops the menu at once (its bar is going away).
    void closeNow();

    static constexpr int kShadowMargin = 28;

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    CategoryMegaMenu(TopCommandBar *bar, MegaMenuLists lists, TopCommandArchiveSection start);
    // The panel's rectangle in window coordinates.
    QRectF panelRect() const;
    MegaMenuLists currentLists() const;
    void setSection(TopCommandArchiveSection section);
    void select(const TopCommandArchiveSelection &entry);
    void menuAction(TopCommandMenuAction action);
    void requestClose();
    void updateBackdrop();

    QPointer<TopCommandBar> m_bar;
    QPointer<QWidget> m_window;
    QList<TopCommandArchiveSelection> m_movieGenres;
    QList<TopCommandArchiveSelection> m_seriesGenres;
    TopCommandArchiveSection m_section;
    MegaMenuPanel *m_panel = nullptr;
    QImage m_blurred;
    QSize m_blurredFor;
    bool m_closing = false;
    bool m_pressOutside = false;
};

// A blurred copy of an image: scaled down by `downscale`, Gaussian with the given sigma (in the
// source's pixels), for painting scaled up again.
QImage blurredCopy(const QImage &source, qreal sigma, int downscale);

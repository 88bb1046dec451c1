#pragma once

#include "core/models/navigation_types.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;
namespace Motion {
class Tween;
}
class SidebarNavButton;
class SidebarQuickAction;
class SidebarAccountTile;
class SidebarVersionLabel;

// One destination of the sidebar: its index (the home shell's section number), label and icon.
struct SidebarNavItem
{
    Section section;
    QString label;
    QString iconAsset;
};

// What every owner hands the sidebar; absent optional actions are empty functions.
struct RightSidebarParams
{
    bool expanded = false;
    std::optional<Section> selected; // highlights that destination (none: nothing)
    std::function<void(Section)> onSelected; // receives the destination
    std::function<void()> onOpenAccount; // account tile, sign-in shortcut
    std::function<void()> onEasyLogin; // optional: onOpenAccount stands in
    std::function<void()> onOpenPlaySettings;
    std::function<void()> onVersionTap; // optional: an inert version label
    bool hasSession = false;
    QString accountLabel;
};

// The navigation bar along the right edge: narrow (72, icons only) or wide (244, with labels and
// the account tile), animating between the two itself; the owner decides the form (it widens the
// bar while the pointer rests on it) and keeps its content clear of it. Every control raises one
// of the owner's callbacks.
class RightSidebar : public QWidget
{
    Q_OBJECT
public:
    explicit RightSidebar(RightSidebarParams params, QWidget *parent = nullptr);
    ~RightSidebar() override;

    // Rebuilds with new parameters; a change of `expanded` animates.
    void setParams(RightSidebarParams params);
    const RightSidebarParams &params() const { return m_params; }
    void setExpanded(bool expanded);
    bool expanded() const { return m_params.expanded; }

    // The destinations shown: all seven in order, without 3 and 4 unless signed in.
    static QList<SidebarNavItem> visibleItems(bool hasSession);

    // How the column is shared at one height: the account tile's slot (kept in both forms), the
    // tile in it, and the destinations' rows. Every destination stays in view at every height
    // from the window's minimum up: where the full slot and rows do not fit, the rows shrink a
    // little, then the tile takes its compact form, and only then the slot gives way. It depends
    // on the height and the session only, never on the form, so no destination moves while the
    // bar widens under a resting pointer; the room of the version label is counted whether it is
    // shown yet or not, so its arrival moves nothing either.
    struct Fit
    {
        int slotHeight = 0; // 0: no tile in either form
        int tileHeight = 0;
        bool compactTile = false;
        int rowHeight = 0;
        int rowGap = 0;
        bool operator==(const Fit &) const = default;
    };
    static Fit fitFor(int height, bool hasSession);
    Fit fit() const { return m_fit; }

    // Motion state (0 narrow … 1 wide) read by the parts while they draw.
    qreal expansion() const;
    qreal tileOpacity() const;
    qreal labelOpacity() const;

    static constexpr int kNarrowWidth = 72;
    static constexpr int kWideWidth = 244;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The width now drawn (every animation step).
    void currentWidthChanged(int width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Up and Down move along the destinations.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class RightSidebarVersionLoad;
    // The installed version, trimmed, or empty while unknown.
    QString versionValue() const { return m_version.value_or(QString()).trimmed(); }
    void rebuild();
    void rebuildQuickActions();
    void relayout();
    void syncHover();
    void animationStep();
    void loadVersion();

    RightSidebarParams m_params;
    std::optional<QString> m_version;
    Motion::Tween *m_expansion;
    Motion::Tween *m_tileOpacity;
    Motion::Tween *m_labelOpacity;
    SidebarAccountTile *m_tile = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QList<SidebarNavButton *> m_navButtons;
    QList<SidebarQuickAction *> m_quickActions;
    bool m_quickActionsForSession = false;
    SidebarVersionLabel *m_versionLabel = nullptr;
    Fit m_fit;
};

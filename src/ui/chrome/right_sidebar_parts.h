#pragma once

#include "ui/chrome/chrome_controls.h"
#include "ui/chrome/right_sidebar.h"

// The pieces of the right sidebar (private to it). Each reads the sidebar's motion state while it
// draws, so every part moves in step with the sidebar's width.

// Room of a label beside an icon: its width follows the expansion up to `labelWidth`, the text
// fades with the label opacity, aligned right and clipped.
struct SidebarRowMetrics
{
    int labelWidth; // 154 for a destination, 150 for a shortcut
    int labelLeft; // 44 / 46: where the label's room begins
    int labelRight; // 12 / 14: room kept at the right edge
    int iconLead; // 12 / 14: before the icon in the wide form
    int iconSize;
};

// A destination: filled with the primary colour when selected.
class SidebarNavButton : public ChromeControls::PaintedButton
{
    Q_OBJECT
public:
    SidebarNavButton(const RightSidebar *sidebar, SidebarNavItem item, QWidget *parent);
    const SidebarNavItem &item() const { return m_item; }
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    static constexpr int kHeight = 48;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const RightSidebar *m_sidebar;
    SidebarNavItem m_item;
    bool m_selected = false;
};

// A shortcut, 52 high, outlined on a dark fill.
class SidebarQuickAction : public ChromeControls::PaintedButton
{
    Q_OBJECT
public:
    SidebarQuickAction(const RightSidebar *sidebar, QString iconAsset, const QString &label, QWidget *parent);
    static constexpr int kHeight = 52;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const RightSidebar *m_sidebar;
    QString m_iconAsset;
};

// The account tile, 86 high: a round avatar and two lines; amber while signed in, cyan while not.
// Compact (in a short bar): 52 high, a smaller avatar and smaller lines.
class SidebarAccountTile : public ChromeControls::PaintedButton
{
    Q_OBJECT
public:
    SidebarAccountTile(const RightSidebar *sidebar, QWidget *parent);
    void setAccount(bool hasSession, const QString &accountLabel);
    void setCompact(bool compact);
    bool compact() const { return m_compact; }
    QString firstLine() const;
    QString secondLine() const;
    static constexpr int kHeight = 86;
    static constexpr int kSlotHeight = 100;
    static constexpr int kCompactHeight = 52;
    static constexpr int kCompactSlotHeight = 62;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const RightSidebar *m_sidebar;
    bool m_hasSession = false;
    bool m_compact = false;
    QString m_accountLabel;
};

// The version at the foot: "نسخه " and the version in the wide form, the bare version when narrow.
class SidebarVersionLabel : public ChromeControls::PaintedButton
{
    Q_OBJECT
public:
    SidebarVersionLabel(const RightSidebar *sidebar, QWidget *parent);
    void setContent(const QString &version, bool wide, bool tappable);
    QString shownText() const { return text(); }
    bool tappable() const { return m_tappable; }
    static constexpr int kHeight = 22;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const RightSidebar *m_sidebar;
    bool m_wide = false;
    bool m_tappable = false;
};

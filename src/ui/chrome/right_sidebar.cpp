#include "ui/chrome/right_sidebar.h"
#include "ui/theme/app_theme.h"

#include "core/async/guarded.h"
#include "core/async/detached.h"
#include "core/version/app_versioning.h"
#include "ui/chrome/right_sidebar_parts.h"
#include "ui/keyboard_navigation.h"
#include "ui/motion.h"

#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QtMath>

namespace {

constexpr std::chrono::milliseconds kWidthChange{430};
constexpr std::chrono::milliseconds kTileFade{200};
constexpr std::chrono::milliseconds kLabelFade{180};
constexpr int kMarginWide = 10;
constexpr int kMarginNarrow = 8;
constexpr int kMarginVertical = 14;
constexpr int kNavGap = 8;
// The least the destinations' rows and their gaps shrink to in a short bar, and the least beside
// the full account tile.
constexpr int kRowLeast = 36;
constexpr int kNavGapLeast = 4;
constexpr int kRowFullTileLeast = 40;
constexpr int kGap = 10;
constexpr QRgb kFill = AppTheme::Colors::sidebarFill;
constexpr QRgb kEdgeLine = AppTheme::withAlpha(AppTheme::Colors::veil, 0x14);

// Shared by every sidebar of the process: set by the first successful load, never cleared.
std::optional<QString> g_cachedVersion;

} // namespace

class RightSidebarVersionLoad
{
public:
    static QCoro::Task<> run(Guarded<RightSidebar> sidebar)
    {
        const std::optional<QString> loaded = co_await AppVersioning::loadDisplayVersion();
        if (!loaded || loaded->isEmpty())
            co_return; // no retry in this sidebar; the next one tries again
        g_cachedVersion = *loaded;
        if (!sidebar)
            co_return;
        sidebar->m_version = *loaded;
        sidebar->rebuild();
    }
};

QList<SidebarNavItem> RightSidebar::visibleItems(bool hasSession)
{
    static const QList<SidebarNavItem> all{
        {Section::home, QStringLiteral("صفحه اصلی"), QStringLiteral("assets/icons/ic_bottom_home.svg")},
        {Section::archive, QStringLiteral("آرشیو"), QStringLiteral("assets/icons/ic_bottom_archive.svg")},
        {Section::artists, QStringLiteral("هنرمندان"), QStringLiteral("assets/icons/ic_artists_group.svg")},
        {Section::history, QStringLiteral("سابقه پخش"), QStringLiteral("assets/icons/ic_history.svg")},
        {Section::watchlist, QStringLiteral("نشان شده ها"), QStringLiteral("assets/icons/ic_watchlist_off.svg")},
        {Section::lists, QStringLiteral("لیست ها"), QStringLiteral("assets/icons/ic_panel_lists.svg")},
        {Section::downloads, QStringLiteral("دانلودها"), QStringLiteral("assets/icons/ic_bottom_download.svg")},
    };
    QList<SidebarNavItem> out;
    for (const SidebarNavItem &item : all) {
        if (!hasSession && (item.section == Section::history || item.section == Section::watchlist))
            continue;
        out.append(item);
    }
    return out;
}

RightSidebar::RightSidebar(RightSidebarParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)),
      m_expansion(new Motion::Tween(m_params.expanded ? 1 : 0, kWidthChange, Motion::easeInOutCubicEmphasized(), this)),
      m_tileOpacity(new Motion::Tween(m_params.expanded ? 1 : 0, kTileFade, Motion::easeOutCubic(), this)),
      m_labelOpacity(new Motion::Tween(m_params.expanded ? 1 : 0, kLabelFade, Motion::easeOutCubic(), this))
{
    setObjectName(QStringLiteral("rightSidebar"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    // The tile's slot clips the tile while its height animates.
    auto *slot = new QWidget(this);
    slot->setObjectName(QStringLiteral("sidebarAccountSlot"));
    m_tile = new SidebarAccountTile(this, slot);
    connect(m_tile, &QAbstractButton::clicked, this, [this] {
        if (m_params.expanded && m_params.onOpenAccount)
            m_params.onOpenAccount();
    });

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("sidebarScroll"));
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    m_list = new QWidget;
    m_list->setAttribute(Qt::WA_TranslucentBackground);
    m_list->installEventFilter(this);
    m_scroll->setWidget(m_list);

    m_versionLabel = new SidebarVersionLabel(this, this);
    connect(m_versionLabel, &QAbstractButton::clicked, this, [this] {
        if (m_params.onVersionTap)
            m_params.onVersionTap();
    });

    for (Motion::Tween *tween : {m_expansion, m_tileOpacity, m_labelOpacity})
        connect(tween, &Motion::Tween::valueChanged, this, &RightSidebar::animationStep);

    if (g_cachedVersion && !g_cachedVersion->trimmed().isEmpty())
        m_version = g_cachedVersion;
    setFixedWidth(m_params.expanded ? kWideWidth : kNarrowWidth);
    rebuild();
    if (!m_version)
        Detached::run(this, RightSidebarVersionLoad::run(Guarded(this)));
}

RightSidebar::~RightSidebar() = default;

void RightSidebar::setParams(RightSidebarParams params)
{
    const bool wasExpanded = m_params.expanded;
    m_params = std::move(params);
    if (wasExpanded != m_params.expanded) {
        const double target = m_params.expanded ? 1.0 : 0.0;
        m_expansion->set(target);
        m_tileOpacity->set(target);
        m_labelOpacity->set(target);
    }
    rebuild();
}

void RightSidebar::setExpanded(bool expanded)
{
    if (expanded == m_params.expanded)
        return;
    RightSidebarParams next = m_params;
    next.expanded = expanded;
    setParams(std::move(next));
}

qreal RightSidebar::expansion() const
{
    return qBound(0.0, m_expansion->value(), 1.0);
}

qreal RightSidebar::tileOpacity() const
{
    return qBound(0.0, m_tileOpacity->value(), 1.0);
}

qreal RightSidebar::labelOpacity() const
{
    return qBound(0.0, m_labelOpacity->value(), 1.0);
}

QSize RightSidebar::sizeHint() const
{
    return {width(), 600};
}

QSize RightSidebar::minimumSizeHint() const
{
    return {kNarrowWidth, 0};
}

void RightSidebar::rebuild()
{
    m_tile->setAccount(m_params.hasSession, m_params.accountLabel);
    m_tile->setCursor(m_params.expanded ? Qt::PointingHandCursor : Qt::ArrowCursor);

    const QList<SidebarNavItem> items = visibleItems(m_params.hasSession);
    bool same = items.size() == m_navButtons.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = m_navButtons[i]->item().section == items[i].section;
    if (!same) {
        qDeleteAll(m_navButtons);
        m_navButtons.clear();
        for (const SidebarNavItem &item : items) {
            auto *button = new SidebarNavButton(this, item, m_list);
            const Section section = item.section;
            connect(button, &QAbstractButton::clicked, this, [this, section] {
                if (m_params.onSelected)
                    m_params.onSelected(section);
            });
            button->show();
            m_navButtons.append(button);
        }
    }
    for (SidebarNavButton *button : std::as_const(m_navButtons))
        button->setSelected(m_params.selected == button->item().section);

    // The shortcuts depend only on the session; kept otherwise, so the one under the pointer keeps
    // its hover look when the form changes.
    if (m_quickActionsForSession != m_params.hasSession || m_quickActions.isEmpty())
        rebuildQuickActions();

    const QString version = versionValue();
    m_versionLabel->setVisible(!version.isEmpty());
    m_versionLabel->setContent(version, m_params.expanded, bool(m_params.onVersionTap));
    relayout();
    update();
}

void RightSidebar::rebuildQuickActions()
{
    m_quickActionsForSession = m_params.hasSession;
    qDeleteAll(m_quickActions);
    m_quickActions.clear();
    auto addAction = [this](const QString &name, const QString &asset, const QString &label,
                            std::function<void()> onTap) {
        auto *action = new SidebarQuickAction(this, asset, label, this);
        action->setObjectName(name);
        connect(action, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
            if (onTap)
                onTap();
        });
        action->show();
        m_quickActions.append(action);
    };
    if (m_params.hasSession) {
        addAction(QStringLiteral("sidebarPlaySettings"), QStringLiteral("assets/icons/ic_panel_playset.svg"),
                  QStringLiteral("تنظیمات پخش"), [this] {
                      if (m_params.onOpenPlaySettings)
                          m_params.onOpenPlaySettings();
                  });
    } else {
        addAction(QStringLiteral("sidebarSignIn"), QStringLiteral("assets/icons/ic_account_username.svg"),
                  QStringLiteral("ورود / عضویت"), [this] {
                      if (m_params.onOpenAccount)
                          m_params.onOpenAccount();
                  });
        addAction(QStringLiteral("sidebarEasyLogin"), QStringLiteral("assets/icons/ic_account_easy_login.svg"),
                  QStringLiteral("ورود آسان"), [this] {
                      if (m_params.onEasyLogin)
                          m_params.onEasyLogin();
                      else if (m_params.onOpenAccount)
                          m_params.onOpenAccount();
                  });
    }
}

// Controls that grow or appear under a resting pointer get no enter or leave of their own: each
// step looks where the pointer is, so only the control under it shows the hover look.
void RightSidebar::syncHover()
{
    // Only our own controls are looked at, by their own rectangles: nothing is asked of the
    // application's other windows while the shell may still be building.
    const QPoint pointer = QCursor::pos();
    if (!isVisible() || !rect().contains(mapFromGlobal(pointer)))
        return; // the pointer is elsewhere: the enter and leave events stand
    for (ChromeControls::PaintedButton *button : findChildren<ChromeControls::PaintedButton *>())
        button->setHovered(button->isVisible() && button->rect().contains(button->mapFromGlobal(pointer)));
}

void RightSidebar::animationStep()
{
    const int w = qRound(kNarrowWidth + (kWideWidth - kNarrowWidth) * expansion());
    if (w != width()) {
        setFixedWidth(w);
        Q_EMIT currentWidthChanged(w);
    } else {
        relayout();
    }
    syncHover();
    for (QWidget *child : findChildren<QWidget *>())
        child->update();
}

void RightSidebar::resizeEvent(QResizeEvent *)
{
    relayout();
}

void RightSidebar::relayout()
{
    const qreal t = expansion();
    const int margin = qRound(kMarginNarrow + (kMarginWide - kMarginNarrow) * t);
    const int inner = qMax(0, width() - 2 * margin);

    m_fit = fitFor(height(), m_params.hasSession);

    // Top: the account tile's slot. Its room is kept in both forms: the tile grows into it (clipped)
    // while the destinations below stay where they are, so the one under the pointer never moves.
    int top = kMarginVertical;
    const int slotHeight = qRound(m_fit.slotHeight * t);
    QWidget *slot = m_tile->parentWidget();
    slot->setGeometry(margin, top, inner, slotHeight);
    m_tile->setCompact(m_fit.compactTile);
    m_tile->setVisible(m_fit.slotHeight > 0);
    m_tile->setGeometry(0, 0, inner, m_tile->height());
    top += m_fit.slotHeight;

    // Bottom, upwards: the version label, the shortcuts and their gaps.
    int bottom = height() - kMarginVertical;
    if (m_versionLabel->isVisibleTo(this)) {
        m_versionLabel->setGeometry(0, bottom - SidebarVersionLabel::kHeight, width(), SidebarVersionLabel::kHeight);
        bottom -= SidebarVersionLabel::kHeight + kGap;
    }
    if (m_params.hasSession) {
        bottom -= kGap; // the gap that always follows the play-settings shortcut
        m_quickActions[0]->setGeometry(margin, bottom - SidebarQuickAction::kHeight, inner,
                                       SidebarQuickAction::kHeight);
        bottom -= SidebarQuickAction::kHeight + kGap;
    } else {
        for (int i = int(m_quickActions.size()) - 1; i >= 0; --i) {
            m_quickActions[i]->setGeometry(margin, bottom - SidebarQuickAction::kHeight, inner,
                                           SidebarQuickAction::kHeight);
            bottom -= SidebarQuickAction::kHeight + kGap;
        }
    }

    // The destinations over what is left.
    m_scroll->setGeometry(margin, top, inner, qMax(0, bottom - top));
    int y = 0;
    for (SidebarNavButton *button : std::as_const(m_navButtons)) {
        button->setFixedHeight(m_fit.rowHeight);
        button->setGeometry(0, y, inner, m_fit.rowHeight);
        y += m_fit.rowHeight + m_fit.rowGap;
    }
    m_list->setFixedSize(inner, qMax(0, y - m_fit.rowGap));
}

RightSidebar::Fit RightSidebar::fitFor(int height, bool hasSession)
{
    const int destinations = int(visibleItems(hasSession).size());
    // Below the destinations: the shortcuts with their gaps and the version label with its gap
    // (counted even before the version is known), above them the top margin.
    const int shortcuts =
        hasSession ? 2 * kGap + SidebarQuickAction::kHeight : 2 * (SidebarQuickAction::kHeight + kGap);
    const int room = height - 2 * kMarginVertical - shortcuts - (SidebarVersionLabel::kHeight + kGap);
    // The rows from their full 48 (8 apart) down to a floor; the gap shrinks with them.
    const auto rowsIn = [destinations](int space, int floor, Fit &fit) {
        for (int row = SidebarNavButton::kHeight; row >= floor; --row) {
            const int gap =
                kNavGapLeast + (row - kRowLeast) * (kNavGap - kNavGapLeast) / (SidebarNavButton::kHeight - kRowLeast);
            if (destinations * row + (destinations - 1) * gap <= space) {
                fit.rowHeight = row;
                fit.rowGap = gap;
                return true;
            }
        }
        return false;
    };
    Fit fit;
    // The full tile while the rows need not shrink below 40.
    fit.slotHeight = SidebarAccountTile::kSlotHeight;
    fit.tileHeight = SidebarAccountTile::kHeight;
    if (rowsIn(room - fit.slotHeight, kRowFullTileLeast, fit))
        return fit;
    // The compact tile.
    fit.slotHeight = SidebarAccountTile::kCompactSlotHeight;
    fit.tileHeight = SidebarAccountTile::kCompactHeight;
    fit.compactTile = true;
    if (rowsIn(room - fit.slotHeight, kRowLeast, fit))
        return fit;
    // No tile (lower than the home shell's window can be): the rows as large as still fits, and at
    // their least the list is cut.
    fit = Fit();
    if (!rowsIn(room, kRowLeast, fit)) {
        fit.rowHeight = kRowLeast;
        fit.rowGap = kNavGapLeast;
    }
    return fit;
}

bool RightSidebar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const QList<QWidget *> rows(m_navButtons.cbegin(), m_navButtons.cend());
        if (KeyboardNavigation::handleLineKey(static_cast<QKeyEvent *>(event), rows, Qt::Vertical, layoutDirection()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void RightSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(kFill));
    p.fillRect(QRect(0, 0, 1, height()), QColor::fromRgba(kEdgeLine));
}

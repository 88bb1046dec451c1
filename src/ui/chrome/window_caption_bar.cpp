/*
 * Draws the caption strip and turns its mouse input into asynchronous DesktopShell calls. The drag
 * area and the buttons hold no window logic: their callbacks and click signals land in
 * WindowCaptionBar, which starts the calls through Detached::run. Answers that change the bar come
 * back through the coroutines of CaptionBarTasks, which call its private setters. The title
 * depends on g_cachedVersion, which the bars of the process share, and the maximise button on the
 * shell's last answer, first asked for after a visible paint.
 */
#include "ui/chrome/window_caption_bar.h"

#include "core/async/guarded.h"
#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/platform/desktop_shell.h"
#include "core/version/app_versioning.h"
#include "ui/chrome/chrome_controls.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <optional>

namespace {

constexpr QRgb kStripFill = AppTheme::Colors::captionBarFill;
constexpr QRgb kButtonHover = AppTheme::Colors::captionButtonHover; // the dark fill of minimise and maximise
constexpr QRgb kCloseHover = AppTheme::Colors::captionCloseHover;
constexpr int kButtonWidth = 46;
constexpr int kIconSize = 18;
constexpr int kLogoSize = 24;
constexpr int kLogoGap = 8;
constexpr int kLeadingRoom = 12;

// Shared by every caption bar of the process: set by the first successful load, never cleared.
std::optional<QString> g_cachedVersion;

// "Tarvio v" and the version, or the bare name while none is known.
QString titleFor(const QString &version)
{
    return version.isEmpty() ? QStringLiteral("Tarvio") : QStringLiteral("Tarvio v") + version;
}

} // namespace

// One caption button: 46 × 42, a white icon of 18; the hover colour fills it under the pointer.
class CaptionActionButton final : public ChromeControls::PaintedButton
{
public:
    CaptionActionButton(const QString &tooltip, QString iconName, QRgb hoverColor, QWidget *parent)
        : PaintedButton(parent), m_iconName(std::move(iconName)), m_hoverColor(hoverColor)
    {
        setFixedSize(kButtonWidth, WindowCaptionBar::kHeight);
        setCursor(Qt::ArrowCursor);
        // Keeps the button out of the tab order and lets a click leave keyboard focus where it
        // was.
        setFocusPolicy(Qt::NoFocus);
        setTooltipText(tooltip);
    }
    void setTooltipText(const QString &tooltip)
    {
        setToolTip(tooltip);
        setAccessibleName(tooltip);
    }
    void setIconName(const QString &name)
    {
        m_iconName = name;
        update();
    }
    QString iconName() const { return m_iconName; }
    QRgb hoverColor() const { return m_hoverColor; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (hovered())
            p.fillRect(rect(), QColor::fromRgba(m_hoverColor));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Centres the icon: 46 by 42 less 18 puts its corner at (14, 12). The device pixel ratio
        // goes along so that the icon suits the screen's resolution.
        p.drawPixmap(QPointF((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0),
                     ChromeControls::icon(ChromeControls::iconPath(m_iconName), kIconSize,
                                          AppTheme::color(AppTheme::Colors::onSurface), devicePixelRatioF()));
    }

private:
    QString m_iconName;
    QRgb m_hoverColor;
};

// The drag area: logo and title; a drag moves the window, a double click toggles maximise. The
// title is painted, and given to screen readers as the area's name.
class CaptionDragArea final : public QWidget
{
public:
    explicit CaptionDragArea(WindowCaptionBar *bar) : QWidget(bar)
    {
        setObjectName(QStringLiteral("captionDragArea"));
        setCursor(Qt::SizeAllCursor);
    }
    void setTitle(const QString &title)
    {
        m_title = title;
        setAccessibleName(title);
        update();
    }
    std::function<void()> onDoubleClick;
    std::function<void()> onDragStart;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        const QPixmap logo = ChromeControls::logo();
        // In a height of 42 the logo spans x 12 to 36 and y 9 to 33, and the title starts at 44. A
        // null logo leaves its space empty, so the title does not shift.
        const QRectF logoRect(kLeadingRoom, (height() - kLogoSize) / 2.0, kLogoSize, kLogoSize);
        if (!logo.isNull())
            p.drawPixmap(logoRect, logo, QRectF(logo.rect()));
        p.setFont(AppTheme::font(AppTheme::TextRole::labelLarge, -1, 500));
        p.setPen(AppTheme::color(AppTheme::Colors::text));
        const QRectF textRect(logoRect.right() + kLogoGap, 0, qMax<qreal>(0, width() - logoRect.right() - kLogoGap),
                              height());
        // The title reads left to right whatever the interface's direction.
        QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
        option.setTextDirection(Qt::LeftToRight);
        option.setWrapMode(QTextOption::NoWrap);
        p.drawText(textRect, m_title, option);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // A left press arms the drag and clears what the last one left in m_dragStarted, which a
        // release does not reset.
        if (e->button() == Qt::LeftButton) {
            m_pressAt = e->position().toPoint();
            m_pressed = true;
            m_dragStarted = false;
        }
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // The pointer must travel the platform's drag distance, so a shaky click does not move the
        // window, and m_dragStarted limits one press to one onDragStart.
        if (m_pressed && !m_dragStarted
            && (e->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragStarted = true;
            if (onDragStart)
                onDragStart();
        }
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        m_pressed = false;
        e->accept();
    }
    // Qt delivers the second press of a double click here instead of to mousePressEvent(). The
    // base handler, which would forward it there, is not called, so m_pressed stays false and
    // moving during that press starts no drag.
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && onDoubleClick)
            onDoubleClick();
        e->accept();
    }

private:
    QString m_title;
    QPoint m_pressAt;
    bool m_pressed = false;
    bool m_dragStarted = false;
};

// Coroutines that can outlast the call that started them. The Guarded handle is taken by value so
// that it lives in the coroutine's frame, and it is tested after the co_await because the bar may
// be destroyed during the wait.
class CaptionBarTasks
{
public:
    static QCoro::Task<> toggle(Guarded<WindowCaptionBar> bar)
    {
        const bool maximized = co_await DesktopShell::toggleMaximizeWindow();
        if (bar)
            bar->setMaximized(maximized);
    }
    static QCoro::Task<> refresh(Guarded<WindowCaptionBar> bar)
    {
        const bool maximized = co_await DesktopShell::isWindowMaximized();
        if (bar)
            bar->setMaximized(maximized);
    }
    static QCoro::Task<> loadVersion(Guarded<WindowCaptionBar> bar)
    {
        const std::optional<QString> loaded = co_await AppVersioning::loadDisplayVersion();
        // A missing version and one of blanks alone both end as empty. They leave the cache as it
        // was, so a bar built later can try the load again.
        const QString version = loaded.value_or(QString()).trimmed();
        if (version.isEmpty())
            co_return;
        // Stored before the bar is tested, so a load that outlives its bar still serves later
        // ones.
        g_cachedVersion = version;
        if (bar)
            bar->setVersion(version);
    }
};

WindowCaptionBar::WindowCaptionBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("windowCaptionBar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The strip runs left to right whatever the direction of the rest of the interface.
    setLayoutDirection(Qt::LeftToRight);

    m_drag = new CaptionDragArea(this);
    m_drag->onDoubleClick = [this] { toggleMaximize(); };
    m_drag->onDragStart = [this] { Detached::run(this, DesktopShell::startWindowDrag()); };

    m_minimize =
        new CaptionActionButton(QStringLiteral("کمینه کردن"), QStringLiteral("ic_window_minimize"), kButtonHover, this);
    m_minimize->setObjectName(QStringLiteral("captionMinimize"));
    connect(m_minimize, &QAbstractButton::clicked, this,
            [this] { Detached::run(this, DesktopShell::minimizeWindow()); });

    m_maximize = new CaptionActionButton(QStringLiteral("بیشینه کردن"), QStringLiteral("ic_window_maximize"),
                                         kButtonHover, this);
    m_maximize->setObjectName(QStringLiteral("captionMaximize"));
    connect(m_maximize, &QAbstractButton::clicked, this, [this] { toggleMaximize(); });

    m_close = new CaptionActionButton(QStringLiteral("بستن"), QStringLiteral("ic_window_close"), kCloseHover, this);
    m_close->setObjectName(QStringLiteral("captionClose"));
    connect(m_close, &QAbstractButton::clicked, this, [this] { Detached::run(this, DesktopShell::closeWindow()); });

    // A known version needs no load. Otherwise the bare name is set before the load starts, so
    // that it cannot overwrite the result of a load that finishes at once. m_drag must already
    // exist, as setVersion() writes to it.
    if (g_cachedVersion && !g_cachedVersion->trimmed().isEmpty()) {
        m_drag->setTitle(titleFor(g_cachedVersion->trimmed()));
    } else {
        m_drag->setTitle(titleFor(QString()));
        Detached::run(this, CaptionBarTasks::loadVersion(Guarded(this)));
    }
}

WindowCaptionBar::~WindowCaptionBar() = default;

void WindowCaptionBar::toggleMaximize()
{
    // Shared by the button and the double click. The icon changes only when the shell answers with
    // the resulting state, not at the click.
    Detached::run(this, CaptionBarTasks::toggle(Guarded(this)));
}

void WindowCaptionBar::refreshWindowState()
{
    Detached::run(this, CaptionBarTasks::refresh(Guarded(this)));
}

void WindowCaptionBar::setMaximized(bool maximized)
{
    // Text and icon name what a click will do next, not the present state: a maximised window
    // offers restore.
    m_maximize->setTooltipText(maximized ? QStringLiteral("بازگردانی") : QStringLiteral("بیشینه کردن"));
    m_maximize->setIconName(maximized ? QStringLiteral("ic_window_restore") : QStringLiteral("ic_window_maximize"));
}

void WindowCaptionBar::setVersion(const QString &version)
{
    m_drag->setTitle(titleFor(version));
}

void WindowCaptionBar::resizeEvent(QResizeEvent *)
{
    relayout();
}

void WindowCaptionBar::relayout()
{
    // Places the buttons from the right edge inwards and gives the drag area the rest. At a width
    // of 800, close lands at 754, maximise at 708 and minimise at 662, and the drag area is 662
    // wide. At 100, minimise starts at -38 and the drag area gets 0.
    int x = width();
    for (QWidget *button :
         {static_cast<QWidget *>(m_close), static_cast<QWidget *>(m_maximize), static_cast<QWidget *>(m_minimize)}) {
        x -= button->width();
        button->move(x, 0);
    }
    m_drag->setGeometry(0, 0, qMax(0, x), kHeight);
}

void WindowCaptionBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(kStripFill));
    if (!m_firstFrameSeen && isVisible()) {
        // The window's state is asked once the first frame is on screen (a frame drawn off the
        // screen, before the window is shown, is not it).
        m_firstFrameSeen = true;
        // Queued so that the query starts after this paint has returned, since its answer changes
        // the maximise button. The flag, set first, keeps later paints from asking again.
        QMetaObject::invokeMethod(this, &WindowCaptionBar::refreshWindowState, Qt::QueuedConnection);
    }
}

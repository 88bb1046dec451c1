/*
 * Shows the archive menu under a pill of the command bar: tabs, a scrolling grid and a footer over
 * a blurred picture of the page. CategoryMegaMenu::open() gathers the lists, takes the picture and
 * hands the menu to the overlay host; the MegaMenuPanel inside lays out and paints the parts. A
 * choice goes from grid or footer through the panel's callbacks to the menu, which closes first
 * and then calls the callback from the bar's parameters. m_closing is the latch between these
 * paths: once set, further choices, list refreshes and new pictures of the page are dropped.
 */
#include "ui/chrome/category_mega_menu.h"

#include "core/async/guarded.h"
#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "ui/chrome/category_mega_menu_parts.h"
#include "ui/chrome/right_sidebar.h"
#include "ui/chrome/top_command_bar.h"
#include "ui/keyboard_navigation.h"
#include "ui/motion.h"
#include "ui/overlay_host.h"
#include "ui/state_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QtMath>
#include <cmath>
#include <vector>

namespace {

constexpr qreal kGapUnderAnchor = 12;
constexpr qreal kBottomRoom = 410;
constexpr qreal kRightMin = 18;
constexpr qreal kRightMax = 52;
constexpr qreal kSideRoom = 56;
constexpr qreal kMaxWidth = 860;
constexpr QRgb kBarrier = AppTheme::withAlpha(AppTheme::Colors::scrim, 0x26);
constexpr std::chrono::milliseconds kTransition{170};
constexpr qreal kSlide = 0.03;
constexpr qreal kBlurSigma = 18;
constexpr int kBlurDownscale = 4;

// Content area of the panel (left, right, top and bottom inner margins) and its parts.
constexpr int kContentLeft = 16;
constexpr int kContentRight = 18;
constexpr int kContentVertical = 16;
constexpr int kGapBeforeFooter = 12;

// Each name fills both string fields of its entry, so the text shown is also the text reported.
QList<TopCommandArchiveSelection> entriesOf(TopCommandArchiveSection section,
                                            std::initializer_list<const char16_t *> names)
{
    QList<TopCommandArchiveSelection> out;
    out.reserve(int(names.size()));
    for (const char16_t *name : names) {
        const QString text = QString::fromUtf16(name);
        out.append(TopCommandArchiveSelection{section, text, text});
    }
    return out;
}

// What the window shows under its overlays: every visible child but the overlay host, drawn onto
// the window's own background.
QImage grabUnder(QWidget *window, const QWidget *exclude)
{
    // The image is sized in device pixels but painted in logical ones: a window of 800 x 600 at a
    // ratio of 1.5 gives 1200 x 900 pixels, and children can still be drawn at their own pos().
    const qreal dpr = window->devicePixelRatioF();
    QImage image((QSizeF(window->size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(window->palette().color(QPalette::Window));
    QPainter p(&image);
    for (QObject *child : window->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        // Child widgets that are windows of their own, such as dialogs, are not part of this
        // window's picture.
        if (!w || w == exclude || w->isWindow() || !w->isVisible())
            continue;
        w->render(&p, w->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    return image;
}

} // namespace

// Works from the right edge of the window. For a window of 1280 x 800 and an anchor ending at x
// 1240, y 60, the top is 72, the right gap 40 and the width 860, so the panel starts at x 380. In
// a low window the top moves up to keep kBottomRoom below it: at a height of 450 it is 40.
QRectF megaMenuPanelRect(const QSizeF &window, const QRectF &anchor, qreal sidebarRoom)
{
    const qreal w = window.width();
    const qreal h = window.height();
    const qreal top = qMin(anchor.bottom() + kGapUnderAnchor, h - kBottomRoom);
    qreal right = qBound(kRightMin, w - anchor.right(), kRightMax);
    qreal width = qMin(w - kSideRoom, kMaxWidth);
    if (sidebarRoom > 0) {
        // The panel moves clear of the sidebar and then gives up width to keep kRightMin free on
        // the left. With a room of 80, a window 900 wide and a gap of 40, the right gap becomes 98
        // and the width 784, which leaves 18 on the left. The width stops at 0 in very narrow
        // windows.
        right = qMax(right, sidebarRoom + kRightMin);
        width = qMax<qreal>(0, qMin(width, w - right - kRightMin));
    }
    return QRectF(w - right - width, top, width, MegaMenuPanel::kHeight);
}

int megaMenuGridColumns(qreal width)
{
    if (width >= 620)
        return 4;
    if (width >= 460)
        return 3;
    return 2;
}

// open() uses this list when the bar brings no movie genres.
QList<TopCommandArchiveSelection> builtInMovieGenres()
{
    return entriesOf(TopCommandArchiveSection::movieArchive,
                     {u"درام",     u"عاشقانه", u"علمی تخیلی", u"مستند",   u"کمدی",   u"ماجراجویی",   u"بیوگرافی",
                      u"جنگی",     u"اکشن",    u"ترسناک",     u"انیمیشن", u"آهنگ",   u"هیجان انگیز", u"رازآلود",
                      u"خانوادگی", u"ورزشی",   u"جنایی",      u"فانتزی",  u"تاریخی", u"موزیکال"});
}

// The same for series, without the movie list's music, sport and musical entries.
QList<TopCommandArchiveSelection> builtInSeriesGenres()
{
    return entriesOf(TopCommandArchiveSection::seriesArchive,
                     {u"درام", u"عاشقانه", u"علمی تخیلی", u"مستند", u"کمدی", u"ماجراجویی", u"بیوگرافی", u"جنگی",
                      u"اکشن", u"ترسناک", u"انیمیشن", u"هیجان انگیز", u"رازآلود", u"خانوادگی", u"جنایی", u"فانتزی",
                      u"تاریخی"});
}

// Gaussian blur on a shrunken copy. The result stays small, and the painter stretches it when
// drawing. sigma counts in source pixels: 18 with a downscale of 4 becomes 4.5, a radius of 14 and
// a kernel of 29 weights. Blurring rows and then columns reads 58 pixels for each result instead
// of 841.
QImage blurredCopy(const QImage &source, qreal sigma, int downscale)
{
    if (source.isNull())
        return QImage();
    // Guards the divisions below against zero; the lower bound of one pixel then keeps the scaled
    // image valid.
    downscale = qMax(1, downscale);
    const QSize small(qMax(1, source.width() / downscale), qMax(1, source.height() / downscale));
    QImage img = source.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal s = sigma / downscale;
    // So small a blur would hardly show, and a sigma of 0 would divide by zero in the kernel.
    if (s < 0.3)
        return img;
    const int radius = qCeil(s * 3);
    std::vector<float> kernel(2 * radius + 1);
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[i + radius] = std::exp(-(i * i) / float(2 * s * s));
        sum += kernel[i + radius];
    }
    // The weights must add up to 1, or the picture would turn brighter or darker.
    for (float &k : kernel)
        k /= sum;

    const int w = img.width();
    const int h = img.height();
    QImage tmp(img.size(), QImage::Format_ARGB32_Premultiplied);
    // Works on premultiplied values, so transparent pixels add no colour of their own. At the
    // borders the nearest edge pixel is repeated: at x 0, offsets -3 to 0 all read pixel 0. in and
    // out must be different images, because each result still needs its unblurred neighbours.
    auto pass = [&](const QImage &in, QImage &out, bool horizontal) {
        for (int y = 0; y < h; ++y) {
            auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < w; ++x) {
                float a = 0, r = 0, g = 0, b = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int sx = horizontal ? qBound(0, x + k, w - 1) : x;
                    const int sy = horizontal ? y : qBound(0, y + k, h - 1);
                    const QRgb px = reinterpret_cast<const QRgb *>(in.constScanLine(sy))[sx];
                    const float f = kernel[k + radius];
                    a += qAlpha(px) * f;
                    r += qRed(px) * f;
                    g += qGreen(px) * f;
                    b += qBlue(px) * f;
                }
                dst[x] = qRgba(qRound(r), qRound(g), qRound(b), qRound(a));
            }
        }
    };
    // The second pass writes back into img, whose content is no longer needed once tmp holds the
    // first pass.
    pass(img, tmp, true);
    pass(tmp, img, false);
    return img;
}

// ---- panel ----

MegaMenuPanel::MegaMenuPanel(TopCommandArchiveSection section, MegaMenuLists lists, QWidget *parent)
    : QWidget(parent), m_section(section), m_lists(std::move(lists))
{
    setObjectName(QStringLiteral("megaMenuPanel"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);

    // The order must match the numeric values of TopCommandArchiveSection: rebuild() selects tab i
    // when i equals int(section).
    static const struct
    {
        TopCommandArchiveSection section;
        const char16_t *label;
    } tabs[] = {
        {TopCommandArchiveSection::categories, u"دسته بندی"},
        {TopCommandArchiveSection::movieArchive, u"آرشیو فیلم ها"},
        {TopCommandArchiveSection::seriesArchive, u"آرشیو سریال ها"},
        {TopCommandArchiveSection::countries, u"کشورها"},
        {TopCommandArchiveSection::languages, u"زبان ها"},
    };
    for (const auto &t : tabs) {
        auto *tab = new MegaMenuTab(QString::fromUtf16(t.label), this);
        tab->setObjectName(QStringLiteral("megaMenuTab%1").arg(int(t.section)));
        const TopCommandArchiveSection s = t.section;
        // The callback is looked up at click time, so the owner can set it after the panel is
        // built, as CategoryMegaMenu does.
        connect(tab, &QAbstractButton::clicked, this, [this, s] {
            if (onSectionChanged)
                onSectionChanged(s);
        });
        m_tabs.append(tab);
    }

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("megaMenuScroll"));
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutParts() sets the grid's size itself; a resizable scroll area would override it.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    m_grid = new MegaMenuGrid;
    m_grid->onSelect = [this](const TopCommandArchiveSelection &entry) {
        if (onSelect)
            onSelect(entry);
    };
    // The grid was created without a parent; from here the scroll area owns it.
    m_scroll->setWidget(m_grid);

    StateView::Content emptyText;
    emptyText.title = QStringLiteral("فعلا آیتمی برای نمایش دریافت نشد");
    emptyText.message = QStringLiteral("بعد از دریافت داده، این بخش به صورت خودکار کامل می شود.");
    m_empty = new StateView(StateView::Look::menu, StateView::Kind::empty, emptyText, this);

    auto *footer = new MegaMenuFooter(this);
    footer->onAction = [this](TopCommandMenuAction action) {
        if (onMenuAction)
            onMenuAction(action);
    };
    // layoutParts() casts this pointer back with static_cast, so nothing but a MegaMenuFooter may
    // be stored in it.
    m_footer = footer;

    // Comes last, because it touches the tabs, grid, scroll area, empty view and footer. The lists
    // go in as a copy, so rebuild() can move them back into m_lists.
    rebuild(m_section, m_lists);
}

// Switches the panel to a section or to new lists. Each call scrolls back to the top and shows
// either the grid or the empty view. The layout runs at the end because the grid's height depends
// on its entries.
void MegaMenuPanel::rebuild(TopCommandArchiveSection section, MegaMenuLists lists)
{
    m_section = section;
    m_lists = std::move(lists);
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setSelected(i == int(section));
    const auto &entries = m_lists.of(section);
    m_grid->setEntries(entries);
    m_scroll->verticalScrollBar()->setValue(0);
    const bool empty = entries.isEmpty();
    m_scroll->setVisible(!empty);
    m_empty->setVisible(empty);
    layoutParts();
}

// sourceRect is in pixels of the blurred image, not of the window; paintEvent() stretches that
// part over the whole panel.
void MegaMenuPanel::setBackdrop(QImage blurred, QRectF sourceRect)
{
    m_backdrop = std::move(blurred);
    m_backdropSource = sourceRect;
    update();
}

void MegaMenuPanel::resizeEvent(QResizeEvent *)
{
    layoutParts();
}

void MegaMenuPanel::layoutParts()
{
    const int w = width();
    const int h = height();
    // Tab column at the right edge.
    const int tabLeft = w - kTabColumnWidth + 12;
    const int tabWidth = kTabColumnWidth - 24;
    int y = kContentVertical;
    for (MegaMenuTab *tab : std::as_const(m_tabs)) {
        tab->setGeometry(tabLeft, y, tabWidth, MegaMenuTab::kHeight);
        y += MegaMenuTab::kHeight + 8;
    }
    // Content area left of the tab column and its separating line.
    const int areaLeft = kContentLeft;
    // The single pixel is the separating line that paintEvent() draws beside the tab column.
    const int areaRight = w - kTabColumnWidth - 1 - kContentRight;
    const int areaWidth = qMax(0, areaRight - areaLeft);
    auto *footer = static_cast<MegaMenuFooter *>(m_footer);
    // The footer's height depends on its width, so it is measured first and set at the bottom; the
    // list gets what remains above it, and never a negative height.
    const int footerHeight = footer->heightForWidth(areaWidth);
    const int footerTop = h - kContentVertical - footerHeight;
    footer->setGeometry(areaLeft, footerTop, areaWidth, footerHeight);
    const QRect list(areaLeft, kContentVertical, areaWidth, qMax(0, footerTop - kGapBeforeFooter - kContentVertical));
    m_scroll->setGeometry(list);
    m_empty->setGeometry(list);
    // At least as tall as the visible list, and taller when the entries need it, which is what
    // makes the area scroll.
    m_grid->setFixedSize(list.width(), qMax(list.height(), m_grid->heightForWidth(list.width())));
}

// Lets the open section follow the keyboard. When a key has moved the focus to another tab, that
// tab is clicked and takes the same path as the mouse: onSectionChanged, setSection(), rebuild().
// If the focus stays where it was, for instance at the end of the column, nothing is rebuilt and
// the scroll position survives.
void MegaMenuPanel::keyPressEvent(QKeyEvent *event)
{
    const QList<QWidget *> tabs(m_tabs.cbegin(), m_tabs.cend());
    const int before = KeyboardNavigation::focusedIndex(tabs);
    if (KeyboardNavigation::handleLineKey(event, tabs, Qt::Vertical, layoutDirection())) {
        const int now = KeyboardNavigation::focusedIndex(tabs);
        if (now >= 0 && now != before)
            m_tabs[now]->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MegaMenuPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    p.save();
    // The clip gives the fills their round corners. It is lifted again before the outline is
    // drawn, since it would cut into the outline's outer half.
    p.setClipPath(path);
    if (!m_backdrop.isNull())
        p.drawImage(QRectF(rect()), m_backdrop, m_backdropSource);
    // Translucent dark fill over the blurred page, a shade darker behind the tabs.
    p.fillRect(rect(), QColor::fromRgba(AppTheme::withAlpha(AppTheme::Colors::surface, 0xB8)));
    p.fillRect(QRectF(width() - kTabColumnWidth, 0, kTabColumnWidth, height()),
               QColor::fromRgba(AppTheme::withAlpha(AppTheme::Colors::scrim, 0x30)));
    p.fillRect(QRectF(width() - kTabColumnWidth - 1, 0, 1, height()), QColor::fromRgba(AppTheme::Colors::hairline));
    p.restore();
    p.setPen(QPen(QColor::fromRgba(AppTheme::withAlpha(AppTheme::Colors::veil, 0x2E)), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// ---- the open menu ----

CategoryMegaMenu *CategoryMegaMenu::open(TopCommandBar *bar, QWidget *pill)
{
    // Without a bar, a visible pill and an overlay host nothing opens, and the caller gets null.
    if (!bar || !pill || !pill->isVisible())
        return nullptr;
    QWidget *window = pill->window();
    OverlayHost *host = OverlayHost::of(pill);
    if (!window || !host)
        return nullptr;
    const QRectF anchor(QPointF(pill->mapTo(window, QPoint(0, 0))), QSizeF(pill->size()));

    const TopCommandBarParams &params = bar->params();
    // A copy, so the built-in genres filled in below do not reach the bar's own parameters.
    MegaMenuLists lists = params.menus;
    if (lists.movieGenreItems.isEmpty())
        lists.movieGenreItems = builtInMovieGenres();
    if (lists.seriesGenreItems.isEmpty())
        lists.seriesGenreItems = builtInSeriesGenres();
    // Categories have no built-in list; when there are none, the menu starts on the movie genres,
    // which are filled by now.
    const TopCommandArchiveSection start = params.menus.categoryItems.isEmpty() ? TopCommandArchiveSection::movieArchive
                                                                                : TopCommandArchiveSection::categories;

    auto *menu = new CategoryMegaMenu(bar, std::move(lists), start);
    menu->m_window = window;
    // The picture is in device pixels, so sigma grows with the ratio: 18 becomes 36 at a ratio of
    // 2 and the blur looks equally wide.
    menu->m_blurred = blurredCopy(grabUnder(window, host), kBlurSigma * window->devicePixelRatioF(), kBlurDownscale);
    // Set before host->open(), so that a resize during opening finds the size unchanged and does
    // not take the picture a second time.
    menu->m_blurredFor = window->size();

    OverlayOptions options;
    options.barrierColor = QColor::fromRgba(kBarrier);
    options.barrierLabel = QStringLiteral("close-categories-menu");
    options.barrierDismissible = true;
    options.transitionDuration = kTransition;
    options.fade = true;
    // The slide is 3 % of the panel's own height; the content also holds the shadow's margin.
    options.slideFrom = -kSlide * MegaMenuPanel::kHeight / (MegaMenuPanel::kHeight + 2.0 * kShadowMargin);
    options.scaleFrom = 1.0;
    options.curveIn = Motion::easeOutCubic();
    options.curveOut = Motion::easeInCubic();
    // The pages with this bar lay their sidebar along the window's right edge, narrow while the
    // pointer is on the bar: the panel keeps clear of it.
    bool besideSidebar = false;
    for (const RightSidebar *sidebar : window->findChildren<RightSidebar *>())
        besideSidebar = besideSidebar || sidebar->isVisible();
    const qreal sidebarRoom = besideSidebar ? RightSidebar::kNarrowWidth : 0;
    // The lambda holds its values by copy because it outlives this call. The rectangle is the
    // panel plus the shadow's margin on each side, and resizeEvent() takes the same margin off
    // again to place the panel.
    options.geometry = [anchor, sidebarRoom](const QRect &area, const QSize &) {
        const QRectF panel = megaMenuPanelRect(QSizeF(area.size()), anchor, sidebarRoom);
        return panel.toAlignedRect().adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin);
    };
    ResultCompletion answer = host->open(menu, std::move(options));
    // Comes after host->open(), because panelRect() maps the panel to the window, and that needs
    // the menu to lie inside it.
    menu->updateBackdrop();

    // A static function with parameters instead of a capturing lambda: parameters are kept in the
    // coroutine's frame across the co_await, while captures would die with the lambda object.
    struct Watch
    {
        static QCoro::Task<> run(ResultCompletion answer, Guarded<CategoryMegaMenu> menu)
        {
            co_await answer;
            // The menu may have been deleted while the coroutine waited.
            if (!menu)
                co_return;
            // Also covers an overlay that ended without requestClose(), so the latch holds however
            // the menu was closed.
            menu->m_closing = true;
            Q_EMIT menu->closed();
        }
    };
    Detached::run(menu, Watch::run(answer, Guarded(menu)));
    return menu;
}

// Both genre lists are copied before lists is moved into the panel. They are kept because they may
// be the built-in ones, which the bar's parameters do not hold.
CategoryMegaMenu::CategoryMegaMenu(TopCommandBar *bar, MegaMenuLists lists, TopCommandArchiveSection start)
    : m_bar(bar), m_movieGenres(lists.movieGenreItems), m_seriesGenres(lists.seriesGenreItems), m_section(start)
{
    setObjectName(QStringLiteral("categoryMegaMenu"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_panel = new MegaMenuPanel(start, std::move(lists), this);
    m_panel->onSectionChanged = [this](TopCommandArchiveSection s) { setSection(s); };
    m_panel->onSelect = [this](const TopCommandArchiveSelection &entry) { select(entry); };
    m_panel->onMenuAction = [this](TopCommandMenuAction action) { menuAction(action); };
}

// Empty until open() has set m_window, which happens after construction.
QRectF CategoryMegaMenu::panelRect() const
{
    if (!m_window)
        return QRectF();
    return QRectF(QPointF(m_panel->mapTo(m_window, QPoint(0, 0))), QSizeF(m_panel->size()));
}

// Categories, countries and languages are read anew from the bar, so data that arrived since
// opening shows up; the genres stay as they were at opening. If the bar is gone, the first three
// are empty.
MegaMenuLists CategoryMegaMenu::currentLists() const
{
    MegaMenuLists lists;
    if (m_bar) {
        const TopCommandBarParams &params = m_bar->params();
        lists.categoryItems = params.menus.categoryItems;
        lists.countryItems = params.menus.countryItems;
        lists.languageItems = params.menus.languageItems;
    }
    lists.movieGenreItems = m_movieGenres;
    lists.seriesGenreItems = m_seriesGenres;
    return lists;
}

// During the way out the panel keeps its content, so it does not change while it fades.
void CategoryMegaMenu::refreshLists()
{
    if (!m_closing)
        m_panel->rebuild(m_section, currentLists());
}

void CategoryMegaMenu::setSection(TopCommandArchiveSection section)
{
    m_section = section;
    m_panel->rebuild(section, currentLists());
}

void CategoryMegaMenu::requestClose()
{
    if (m_closing)
        return;
    // Set before the overlay is closed, so a call that comes back here in the meantime returns at
    // once.
    m_closing = true;
    OverlayHost::closeOverlay(this);
}

void CategoryMegaMenu::dismiss()
{
    requestClose();
}

// deleteLater() rather than delete, since this may run inside one of the menu's own handlers. It
// also takes effect when the menu was already closing.
void CategoryMegaMenu::closeNow()
{
    requestClose();
    deleteLater();
}

void CategoryMegaMenu::select(const TopCommandArchiveSelection &entry)
{
    if (m_closing)
        return;
    // Close first, then report at once without waiting for the way out.
    std::function<void(const TopCommandArchiveSelection &)> report;
    // Copied into a local, so the call after closing no longer depends on the bar or its
    // parameters.
    if (m_bar)
        report = m_bar->params().onArchiveSelection;
    requestClose();
    if (report)
        report(entry);
}

void CategoryMegaMenu::menuAction(TopCommandMenuAction action)
{
    if (m_closing)
        return;
    // Copied for the same reason as in select(), and called in the same order after closing.
    std::function<void(TopCommandMenuAction)> report;
    if (m_bar)
        report = m_bar->params().onMenuAction;
    requestClose();
    if (report)
        report(action);
}

void CategoryMegaMenu::updateBackdrop()
{
    if (!m_window)
        return;
    const QRectF panel = panelRect();
    // Converts window coordinates to pixels of the shrunken picture. At a ratio of 1 a window 1280
    // wide gives an image 320 wide, a scale of 0.25, so a panel at x 380 and 860 wide reads from x
    // 95 over 215 pixels. The lower bound of 1 avoids dividing by zero.
    const qreal scaleX = m_blurred.width() / qMax<qreal>(1, m_blurredFor.width());
    const qreal scaleY = m_blurred.height() / qMax<qreal>(1, m_blurredFor.height());
    m_panel->setBackdrop(
        m_blurred, QRectF(panel.x() * scaleX, panel.y() * scaleY, panel.width() * scaleX, panel.height() * scaleY));
}

void CategoryMegaMenu::resizeEvent(QResizeEvent *)
{
    m_panel->setGeometry(rect().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin));
    // Grabbing and blurring the page is costly, so it is repeated only when the window's size has
    // changed, and not on the way out.
    if (m_window && m_window->size() != m_blurredFor && !m_closing) {
        OverlayHost *host = OverlayHost::of(m_window);
        m_blurred = blurredCopy(grabUnder(m_window, host), kBlurSigma * m_window->devicePixelRatioF(), kBlurDownscale);
        m_blurredFor = m_window->size();
    }
    // Needed even with the old picture, because the panel may now cover another part of it.
    updateBackdrop();
}

void CategoryMegaMenu::paintEvent(QPaintEvent *)
{
    // The panel's drop shadow in the margin around it.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(m_panel->geometry());
    // Ten rounded shapes lie on top of each other, so the shadow is densest near the panel. They
    // grow from 2 to 21.8 pixels while the value passed with the colour falls from 14 to 5. All
    // are moved down by 8, so the largest reaches 29.8 below the panel; whatever exceeds
    // kShadowMargin is cut off at the widget's edge.
    for (int i = 0; i < 10; ++i) {
        const qreal grow = 2.0 + i * 2.2;
        QPainterPath path;
        path.addRoundedRect(panel.adjusted(-grow, -grow + 8, grow, grow + 8), MegaMenuPanel::kRadius + grow,
                            MegaMenuPanel::kRadius + grow);
        p.fillPath(path, AppTheme::color(AppTheme::Colors::scrim, 14 - i));
    }
}

void CategoryMegaMenu::mousePressEvent(QMouseEvent *event)
{
    // The shadow's margin belongs to the barrier.
    m_pressOutside = !m_panel->geometry().contains(event->position().toPoint());
    // Accepted in either case, so the press does not travel on to the widgets behind the menu.
    event->accept();
}

// Closes only when a left click both began and ended in the margin; a drag from the panel into the
// margin, or the other way, leaves the menu open.
void CategoryMegaMenu::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressOutside && event->button() == Qt::LeftButton
        && !m_panel->geometry().contains(event->position().toPoint()))
        dismiss();
    m_pressOutside = false;
    event->accept();
}

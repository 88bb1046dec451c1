/*
 * Draws one download as a card and keeps it in step with its task without rebuilding any widget.
 * The constructor lays the parts out once; from then on setTask() stores a changed task and
 * apply() passes its values to the parts, with the status look deciding colours, labels and which
 * buttons show. Clicks go the other way, through the callbacks in the card's actions, and the card
 * does not change its own task on a click. Hover is a value from 0 to 1 that an animation moves
 * and paintEvent() reads, while the poster and the progress bar look after their own loading and
 * animation.
 */
#include "features/downloads/views/download_task_card.h"

#include "ui/theme/app_theme.h"
#include "core/downloads/download_progress_texts.h"
#include "ui/cards/network_cover_image.h"
#include "ui/browse_controls.h"
#include "ui/browse_painted.h"
#include "ui/motion.h"
#include "ui/network_image_loader.h"
#include "ui/rtl.h"
#include "ui/shaped_line.h"
#include "ui/svg_icon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using BrowseParts::LabelButton;

namespace {

const QString kDownloadIcon = QStringLiteral("assets/icons/ic_bottom_download.svg");
const QString kPauseIcon = QStringLiteral("assets/icons/ic_player_pause.svg");
const QString kPlayIcon = QStringLiteral("assets/icons/ic_player_play.svg");

// The status badge: the text in the status colour on its fill at 14 % and border at 34 %.
class StatusBadge final : public QWidget
{
public:
    explicit StatusBadge(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFont(AppTheme::font(AppTheme::TextRole::labelSmall, 12, 600));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The badge is as wide as its text, so a new text has to tell the layout (updateGeometry) as
    // well as ask for a repaint; without it the badge would keep the old width beside the path.
    void setState(const QString &text, QRgb color)
    {
        m_text = text;
        m_color = color;
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    // The 20 extra pixels leave 10 on each side of the text, which keeps it clear of the round
    // ends.
    QSize sizeHint() const override { return QSize(fontMetrics().horizontalAdvance(m_text) + 20, 24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1-pixel border on whole pixels and keeps it inside the
        // widget, where it would otherwise be cut at the edges.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(BrowseParts::withOpacity(m_color, 0.34), 1));
        p.setBrush(BrowseParts::withOpacity(m_color, 0.14));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(QColor::fromRgba(m_color));
        m_line.draw(p, QRectF(rect()), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QRgb m_color = 0;
    ShapedLine m_line;
};

// The circular pause/play button in the status colour.
class ToggleCircle final : public ChromeControls::PaintedButton
{
public:
    explicit ToggleCircle(QWidget *parent = nullptr) : PaintedButton(parent)
    {
        setFixedSize(46, 46);
        connect(this, &PaintedButton::hoverChanged, this, [this](bool) { update(); });
    }
    // The flag names the action offered, not the state: a running download shows the pause icon,
    // any other status the play icon.
    void setState(bool pause, QRgb color)
    {
        m_pause = pause;
        m_color = color;
        setToolTip(pause ? QStringLiteral("توقف") : QStringLiteral("ادامه"));
        update();
    }
    bool showsPause() const { return m_pause; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(BrowseParts::withOpacity(m_color, 0.5), 1));
        p.setBrush(BrowseParts::withOpacity(m_color, hovered() ? 0.28 : 0.16));
        p.drawEllipse(box);
        // The icon is 22 wide, so going back 11 from the centre of the 46-pixel button puts it
        // from 12 to 34 both ways.
        SvgIcon::paint(p, QRectF(box.center() - QPointF(11, 11), QSizeF(22, 22)), m_pause ? kPauseIcon : kPlayIcon,
                       QColor::fromRgba(m_color));
    }

private:
    bool m_pause = false;
    QRgb m_color = 0;
};

LabelButton::Look inlineLook(bool danger)
{
    LabelButton::Look look = danger ? LabelButton::danger() : LabelButton::secondary();
    look.height = 34;
    look.padding = 14;
    look.radius = 9;
    look.font = AppTheme::font(AppTheme::TextRole::labelMedium, 13, 600);
    return look;
}

// Persian is written in the Arabic script, so the first such character settles it; Latin letters,
// ASCII digits, blanks and signs do not count.
bool hasArabicScript(const QString &text)
{
    for (QChar c : text)
        if (c.script() == QChar::Script_Arabic)
            return true;
    return false;
}

// The status line in a right-to-left paragraph: each part between its three-blank gaps that holds
// no Persian word (sizes, speeds, percentages, times) keeps its left-to-right order.
QString infoForDisplay(const QString &line)
{
    // The same gap splits and joins, and split() keeps empty parts, so the spacing of the line
    // comes back exactly: six blanks in a row give an empty part between two gaps, which is left
    // without marks.
    const QString gap = QStringLiteral("   ");
    QStringList parts = line.split(gap);
    for (QString &part : parts)
        if (!part.isEmpty() && !hasArabicScript(part))
            part = Rtl::isolateLeftToRight(part);
    return parts.join(gap);
}

} // namespace

// For example "C:\Users\me\Videos\a.mp4" has five parts and gives ".../Videos/a.mp4", while
// "D:\a.mp4" has two and comes back as it was, backslash included, since the unified copy serves
// only for the splitting.
QString downloadPathPreview(const QString &path)
{
    QString unified = path;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = unified.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() > 2)
        return QStringLiteral(".../") + parts[parts.size() - 2] + QLatin1Char('/') + parts.last();
    return path;
}

DownloadStatusLook DownloadStatusLook::of(DesktopDownloadStatus status)
{
    // The switch has no default label, so a compiler can warn when a status is added and not
    // handled here. A value outside the four falls through to the neutral look below, with empty
    // texts and no restart.
    switch (status) {
    case DesktopDownloadStatus::downloading:
        return {QStringLiteral("در حال دانلود"), AppTheme::Colors::primary, QStringLiteral("توقف دانلود"), false};
    case DesktopDownloadStatus::completed:
        return {QStringLiteral("دانلود شده"), AppTheme::Colors::downloadDone, QStringLiteral("باز کردن فایل"), false};
    case DesktopDownloadStatus::paused:
        return {QStringLiteral("متوقف شده"), AppTheme::Colors::downloadPaused, QStringLiteral("ادامه دانلود"), true};
    case DesktopDownloadStatus::failed:
        return {QStringLiteral("ناموفق"), AppTheme::Colors::downloadFailed, QStringLiteral("ادامه دانلود"), true};
    }
    return {QString(), AppTheme::Colors::downloadPaused, QString(), false};
}

// --- poster ---

DownloadTaskPoster::DownloadTaskPoster(QWidget *parent) : QWidget(parent)
{
    setFixedSize(66, 92);
}

// The old image is dropped before the new one is asked for, so the card shows the icon in the
// meantime and not the poster of another address. A blank address stops there and keeps the icon.
void DownloadTaskPoster::setPosterUrl(const QString &url)
{
    const QString trimmed = url.trimmed();
    // The card passes its address on at every change of the task, progress included; this check
    // keeps those calls from clearing and loading the same poster again.
    if (trimmed == m_url)
        return;
    m_url = trimmed;
    m_image = QImage();
    update();
    if (m_url.isEmpty())
        return;
    // A copy of the address goes with the request because m_url may change before the answer
    // comes. If the poster went from A to B, the late image of A finds asked different from m_url
    // and is dropped instead of covering B.
    const QString asked = m_url;
    NetworkImageLoader::shared().load(m_url, this, [this, asked](const QImage &image) {
        if (asked != m_url)
            return;
        m_image = image;
        update();
    });
}

void DownloadTaskPoster::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 10, 10);
    // The clip rounds the corners of everything painted after it, the fill, the image and the icon
    // alike.
    p.setClipPath(clip);
    p.fillRect(rect(), AppTheme::color(AppTheme::Colors::placeholderFill));
    if (!m_image.isNull()) {
        // Cover the box, centred.
        p.drawImage(QRectF(rect()), m_image,
                    NetworkCoverImage::coverSource(QSizeF(m_image.size()), QSizeF(size()), Qt::AlignCenter));
        return;
    }
    SvgIcon::paint(p, QRectF(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28), kDownloadIcon,
                   BrowseParts::color(AppTheme::Colors::panelText));
}

// --- progress bar ---

DownloadProgressBar::DownloadProgressBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The loop is a child of the bar and runs only while syncAnimation() lets it; one pass of the
    // segment takes 1400 ms.
    m_run = new Motion::Loop(std::chrono::milliseconds(1400), this);
    connect(m_run, &Motion::Loop::phaseChanged, this, [this](double phase) {
        // The phase is stored even when no paint is asked for, so a bar that scrolls back into
        // view goes on from the current place.
        m_phase = phase;
        // A bar scrolled out of the list's view asks for no paint: a season's queued downloads
        // would otherwise have the window go over every one of their bars in every frame.
        if (inView())
            update();
    });
}

// Carries the bar's rectangle up through its parents, cutting it to each one. With the bar at y 50
// in a card that stands at y -300 in its parent, the rectangle lands at y -250 there, nothing is
// left of it, and the answer is false.
bool DownloadProgressBar::inView() const
{
    QRect shown = rect();
    // A widget without a parent is a window to Qt, so the loop ends before parentWidget() could be
    // null.
    for (const QWidget *w = this; w && !w->isWindow(); w = w->parentWidget()) {
        shown.translate(w->pos());
        shown &= w->parentWidget()->rect();
        if (shown.isEmpty())
            return false;
    }
    return true;
}

// No value means the progress is unknown and starts the moving segment; a value, 0 included, stops
// it and draws a fixed fill.
void DownloadProgressBar::setState(std::optional<double> progress, const QColor &color)
{
    if (progress == m_progress && color == m_color)
        return;
    m_progress = progress;
    m_color = color;
    syncAnimation();
    update();
}

// The one place that starts or stops the loop: it runs only while the progress is unknown and the
// bar is visible. It must be called after either of these changes, as setState() and the show and
// hide events do; calling it again with nothing changed does nothing.
void DownloadProgressBar::syncAnimation()
{
    const bool run = !m_progress && isVisible();
    if (run && !m_run->running())
        m_run->start();
    else if (!run && m_run->running())
        m_run->stop();
}

// Qt has already changed isVisible() when the show and hide events arrive, so syncAnimation()
// reads the new state in both.
void DownloadProgressBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    syncAnimation();
}

void DownloadProgressBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    syncAnimation();
}

void DownloadProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track(rect());
    const qreal r = track.height() / 2;
    p.setBrush(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x16)));
    p.drawRoundedRect(track, r, r);
    p.setBrush(m_color);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (m_progress) {
        // The value is held between 0 and 1 so that the fill cannot run past the track. On a track
        // 300 wide, 0.25 gives a fill of 75, which lies from 225 to 300 in a right-to-left layout.
        const qreal w = track.width() * std::clamp(*m_progress, 0.0, 1.0);
        if (w <= 0)
            return;
        const QRectF fill = rtl ? QRectF(track.right() - w, 0, w, track.height()) : QRectF(0, 0, w, track.height());
        p.drawRoundedRect(fill, r, r);
        return;
    }
    // A segment of a third of the track running from the start edge to the end edge.
    const qreal seg = track.width() / 3;
    // The path is longer than the track by one segment, so that the segment comes in and leaves
    // completely. With a track of 300 the segment is 100 and the path 400: x goes from -100 at
    // phase 0 to 300 at phase 1.
    const qreal travel = track.width() + seg;
    qreal x = m_phase * travel - seg;
    // Mirrors the place for right-to-left: in the same example, x of -100 becomes 300, just beyond
    // the right edge, and x of 300 becomes -100.
    if (rtl)
        x = track.width() - x - seg;
    p.setClipRect(track);
    p.drawRoundedRect(QRectF(x, 0, seg, track.height()), r, r);
}

// --- card ---

DownloadTaskCard::DownloadTaskCard(const DesktopDownloadTask &task, Actions actions, QWidget *parent)
    : QWidget(parent), m_task(task), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("downloadTask-") + task.taskId);
    setAttribute(Qt::WA_Hover);
    // Runs between 0 (at rest) and 1 (hovered); each step repaints the card, and paintEvent()
    // takes the shadow and the border colour from it.
    m_hover = new Motion::Tween(0, std::chrono::milliseconds(kHoverMs), Motion::easeOutCubic(), this);
    connect(m_hover, &Motion::Tween::valueChanged, this, [this](double) { update(); });

    auto *column = new QVBoxLayout(this);
    // Room for the shadow around the card's box.
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(12);

    auto *top = new QHBoxLayout();
    top->setSpacing(14);
    // The widgets are made without a parent. Those put in the inner layouts become children of the
    // card when these layouts are added to the column, and the card then deletes them.
    m_poster = new DownloadTaskPoster();
    top->addWidget(m_poster, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(6);
    m_title = new BrowseParts::OneLineText(AppTheme::font(AppTheme::TextRole::titleSmall, 16, 700),
                                           BrowseParts::color(AppTheme::Colors::text));
    m_title->setObjectName(QStringLiteral("taskTitle"));
    texts->addWidget(m_title);
    m_info = new BrowseParts::OneLineText(AppTheme::font(AppTheme::TextRole::bodyMedium, 13, 400),
                                          BrowseParts::color(AppTheme::Colors::textMuted));
    m_info->setObjectName(QStringLiteral("taskInfo"));
    texts->addWidget(m_info);
    texts->addSpacing(2);
    m_progress = new DownloadProgressBar();
    m_progress->setObjectName(QStringLiteral("taskProgress"));
    texts->addWidget(m_progress);
    texts->addSpacing(2);
    auto *badgeRow = new QHBoxLayout();
    badgeRow->setSpacing(10);
    auto *badge = new StatusBadge();
    badge->setObjectName(QStringLiteral("taskBadge"));
    // Held as a plain QWidget because the badge's class is known only in this source file; apply()
    // casts it back. The same goes for the circular button.
    m_badge = badge;
    badgeRow->addWidget(m_badge);
    m_path = new BrowseParts::OneLineText(AppTheme::font(AppTheme::TextRole::bodySmall, 12, 400),
                                          BrowseParts::color(AppTheme::Colors::panelText));
    m_path->setObjectName(QStringLiteral("taskPath"));
    m_path->setTextDirection(Qt::LeftToRight);
    // AlignLeft alone would be mirrored to the right in a right-to-left layout; AlignAbsolute
    // keeps the path at the real left.
    m_path->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    badgeRow->addWidget(m_path, 1);
    texts->addLayout(badgeRow);
    texts->addStretch(1);
    top->addLayout(texts, 1);

    auto *toggle = new ToggleCircle();
    toggle->setObjectName(QStringLiteral("taskToggle"));
    // The callback is looked up at the click and may be empty, in which case the button does
    // nothing; the other buttons follow the same rule.
    connect(toggle, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onToggle)
            m_actions.onToggle();
    });
    m_toggle = toggle;
    top->addWidget(m_toggle, 0, Qt::AlignVCenter);
    column->addLayout(top);

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    // The primary button opens a finished file and toggles every other task.
    m_primary = new LabelButton(QString(), inlineLook(false), [this] {
        const auto &action =
            m_task.status == DesktopDownloadStatus::completed ? m_actions.onOpenFile : m_actions.onToggle;
        if (action)
            action();
    });
    m_primary->setObjectName(QStringLiteral("taskPrimary"));
    m_restart = new LabelButton(QStringLiteral("شروع دوباره"), inlineLook(false), [this] {
        if (m_actions.onRestart)
            m_actions.onRestart();
    });
    m_restart->setObjectName(QStringLiteral("taskRestart"));
    m_reveal = new LabelButton(QStringLiteral("نمایش در پوشه"), inlineLook(false), [this] {
        if (m_actions.onReveal)
            m_actions.onReveal();
    });
    m_reveal->setObjectName(QStringLiteral("taskReveal"));
    m_delete = new LabelButton(QStringLiteral("حذف"), inlineLook(true), [this] {
        if (m_actions.onDelete)
            m_actions.onDelete();
    });
    m_delete->setObjectName(QStringLiteral("taskDelete"));
    buttons->addWidget(m_primary);
    buttons->addWidget(m_restart);
    buttons->addWidget(m_reveal);
    // The stretch pushes the delete button to the far end, away from the others. Hidden buttons
    // take no room in the row, so the visible ones close up.
    buttons->addStretch(1);
    buttons->addWidget(m_delete);
    column->addLayout(buttons);

    // Has to come last: apply() uses every part made above, and it shows some of them with
    // setVisible(true), which would open a widget still without a parent as a window of its own.
    apply(true);
}

DownloadTaskCard::~DownloadTaskCard() = default;

void DownloadTaskCard::setTask(const DesktopDownloadTask &task)
{
    if (task == m_task)
        return;
    // Compared before m_task is overwritten, or no difference would be left to see. The path
    // counts as a status change because the path line and the reveal button are set only in that
    // part of apply().
    const bool statusChanged = task.status != m_task.status || task.localPath != m_task.localPath;
    m_task = task;
    apply(statusChanged);
}

// The first part runs at every change of the task, the rest only when the status or the path
// differs. A step of progress from 40 % to 41 % thus leaves the badge, the labels and the
// visibility of the buttons alone. A new field shown on the card belongs in the first part unless
// setTask() also compares it.
void DownloadTaskCard::apply(bool statusChanged)
{
    const DownloadStatusLook look = DownloadStatusLook::of(m_task.status);
    m_poster->setPosterUrl(m_task.posterUrl.value_or(QString()));
    m_title->setText(m_task.title);
    m_info->setText(infoForDisplay(desktopDownloadInfoLine(m_task)));
    m_progress->setState(m_task.progress(), QColor::fromRgba(look.color));
    if (!statusChanged)
        return;
    static_cast<StatusBadge *>(m_badge)->setState(look.badge, look.color);
    static_cast<ToggleCircle *>(m_toggle)->setState(m_task.status == DesktopDownloadStatus::downloading, look.color);
    // A missing path and one of blanks are treated alike: both hide the path line and the reveal
    // button.
    const QString path = m_task.localPath.value_or(QString()).trimmed();
    m_path->setText(path.isEmpty() ? QString() : Rtl::pathForDisplay(downloadPathPreview(path)));
    // The line shows only the short form, so the tooltip carries the whole path.
    m_path->setToolTip(Rtl::plainToolTip(Rtl::pathForDisplay(path)));
    m_path->setVisible(!path.isEmpty());
    m_primary->setLabel(look.primaryLabel);
    m_restart->setVisible(look.offersRestart);
    m_reveal->setVisible(!path.isEmpty());
}

void DownloadTaskCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void DownloadTaskCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

// Qt sends no enter or leave merely because the card slid under a still pointer; the signal lets
// the list find the widget under the pointer and call syncHover().
void DownloadTaskCard::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    Q_EMIT moved();
}

void DownloadTaskCard::syncHover(const QWidget *under)
{
    // The widget under the pointer, not the pointer's place, so that a dialog laid over the list
    // keeps the card under it unhovered.
    const bool over = isVisible() && under && (under == this || isAncestorOf(under));
    // Only a real change goes on, so the many calls during a scroll do not set the animation anew.
    // A null widget counts as the pointer being elsewhere, and a button inside the card counts as
    // the card.
    if (over != m_hovered)
        setHovered(over);
}

// Sets the target only; the tween moves there and asks for the repaints. The duration is worked
// out through Motion::scaled() at each change rather than once in the constructor.
void DownloadTaskCard::setHovered(bool hovered)
{
    m_hovered = hovered;
    m_hover->setDuration(Motion::scaled(std::chrono::milliseconds(kHoverMs)));
    m_hover->set(hovered ? 1 : 0);
}

void DownloadTaskCard::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // The margins leave room for the shadow, which reaches furthest at the bottom: its largest
    // layer goes 4 beyond the box at the sides, 1 at the top and 7 below, within the 6.5, 4.5 and
    // 8.5 kept here.
    const QRectF box = QRectF(rect()).adjusted(6.5, 4.5, -6.5, -8.5);
    // A line that changed on the card (the status line as the download runs) repaints only the
    // fill under it.
    if (BrowseParts::fillInsideOnly(p, event->region(), box, 16, BrowseParts::color(AppTheme::Colors::panelSurface)))
        return;
    p.setRenderHint(QPainter::Antialiasing);
    const double t = m_hover->value();
    if (t > 0) {
        // A soft drop shadow under the box.
        p.setPen(Qt::NoPen);
        // Four rounded boxes, the largest first, lie on one another, so the shadow is densest near
        // the card and fades outwards. The shift of 3 downwards makes it fall below the box, and
        // the radius grows with each layer to keep the corners parallel.
        for (int i = 4; i >= 1; --i) {
            p.setBrush(AppTheme::color(AppTheme::Colors::scrim, int(22 * t)));
            p.drawRoundedRect(box.adjusted(-i, -i + 3, i, i + 3), 16 + i, 16 + i);
        }
    }
    const QColor faint(255, 255, 255, int(255 * 0.08));
    const QColor accent = BrowseParts::color(AppTheme::Colors::primary);
    // Each channel, alpha included, goes in a straight line from the faint white to the accent: t
    // of 0 gives white with alpha 20 and t of 1 the accent itself. Were the accent's alpha 255,
    // halfway would give 137.
    const QColor border(int(faint.red() + (accent.red() - faint.red()) * t),
                        int(faint.green() + (accent.green() - faint.green()) * t),
                        int(faint.blue() + (accent.blue() - faint.blue()) * t),
                        int(faint.alpha() + (accent.alpha() - faint.alpha()) * t));
    p.setPen(QPen(border, 1));
    p.setBrush(BrowseParts::color(AppTheme::Colors::panelSurface));
    // Drawn after the shadow, so that the card's surface lies over the middle of its layers.
    p.drawRoundedRect(box, 16, 16);
}

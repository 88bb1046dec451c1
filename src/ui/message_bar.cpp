/*
 * Slides one message at a time up from the window's bottom edge and back down. Showing a message
 * only queues it; when none is on screen, showNext makes it current and sends the tween from 0 to
 * 1. The tween's finished signal then drives the cycle: fully in, it starts the timer whose end
 * calls beginExit; fully out, it retires the message and calls showNext again.
 */
#include "ui/message_bar.h"

#include "ui/theme/app_theme.h"
#include "ui/accessibility.h"
#include "ui/motion.h"
#include "ui/overlay_host.h"
#include "ui/rtl.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kMargin = 16;
constexpr int kMaxWidth = 620;
} // namespace

MessageBar *MessageBar::of(QWidget *widget)
{
    if (!widget)
        return nullptr;
    QWidget *window = widget->window();
    if (auto *bar = window->findChild<MessageBar *>(QString(), Qt::FindDirectChildrenOnly))
        return bar;
    return new MessageBar(window);
}

MessageBar::MessageBar(QWidget *window)
    : QWidget(window), m_label(new QLabel(this)),
      m_slide(new Motion::Tween(0.0, kTransition, Motion::easeOutCubic(), this))
{
    setObjectName(QStringLiteral("messageBar"));
    // A screen reader says each message as it comes.
    Accessibility::setRole(this, QAccessible::AlertMessage);
    setAttribute(Qt::WA_TranslucentBackground);
    m_label->setObjectName(QStringLiteral("messageBarText"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
    m_label->setFont(AppTheme::font(AppTheme::TextRole::bodyMedium));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 12, 18, 12);
    layout->addWidget(m_label);
    // The bar is outside any layout, so it must watch the window's resizes to place itself again.
    window->installEventFilter(this);
    connect(m_slide, &Motion::Tween::valueChanged, this, [this] { placeBar(); });
    connect(m_slide, &Motion::Tween::finished, this, [this] {
        if (!m_messages.current())
            return;
        // Both directions end here, and the exiting flag tells them apart. A message hidden while
        // still sliding in therefore never gets a timer.
        if (m_messages.exiting()) {
            m_messages.finishExit();
            hide();
            showNext();
        } else if (!m_timer.active()) {
            m_timer = Scheduler::current().singleShot(m_messages.current()->duration, this, [this] { beginExit(); });
        }
    });
    hide();
}

void MessageBar::showMessage(const QString &text, std::chrono::milliseconds duration)
{
    m_messages.push(MessageQueue::Message{text, duration});
    if (!m_messages.current())
        showNext();
}

void MessageBar::showNext()
{
    if (!m_messages.advance())
        return;
    m_label->setText(m_messages.current()->text);
    m_slide->jump(0.0);
    // Needed besides the jump, which signals nothing when the value is 0 already, while the new
    // text may change the height.
    placeBar();
    show();
    raise();
    // Overlays stay above the bar.
    if (auto *host = parentWidget()->findChild<OverlayHost *>(QString(), Qt::FindDirectChildrenOnly);
        host && host->isVisible())
        host->raise();
    Accessibility::announce(this, m_messages.current()->text);
    Q_EMIT messageShown(m_messages.current()->text);
    m_slide->setCurve(Motion::easeOutCubic());
    m_slide->set(1.0); // the duration starts when it is fully in (finished)
}

void MessageBar::beginExit()
{
    if (!m_messages.beginExit())
        return;
    // After an early hide, a timer left active would keep the next message from starting its own
    // and would end it too soon.
    m_timer.cancel();
    m_slide->setCurve(Motion::easeInCubic());
    m_slide->set(0.0);
}

void MessageBar::hideCurrent()
{
    beginExit();
}

void MessageBar::clear()
{
    // Emptied before the exit, which finishes inside the call when durations are scaled to 0 and
    // would then show a waiting message.
    m_messages.dropWaiting();
    beginExit();
}

void MessageBar::placeBar()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    // A window 1000 wide gives a bar of 620 at x 190, with 584 for the label once the two side
    // margins of 18 are taken off.
    const int w = qMin(kMaxWidth, window->width() - 2 * kMargin);
    const int labelWidth = qMax(40, w - 36);
    m_label->setFixedWidth(labelWidth);
    const int h = qMax(48, m_label->heightForWidth(labelWidth) + 24);
    const int shown = window->height() - kMargin - h;
    const int hidden = window->height();
    const double t = m_slide->value();
    setGeometry((window->width() - w) / 2, int(hidden + (shown - hidden) * t), w, h);
}

bool MessageBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_messages.current())
        placeBar();
    return QWidget::eventFilter(watched, event);
}

void MessageBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, AppTheme::color(AppTheme::Colors::messageBarFill));
    p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x22)), 1));
    p.drawPath(path);
}

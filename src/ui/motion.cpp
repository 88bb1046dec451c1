/*
 * Runs values through Qt animations whose durations all pass through one process-wide scale; a
 * scaled duration of 0 skips the animation. One-shot animations report through callbacks, while
 * Tween and Loop keep the current value and signal its changes. Both classes keep a pointer to
 * their running animation, which deletes itself when stopped, so they clear the pointer and
 * disconnect before stopping it from jump, set or stop.
 */
#include "ui/motion.h"
#include <QPointF>

#include <QPointer>
#include <QVariantAnimation>
#include <atomic>
#include <cmath>

namespace Motion {

namespace {
std::atomic<double> g_scale{1.0};
}

double durationScale()
{
    return g_scale.load();
}

void setDurationScale(double scale)
{
    // Negative, infinite and NaN scales all become 0, which means no animation.
    g_scale.store(std::isfinite(scale) && scale > 0 ? scale : 0.0);
}

std::chrono::milliseconds scaled(std::chrono::milliseconds duration)
{
    const double s = durationScale();
    if (s <= 0 || duration.count() <= 0)
        return std::chrono::milliseconds(0);
    // Rounded to whole milliseconds: 250 at a scale of 0.5 gives 125, but 1 at 0.4 gives 0, which
    // callers treat as immediate.
    return std::chrono::milliseconds(std::llround(double(duration.count()) * s));
}

QEasingCurve easeOutCubic()
{
    return QEasingCurve(QEasingCurve::OutCubic);
}

QEasingCurve easeInCubic()
{
    return QEasingCurve(QEasingCurve::InCubic);
}

QEasingCurve easeInOutCubic()
{
    return QEasingCurve(QEasingCurve::InOutCubic);
}

QEasingCurve easeInOutCubicEmphasized()
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.05, 0.0), QPointF(0.133333, 0.06), QPointF(0.166666, 0.4));
    c.addCubicBezierSegment(QPointF(0.208333, 0.82), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    return c;
}

QEasingCurve linear()
{
    return QEasingCurve(QEasingCurve::Linear);
}

QVariantAnimation *animate(QObject *owner, const QVariant &from, const QVariant &to, std::chrono::milliseconds duration,
                           const QEasingCurve &curve, std::function<void(const QVariant &)> onValue,
                           std::function<void()> onDone)
{
    const auto ms = scaled(duration);
    if (ms.count() <= 0 || from == to) {
        if (onValue)
            onValue(to);
        if (onDone)
            onDone();
        return nullptr;
    }
    auto *animation = new QVariantAnimation(owner);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(int(ms.count()));
    animation->setEasingCurve(curve);
    // The animation itself is the receiver, so the callbacks are dropped with it.
    if (onValue)
        QObject::connect(animation, &QVariantAnimation::valueChanged, animation, std::move(onValue));
    if (onDone) {
        QObject::connect(animation, &QAbstractAnimation::finished, animation, std::move(onDone));
    }
    // The animation frees itself once stopped, so a caller must not use the returned pointer after
    // that without guarding it.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

Tween::Tween(double initial, std::chrono::milliseconds duration, QEasingCurve curve, QObject *parent)
    : QObject(parent), m_value(initial), m_target(initial), m_duration(duration), m_curve(std::move(curve))
{ }

Tween::~Tween()
{
    if (m_animation) {
        // Disconnected first, so that stopping cannot signal through a tween being destroyed.
        m_animation->disconnect(this);
        m_animation->stop();
    }
}

bool Tween::running() const
{
    return m_animation != nullptr;
}

void Tween::jump(double value)
{
    if (m_animation) {
        auto *a = m_animation;
        m_animation = nullptr;
        a->disconnect(this);
        a->stop();
    }
    // The target is stored before the signal, so a listener reads both new values. No finished
    // signal comes from here; set adds it when it lands at once.
    m_target = value;
    if (m_value != value) {
        m_value = value;
        Q_EMIT valueChanged(m_value);
    }
}

void Tween::set(double target)
{
    if (target == m_target && (m_animation || m_value == target))
        return;
    const auto ms = scaled(m_duration);
    // Also taken when a tween resting at 0 is sent to 1 and back to 0 before its first step: the
    // animation is dropped and finished comes at once.
    if (ms.count() <= 0 || m_value == target) {
        jump(target);
        Q_EMIT finished();
        return;
    }
    if (m_animation) {
        auto *a = m_animation;
        m_animation = nullptr;
        a->disconnect(this);
        a->stop();
    }
    m_target = target;
    auto *a = new QVariantAnimation(this);
    // Turned back at 0.6 on its way to 1, the tween runs from 0.6 to 0 over the full duration, not
    // a share of it.
    a->setStartValue(m_value);
    a->setEndValue(target);
    a->setDuration(int(ms.count()));
    a->setEasingCurve(m_curve);
    m_animation = a;
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_value = v.toDouble();
        Q_EMIT valueChanged(m_value);
    });
    connect(a, &QAbstractAnimation::finished, this, [this, a] {
        // Cleared before finished is emitted, so a listener may call set from its handler and
        // start a new animation.
        if (m_animation == a)
            m_animation = nullptr;
        m_value = m_target;
        Q_EMIT finished();
    });
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

Loop::Loop(std::chrono::milliseconds period, QObject *parent) : QObject(parent), m_period(period)
{ }

Loop::~Loop()
{
    stop();
}

bool Loop::running() const
{
    return m_animation != nullptr;
}

void Loop::start()
{
    stop();
    // With a scale of 0 no animation will report the reset, so a phase that was not 0 is signalled
    // below.
    const bool moved = m_phase != 0;
    m_phase = 0;
    const auto ms = scaled(m_period);
    if (ms.count() <= 0) {
        if (moved)
            Q_EMIT phaseChanged(m_phase);
        return;
    }
    auto *a = new QVariantAnimation(this);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(int(ms.count()));
    // Repeats without end; only stop, a restart or destruction ends it.
    a->setLoopCount(-1);
    m_animation = a;
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toDouble();
        Q_EMIT phaseChanged(m_phase);
    });
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void Loop::stop()
{
    if (!m_animation)
        return;
    auto *a = m_animation;
    m_animation = nullptr;
    a->disconnect(this);
    a->stop();
}

} // namespace Motion

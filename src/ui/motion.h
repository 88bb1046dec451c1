#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QVariant>
#include <chrono>
#include <functional>

class QVariantAnimation;

// Motion of the views: the named curves and one global scale on every animation's duration
// (tests set it to 0, so an animation lands on its end value at once).
namespace Motion {

// 1.0 in production; 0 makes every animation jump to its end.
double durationScale();
void setDurationScale(double scale);
// A duration after the global scale.
std::chrono::milliseconds scaled(std::chrono::milliseconds duration);

QEasingCurve easeOutCubic();
QEasingCurve easeInCubic();
QEasingCurve easeInOutCubic();
// The emphasised ease-in-out: a fast start that settles long (two cubic segments meeting at
// (0.1667, 0.4)).
QEasingCurve easeInOutCubicEmphasized();
QEasingCurve linear();

// Animates a value from `from` to `to`, calling onValue with every step on the owner's thread and
// onDone at the end. With a scaled duration of 0 (or from == to) onValue(to) and onDone run before
// this returns. The animation belongs to owner and stops with it. Returns the running animation
// (nullptr when it finished at once); stopping it skips onDone.
QVariantAnimation *animate(QObject *owner, const QVariant &from, const QVariant &to, std::chrono::milliseconds duration,
                           const QEasingCurve &curve, std::function<void(const QVariant &)> onValue,
                           std::function<void()> onDone = {});

// A value that eases towards targets: set(target) starts from the value shown now, so a change of
// direction mid-way continues smoothly. Reads back the current value at any time.
class Tween : public QObject
{
    Q_OBJECT
public:
    Tween(double initial, std::chrono::milliseconds duration, QEasingCurve curve, QObject *parent);
    ~Tween() override;

    double value() const { return m_value; }
    double target() const { return m_target; }
    bool running() const;
    void setDuration(std::chrono::milliseconds duration) { m_duration = duration; }
    void setCurve(QEasingCurve curve) { m_curve = std::move(curve); }
    // Starts towards target (does nothing when already heading there).
    void set(double target);
    // Jumps to the value without animating.
    void jump(double value);

Q_SIGNALS:
    void valueChanged(double value);
    void finished();

private:
    double m_value;
    double m_target;
    std::chrono::milliseconds m_duration;
    QEasingCurve m_curve;
    QVariantAnimation *m_animation = nullptr;
};

// A phase that runs from 0 to 1 again and again while started, each round in the scaled period:
// the turn of a spinner, the sweep of an indeterminate bar. At a scale of 0 it does not run and the
// phase stays at 0.
class Loop : public QObject
{
    Q_OBJECT
public:
    Loop(std::chrono::milliseconds period, QObject *parent);
    ~Loop() override;

    double phase() const { return m_phase; }
    bool running() const;
    // Starts from 0 (again, when it runs already).
    void start();
    // Stops where it is.
    void stop();

Q_SIGNALS:
    void phaseChanged(double phase);

private:
    std::chrono::milliseconds m_period;
    double m_phase = 0;
    QVariantAnimation *m_animation = nullptr;
};

} // namespace Motion

#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class QLabel;
class QSvgRenderer;
namespace Motion {
class Loop;
}

// The animated logo: the base image always shown, the sweep image only inside a vertical band that
// crosses the box from outside its left edge to past its right edge as the progress runs 0 → 1.
class SplashLogoMotion final : public QWidget
{
public:
    explicit SplashLogoMotion(QWidget *parent = nullptr);
    ~SplashLogoMotion() override;

    static constexpr qreal kBandFraction = 0.28;
    // The band for a box width and progress, in screen coordinates (left to right).
    static QRectF sweepBand(qreal width, qreal height, qreal progress);

    void setProgress(qreal progress);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSvgRenderer *m_base;
    QSvgRenderer *m_sweep;
    qreal m_progress = 0;
};

// The start-up splash: logo, "در حال آماده‌سازی", a small progress ring and, once known, the
// version label. Its animation runs from its beginning while it exists. A splash built ahead of
// time (Begin::later) shows its first frame and asks for nothing until begin().
class SplashView final : public QWidget
{
public:
    enum class Begin { now, later };

    explicit SplashView(QWidget *parent = nullptr, Begin when = Begin::now);
    ~SplashView() override;

    // Starts the animation and the version request; once.
    void begin();

    static constexpr int kCycleMs = 1'350;
    static constexpr int kMaxWidth = 420;

    SplashLogoMotion *logo() const { return m_logo; }

private:
    QCoro::Task<> loadVersionLabel();

    SplashLogoMotion *m_logo;
    QLabel *m_version;
    Motion::Loop *m_animation;
    bool m_begun = false;
};

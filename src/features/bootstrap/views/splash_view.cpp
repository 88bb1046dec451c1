/*
 * Draws the start-up splash and moves it with one loop, whose phase drives both the logo's sweep
 * and the ring, so the two stay in step. The constructor builds the whole view; begin() starts the
 * loop and asks for the version label, which a coroutine fills in or hides when the answer comes.
 * A splash made with Begin::later stays still until its owner calls begin().
 */
#include "features/bootstrap/views/splash_view.h"

#include "core/async/guarded.h"
#include "ui/motion.h"
#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/version/app_versioning.h"

#include <QLabel>
#include <QPainter>
#include <QWidgetItem>
#include <QSvgRenderer>
#include <QVBoxLayout>

// Stays outside any namespace, as Q_INIT_RESOURCE declares a global function. Images linked in
// from a static library may not register themselves without this call.
static void initImageResources()
{
    Q_INIT_RESOURCE(images);
}

namespace {

// A small indeterminate ring: a faint white track and a white arc turning with the splash's cycle.
class ProgressRing final : public QWidget
{
public:
    explicit ProgressRing(QWidget *parent) : QWidget(parent) { setFixedSize(28, 28); }
    void setPhase(qreal phase)
    {
        m_phase = phase;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 3 px pen reaches 1.5 px past the rectangle, so an inset of 2.5 leaves 1 px for the
        // smoothed edge inside the 28 px widget.
        const QRectF r = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
        p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x28)), 3));
        p.drawEllipse(r);
        QPen arc(AppTheme::color(AppTheme::Colors::onSurface), 3);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        // Angles are in sixteenths of a degree and count anticlockwise from three o'clock, so the
        // minus turns the arc clockwise: phase 0.25 starts it at -1440, a quarter turn on. Phase 1
        // lands where phase 0 began, so the loop shows no jump.
        p.drawArc(r, int(-m_phase * 360 * 16), 100 * 16);
    }

private:
    qreal m_phase = 0;
};

// The version label's place in the column: none (no gap) while the label has no text. The label
// itself is shown from the start, so that its text arrives without a show(): showing a widget in a
// window on the screen asks the display server where the pointer is and waits for the answer.
class VersionLabelItem final : public QWidgetItem
{
public:
    explicit VersionLabelItem(QLabel *label) : QWidgetItem(label), m_label(label) { }
    bool isEmpty() const override { return m_label->text().isEmpty() || QWidgetItem::isEmpty(); }

private:
    QLabel *m_label;
};

} // namespace

SplashLogoMotion::SplashLogoMotion(QWidget *parent) : QWidget(parent)
{
    // Before the renderers, which read their files as they are made.
    initImageResources();
    m_base = new QSvgRenderer(QStringLiteral(":/images/logo_motion_base.svg"));
    m_sweep = new QSvgRenderer(QStringLiteral(":/images/logo_motion_sweep.svg"));
    setFixedSize(200, 52);
    setObjectName(QStringLiteral("splashLogo"));
}

// The renderers have no QObject parent, so they are freed here.
SplashLogoMotion::~SplashLogoMotion()
{
    delete m_base;
    delete m_sweep;
}

// For a width of 200 the band is 56 wide: x is -56 at progress 0, 72 at 0.5 (centred) and 200 at
// 1, so it is out of sight at both ends of a cycle.
QRectF SplashLogoMotion::sweepBand(qreal width, qreal height, qreal progress)
{
    const qreal x = -kBandFraction * width + (1 + kBandFraction) * width * progress;
    return QRectF(x, 0, kBandFraction * width, height);
}

void SplashLogoMotion::setProgress(qreal progress)
{
    m_progress = progress;
    update();
}

void SplashLogoMotion::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    m_base->render(&p, box);
    // Set after the base is drawn, so that it cuts only the sweep. The sweep fills the same box as
    // the base and stays aligned with it while the band moves.
    p.setClipRect(sweepBand(box.width(), box.height(), m_progress));
    m_sweep->render(&p, box);
}

SplashView::SplashView(QWidget *parent, Begin when) : QWidget(parent)
{
    setObjectName(QStringLiteral("splashView"));
    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto *column = new QWidget(this);
    column->setMaximumWidth(kMaxWidth);
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(18);
    layout->setContentsMargins(0, 0, 0, 0);

    m_logo = new SplashLogoMotion(column);
    layout->addWidget(m_logo, 0, Qt::AlignHCenter);

    auto *preparing = new QLabel(QStringLiteral("در حال آماده‌سازی"), column);
    preparing->setObjectName(QStringLiteral("splashPreparing"));
    preparing->setTextFormat(Qt::PlainText);
    preparing->setAlignment(Qt::AlignCenter);
    preparing->setFont(AppTheme::font(AppTheme::TextRole::bodyLarge));
    layout->addWidget(preparing, 0, Qt::AlignHCenter);

    auto *ring = new ProgressRing(column);
    layout->addWidget(ring, 0, Qt::AlignHCenter);

    m_version = new QLabel(column);
    m_version->setObjectName(QStringLiteral("splashVersion"));
    m_version->setTextFormat(Qt::PlainText);
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setFont(AppTheme::font(AppTheme::TextRole::bodySmall));
    m_version->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppTheme::cssColor(AppTheme::withAlpha(AppTheme::Colors::text, 140))));
    // Added as an item, not with addWidget, so that the layout asks this isEmpty().
    auto *versionItem = new VersionLabelItem(m_version);
    versionItem->setAlignment(Qt::AlignHCenter);
    layout->addItem(versionItem);

    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    m_animation = new Motion::Loop(std::chrono::milliseconds(kCycleMs), this);
    connect(m_animation, &Motion::Loop::phaseChanged, this, [this, ring](double phase) {
        m_logo->setProgress(phase);
        ring->setPhase(phase);
    });
    // Comes last: begin() needs the loop and the label made above.
    if (when == Begin::now)
        begin();
}

void SplashView::begin()
{
    if (m_begun)
        return;
    m_begun = true;
    m_animation->start();
    Detached::run(this, loadVersionLabel());
}

// The loop stops before the base destructor deletes the children, as its handler reaches into the
// logo and the ring.
SplashView::~SplashView()
{
    m_animation->stop();
}

QCoro::Task<> SplashView::loadVersionLabel()
{
    const Guarded self(this);
    const std::optional<QString> label = co_await AppVersioning::loadDisplayLabel();
    // The splash may be gone when the label arrives, so no member is touched before this check.
    if (!self)
        co_return;
    // Hiding a label the pointer was never over asks the display server nothing.
    if (!label || label->trimmed().isEmpty())
        m_version->hide();
    else
        m_version->setText(*label);
}

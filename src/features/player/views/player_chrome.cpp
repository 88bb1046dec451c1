/*
 * Draws the parts laid over the video picture: a spinner, a top bar with a back button and two
 * lines of text, and a still picture for fading. TopBar places its children by hand in
 * resizeEvent, and setTexts runs that again because the heights depend on the text. FadePicture
 * works in steps: take copies a part's pixels, setOpacity changes how strongly paintEvent blends
 * them, and drop frees them. It starts hidden and take does not show it, so showing it is left to
 * the caller.
 */
#include "features/player/views/player_chrome.h"
#include "ui/focus_ring.h"
#include "ui/key_activation.h"
#include "ui/spinner.h"

#include "ui/theme/app_theme.h"
#include "ui/elided_text.h"
#include "ui/rtl.h"
#include "ui/svg_icon.h"

#include <QAbstractButton>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace PlayerChrome {

namespace {

// The back button: a rounded chevron pointing left on a faint round surface.
class BackButton final : public QAbstractButton
{
public:
    explicit BackButton(QWidget *parent) : QAbstractButton(parent)
    {
        KeyActivation::pressOnReturn(this);
        setObjectName(QStringLiteral("playerBackButton"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(44, 44);
        setFocusPolicy(Qt::TabFocus);
        // Makes Qt repaint the button when the pointer enters or leaves, which paintEvent needs as
        // it picks the surface by underMouse().
        setAttribute(Qt::WA_Hover);
        setAccessibleName(QStringLiteral("بازگشت"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::color(AppTheme::Colors::veil, underMouse() ? 46 : 26));
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
        QPen pen(AppTheme::color(AppTheme::Colors::onSurface), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        // Taken from a QRectF, the centre of the 44 wide button is exactly 22; QRect::center()
        // would give 21 and shift the chevron.
        const QPointF c = QRectF(rect()).center();
        QPainterPath chevron;
        chevron.moveTo(c.x() + 3.5, c.y() - 7);
        chevron.lineTo(c.x() - 3.5, c.y());
        chevron.lineTo(c.x() + 3.5, c.y() + 7);
        p.drawPath(chevron);
        FocusRing::paintIfShown(p, this, width() / 2.0);
    }
};

} // namespace

Spinner *loadingSpinner(QWidget *parent)
{
    constexpr int kSize = 34;
    auto *spinner = new Spinner(kSize, Spinner::Look::player(), parent);
    spinner->setObjectName(QStringLiteral("playerSpinner"));
    spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    return spinner;
}

TopBar::TopBar(std::function<void()> onBack, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("playerTopBar"));
    setFixedHeight(kHeight);
    auto *back = new BackButton(this);
    connect(back, &QAbstractButton::clicked, this, [onBack] {
        // Calling an empty std::function throws, so a bar made without a handler ignores the
        // click.
        if (onBack)
            onBack();
    });
    m_back = back;
    m_title = new ElidedText(QString(), 1, this);
    m_title->setObjectName(QStringLiteral("playerTitle"));
    m_title->setFont(AppTheme::font(16, 600));
    m_title->setColor(AppTheme::color(AppTheme::Colors::onSurface));
    m_title->setAlignment(Rtl::alignRight);
    m_title->setTextDirection(Qt::RightToLeft);
    m_episode = new ElidedText(QString(), 1, this);
    m_episode->setObjectName(QStringLiteral("playerEpisodeLine"));
    m_episode->setFont(AppTheme::font(12, 500));
    m_episode->setColor(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0xBE)));
    m_episode->setAlignment(Rtl::alignRight);
    m_episode->setTextDirection(Qt::RightToLeft);
}

void TopBar::setTexts(const QString &title, const QString &episodeLine)
{
    m_title->setText(title);
    m_episode->setText(episodeLine);
    m_episode->setVisible(!episodeLine.isEmpty());
    // New texts can change the heights while the bar keeps its size, so Qt would send no resize.
    // The handler does not read its event, so null will do.
    resizeEvent(nullptr);
}

void TopBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient fade(0, 0, 0, height());
    fade.setColorAt(0, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0xBE)));
    fade.setColorAt(1, AppTheme::color(AppTheme::Colors::clear));
    p.fillRect(rect(), fade);
}

void TopBar::resizeEvent(QResizeEvent *)
{
    const int side = 24;
    // The back button sits at the left end whatever the direction; the texts at the right.
    m_back->move(side, 22);
    const int textLeft = side + m_back->width() + 16;
    // With the 44 wide button textLeft is 24 + 44 + 16 = 84, so a bar 800 wide leaves 692 for the
    // texts. Below 108 the difference turns negative and is held at 0.
    const int textWidth = std::max(0, width() - textLeft - side);
    const int titleHeight = m_title->heightForWidth(textWidth);
    m_title->setGeometry(textLeft, 24, textWidth, titleHeight);
    m_episode->setGeometry(textLeft, 24 + titleHeight + 4, textWidth, m_episode->heightForWidth(textWidth));
}

FadePicture::FadePicture(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("playerFadePicture"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void FadePicture::take(QWidget *part)
{
    // geometry() is relative to the parent, so this widget must share the part's parent to land on
    // the same place.
    setGeometry(part->geometry());
    // The part's own drawing over what lies beneath, without the window's background.
    const qreal ratio = part->devicePixelRatioF();
    // The pixmap is sized in device pixels to stay sharp: a part of 100 by 46 at ratio 1.5 gives
    // 150 by 69. The ratio set next lets render and drawPixmap go on in logical units.
    m_picture = QPixmap(part->size() * ratio);
    m_picture.setDevicePixelRatio(ratio);
    // A new pixmap holds undefined pixels, so it is cleared before the part is drawn over it.
    m_picture.fill(Qt::transparent);
    part->render(&m_picture, QPoint(), QRegion(), QWidget::DrawChildren);
    update();
}

void FadePicture::setOpacity(double opacity)
{
    // A fade step that changes nothing costs no repaint.
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

// Frees the pixels, after which holdsPicture() is false. The opacity stays as it was, so a later
// take is drawn at the last value unless setOpacity is called.
void FadePicture::drop()
{
    hide();
    m_picture = QPixmap();
}

void FadePicture::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.drawPixmap(0, 0, m_picture);
}

} // namespace PlayerChrome

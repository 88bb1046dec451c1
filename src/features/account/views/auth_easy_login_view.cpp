/*
 * Draws the state's current QR offer and turns clicks into calls on that state. Data flows one
 * way: the state emits changed, rebuild() reads the address, code, loading flag and seconds left,
 * and the square and the two value lines store their share and repaint or cut it to width. Clicks
 * go the other way, to backToForms(), loadQr() or, after a copy, setMessage(), and the widgets are
 * not altered by the click handlers themselves. The view starts no fetch on its own; it only asks
 * for one when the reload button is clicked.
 */
#include "features/account/views/auth_easy_login_view.h"

#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "features/account/views/auth_desktop_controls.h"
#include "features/account/views/easy_login_qr.h"
#include "ui/rtl.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace AuthControls;

// The 214 px square: a spinner while an offer loads, else the QR image, else "QR در دسترس نیست".
class AuthQrSquare : public QWidget
{
public:
    static constexpr int kSquare = 214;

    AuthQrSquare()
    {
        setObjectName(QStringLiteral("qrSquare"));
        setFixedSize(kSquare, kSquare);
        setAccessibleName(QStringLiteral("qr code"));
    }
    // Takes both values on each rebuild, however small the change. The image is kept while loading
    // is true, so an offer that comes back with the same address needs no new rendering.
    void setState(bool loading, const QString &url)
    {
        m_loading = loading;
        // Rendering is skipped while the address is unchanged, since rebuild() runs on every
        // change of the state. The second test catches an image that doesn't match its address: if
        // an earlier render gave a null image for a non-empty address, true != false holds and the
        // next call tries again.
        if (url != m_url || m_image.isNull() != url.isEmpty()) {
            m_url = url;
            m_image = url.isEmpty()
                ? QImage()
                : EasyLoginQr::render(url, EasyLoginQr::kSide, EasyLoginQr::kMargin, devicePixelRatioF());
        }
        // Repaints even when the image was kept, because the loading flag alone may have changed.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x16)), 1));
        p.setBrush(QColor::fromRgba(EasyLoginQr::kBackground));
        // The half-pixel inset puts the middle of the 1 px pen on pixel centres: the 214 px square
        // is outlined from 0.5 to 213.5, so the border stays crisp and isn't clipped at the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        // Loading is tested first, so an image still held from the previous offer is not shown
        // while a new one is being fetched.
        if (m_loading) {
            // A quarter arc in the spinner amber.
            p.setPen(QPen(AppTheme::color(AppTheme::Colors::highlight), 3, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, and negative spans run clockwise.
            // This starts at 12 o'clock (90 * 16 = 1440) and runs 270 degrees to 9 o'clock,
            // leaving the upper left quarter open. The 32 px box is centred: 107 - 16 = 91.
            p.drawArc(QRectF(width() / 2.0 - 16, height() / 2.0 - 16, 32, 32), 90 * 16, -270 * 16);
            return;
        }
        if (!m_image.isNull()) {
            const int side = EasyLoginQr::kSide;
            // Without smoothing the QR modules keep hard edges when the image is scaled to its
            // target rectangle; blurred edges are harder to scan.
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(QRect((width() - side) / 2, (height() - side) / 2, side, side), m_image);
            return;
        }
        // Reached with no load running and a null image, that is, with an empty address or a
        // render that gave nothing.
        p.setPen(QColor::fromRgba(AppTheme::Colors::textMuted));
        p.setFont(AppTheme::font(AppTheme::TextRole::bodySmall));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("QR در دسترس نیست"));
    }

private:
    bool m_loading = false;
    QString m_url;
    QImage m_image;
};

// A labelled value with a copy button: the label as a small muted pill at the right, below it the
// value on one line (left to right, cut with an ellipsis) and "کپی" when there is something to copy.
class AuthQrMetaLine : public QWidget
{
public:
    // The name is also the stem of the children's object names: "qrAddress" gives "qrAddressCopy"
    // and "qrAddressValue".
    AuthQrMetaLine(const QString &name, const QString &label, Qt::Alignment valueAlignment)
    {
        setObjectName(name);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(14, 10, 14, 10);
        column->setSpacing(6);
        auto *pill = makePlainLabel(label);
        pill->setFont(AppTheme::font(AppTheme::TextRole::labelSmall));
        pill->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2;"
                                           " border-radius: 9px; padding: 2px 10px; }")
                                .arg(AppTheme::cssColor(AppTheme::Colors::textMuted),
                                     AppTheme::cssColor(AppTheme::Colors::veil, 0.06)));
        column->addWidget(pill, 0, Rtl::alignRight);
        auto *row = new QWidget();
        // Right to left, so the button added first sits at the right and the value takes the rest
        // of the row.
        row->setLayoutDirection(Qt::RightToLeft);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        m_copy = new QPushButton(QStringLiteral("کپی"));
        m_copy->setObjectName(name + QStringLiteral("Copy"));
        m_copy->setCursor(Qt::PointingHandCursor);
        m_copy->setFlat(true);
        m_copy->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                             " font-weight: 700; padding: 2px 6px; }")
                                  .arg(AppTheme::cssColor(AppTheme::Colors::primary)));
        m_value = makePlainLabel();
        m_value->setObjectName(name + QStringLiteral("Value"));
        m_value->setFont(AppTheme::font(AppTheme::TextRole::bodyMedium));
        m_value->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AppTheme::cssColor(AppTheme::Colors::text)));
        // AlignAbsolute keeps left meaning the physical left, whatever the layout direction.
        m_value->setAlignment(valueAlignment | Qt::AlignVCenter | Qt::AlignAbsolute);
        m_value->setLayoutDirection(Qt::LeftToRight);
        m_value->setMinimumWidth(40);
        // The label's size hint is ignored, so a long address can't widen the panel; the layout
        // sets the width and elide() fits the text to it.
        m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(m_copy);
        line->addWidget(m_value, 1);
        column->addWidget(row);
    }
    QPushButton *copyButton() const { return m_copy; }
    void setValue(const QString &value)
    {
        // Blank input, spaces included, shows "-" and hides the copy button. Other text is kept as
        // given, untrimmed.
        m_full = value.trimmed().isEmpty() ? QStringLiteral("-") : value;
        m_copy->setVisible(!value.trimmed().isEmpty());
        elide();
    }
    // The uncut text, or "-" when there was no value, not what the label shows.
    QString value() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        elide();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x16)), 1));
        p.setBrush(QColor::fromRgba(AppTheme::Colors::panelFill));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

private:
    void elide()
    {
        // Cuts from m_full each time, never from the label's text, so widening the line brings the
        // hidden part back. The floor of 40 matches the label's minimum width.
        setPlainText(m_value,
                     m_value->fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(40, m_value->width())));
    }

    QString m_full;
    QPushButton *m_copy;
    QLabel *m_value;
};

AuthEasyLoginView::AuthEasyLoginView(AuthDesktopScreenState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("authEasyLogin"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *back = new SecondaryButton(QStringLiteral("بازگشت به ورود/عضویت"));
    back->setObjectName(QStringLiteral("qrBack"));
    back->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(back, &QAbstractButton::clicked, this, [this] { m_state.backToForms(); });
    column->addWidget(back, 0, Rtl::alignRight);
    column->addWidget(makeMutedLine(QStringLiteral("با اسکن QR روی دستگاه دیگر وارد شوید")));

    auto *panel = new Card(18);
    panel->setObjectName(QStringLiteral("qrPanel"));
    // The cast relies on Card installing a QVBoxLayout; another layout type there would make this
    // undefined behaviour.
    auto *inner = static_cast<QVBoxLayout *>(panel->layout());
    inner->setSpacing(12);
    m_square = new AuthQrSquare();
    inner->addWidget(m_square, 0, Qt::AlignHCenter);
    m_statusLine = makePlainLabel();
    m_statusLine->setObjectName(QStringLiteral("qrStatus"));
    m_statusLine->setAlignment(Qt::AlignCenter);
    m_statusLine->setWordWrap(true);
    m_statusLine->setFont(AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 600));
    m_statusLine->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(AppTheme::cssColor(AppTheme::Colors::text)));
    inner->addWidget(m_statusLine);
    m_lifetime = makePlainLabel();
    m_lifetime->setObjectName(QStringLiteral("qrLifetime"));
    m_lifetime->setAlignment(Qt::AlignCenter);
    m_lifetime->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(AppTheme::cssColor(AppTheme::Colors::textMuted)));
    inner->addWidget(m_lifetime);
    m_addressLine = new AuthQrMetaLine(QStringLiteral("qrAddress"), QStringLiteral("آدرس ورود آسان"), Qt::AlignLeft);
    m_codeLine = new AuthQrMetaLine(QStringLiteral("qrCodeLine"), QStringLiteral("کد ورود آسان"), Qt::AlignHCenter);
    // Reads the state at the moment of the click, so the clipboard gets the whole current address,
    // not the shortened text of the line.
    connect(m_addressLine->copyButton(), &QPushButton::clicked, this,
            [this] { copyText(m_state.qrUrl().trimmed(), QStringLiteral("آدرس QR کپی شد")); });
    connect(m_codeLine->copyButton(), &QPushButton::clicked, this,
            [this] { copyText(m_state.qrCode().trimmed(), QStringLiteral("کد QR کپی شد")); });
    inner->addWidget(m_addressLine);
    inner->addWidget(m_codeLine);
    m_reload = new SecondaryButton(QStringLiteral("دریافت مجدد QR"));
    m_reload->setObjectName(QStringLiteral("qrReload"));
    connect(m_reload, &QAbstractButton::clicked, this, [this] { Detached::run(this, m_state.loadQr()); });
    inner->addWidget(m_reload);
    column->addWidget(panel);
    connect(&m_state, &AuthDesktopScreenState::changed, this, &AuthEasyLoginView::rebuild);
    // The signal only reports later changes, so the first fill has to be done by hand.
    rebuild();
}

void AuthEasyLoginView::rebuild()
{
    const QString url = m_state.qrUrl();
    const bool loading = m_state.qrLoading();
    const int secondsLeft = m_state.qrSecondsLeft();
    // The code is data for the phone that scans it, whatever its scheme; the client never opens it.
    m_square->setState(loading, url.trimmed().isEmpty() ? QString() : url);
    setPlainText(m_statusLine, m_state.qrStatusLine());
    // The line vanishes at 0 instead of showing a lifetime of zero seconds; its text is set
    // regardless, which does no harm while hidden.
    m_lifetime->setVisible(secondsLeft >= 1);
    setPlainText(m_lifetime, QStringLiteral("اعتبار QR: ") + QString::number(secondsLeft) + QStringLiteral(" ثانیه"));
    m_addressLine->setValue(url);
    m_codeLine->setValue(m_state.qrCode());
    // Disabled while an offer loads, so a second click can't start another fetch.
    m_reload->setEnabled(!loading);
    m_reload->setText(loading ? QStringLiteral("در حال دریافت...") : QStringLiteral("دریافت مجدد QR"));
}

// Empty text leaves both the clipboard and the current message alone. Otherwise the confirmation
// goes to the state, from which the page draws its message line.
void AuthEasyLoginView::copyText(const QString &text, const QString &message)
{
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text);
    m_state.setMessage(message, AuthDesktopScreenState::MessageTone::success);
}

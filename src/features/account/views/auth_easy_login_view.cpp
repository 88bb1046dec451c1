#include "features/account/views/auth_easy_login_view.h"

#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/services/desktop_api_service.h"
#include "features/account/views/auth_desktop_controls.h"
#include "features/account/views/easy_login_qr.h"
#include "core/async/guarded.h"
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
    void setState(bool loading, const QString &url)
    {
        m_loading = loading;
        if (url != m_url || m_image.isNull() != url.isEmpty()) {
            m_url = url;
            m_image = url.isEmpty() ? QImage()
                                    : EasyLoginQr::render(url, EasyLoginQr::kSide, EasyLoginQr::kMargin, devicePixelRatioF());
        }
        update();
    }
    bool showsImage() const { return !m_loading && !m_image.isNull(); }
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x16)), 1));
        p.setBrush(QColor::fromRgba(EasyLoginQr::kBackground));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        if (m_loading) {
            // A quarter arc in the spinner amber.
            p.setPen(QPen(AppTheme::color(AppTheme::Colors::highlight), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(QRectF(width() / 2.0 - 16, height() / 2.0 - 16, 32, 32), 90 * 16, -270 * 16);
            return;
        }
        if (!m_image.isNull()) {
            const int side = EasyLoginQr::kSide;
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(QRect((width() - side) / 2, (height() - side) / 2, side, side), m_image);
            return;
        }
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
                                .arg(AppTheme::cssColor(AppTheme::Colors::textMuted), AppTheme::cssColor(AppTheme::Colors::veil, 0.06)));
        column->addWidget(pill, 0, Rtl::alignRight);
        auto *row = new QWidget();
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
        m_value->setAlignment(valueAlignment | Qt::AlignVCenter | Qt::AlignAbsolute);
        m_value->setLayoutDirection(Qt::LeftToRight);
        m_value->setMinimumWidth(40);
        m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(m_copy);
        line->addWidget(m_value, 1);
        column->addWidget(row);
    }
    QPushButton *copyButton() const { return m_copy; }
    void setValue(const QString &value)
    {
        m_full = value.trimmed().isEmpty() ? QStringLiteral("-") : value;
        m_copy->setVisible(!value.trimmed().isEmpty());
        elide();
    }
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
        setPlainText(m_value, m_value->fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(40, m_value->width())));
    }

    QString m_full;
    QPushButton *m_copy;
    QLabel *m_value;
};

AuthEasyLoginView::AuthEasyLoginView(AuthFlowHost host, Confirmed onConfirmed, QWidget *parent)
    : QWidget(parent), m_host(std::move(host)), m_onConfirmed(std::move(onConfirmed))
{
    setObjectName(QStringLiteral("authEasyLogin"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *back = new SecondaryButton(QStringLiteral("بازگشت به ورود/عضویت"));
    back->setObjectName(QStringLiteral("qrBack"));
    back->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(back, &QAbstractButton::clicked, this, &AuthEasyLoginView::backRequested);
    column->addWidget(back, 0, Rtl::alignRight);
    column->addWidget(makeMutedLine(QStringLiteral("با اسکن QR روی دستگاه دیگر وارد شوید")));

    auto *panel = new Card(18);
    panel->setObjectName(QStringLiteral("qrPanel"));
    auto *inner = static_cast<QVBoxLayout *>(panel->layout());
    inner->setSpacing(12);
    m_square = new AuthQrSquare();
    inner->addWidget(m_square, 0, Qt::AlignHCenter);
    m_statusLine = makePlainLabel();
    m_statusLine->setObjectName(QStringLiteral("qrStatus"));
    m_statusLine->setAlignment(Qt::AlignCenter);
    m_statusLine->setWordWrap(true);
    m_statusLine->setFont(AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 600));
    m_statusLine->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AppTheme::cssColor(AppTheme::Colors::text)));
    inner->addWidget(m_statusLine);
    m_lifetime = makePlainLabel();
    m_lifetime->setObjectName(QStringLiteral("qrLifetime"));
    m_lifetime->setAlignment(Qt::AlignCenter);
    m_lifetime->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AppTheme::cssColor(AppTheme::Colors::textMuted)));
    inner->addWidget(m_lifetime);
    m_addressLine = new AuthQrMetaLine(QStringLiteral("qrAddress"), QStringLiteral("آدرس ورود آسان"), Qt::AlignLeft);
    m_codeLine = new AuthQrMetaLine(QStringLiteral("qrCodeLine"), QStringLiteral("کد ورود آسان"), Qt::AlignHCenter);
    connect(m_addressLine->copyButton(), &QPushButton::clicked, this,
            [this] { copyText(m_url.trimmed(), QStringLiteral("آدرس QR کپی شد")); });
    connect(m_codeLine->copyButton(), &QPushButton::clicked, this,
            [this] { copyText(m_code.trimmed(), QStringLiteral("کد QR کپی شد")); });
    inner->addWidget(m_addressLine);
    inner->addWidget(m_codeLine);
    m_reload = new SecondaryButton(QStringLiteral("دریافت مجدد QR"));
    m_reload->setObjectName(QStringLiteral("qrReload"));
    connect(m_reload, &QAbstractButton::clicked, this, [this] { Detached::run(this, loadQr()); });
    inner->addWidget(m_reload);
    column->addWidget(panel);
    rebuild();
}

AuthEasyLoginView::~AuthEasyLoginView()
{
    stopFlow();
}

bool AuthEasyLoginView::showsQrImage() const
{
    return m_square->showsImage();
}

void AuthEasyLoginView::start()
{
    m_active = true;
    rebuild();
    Detached::run(this, loadQr());
}

void AuthEasyLoginView::stop()
{
    stopFlow();
    if (m_active)
        ++m_flowGeneration;
    m_active = false;
}

void AuthEasyLoginView::stopFlow()
{
    m_countdown.cancel();
    m_countdown = Scheduler::Handle();
    m_pollTimer.cancel();
    m_pollTimer = Scheduler::Handle();
    m_pollInFlight = false;
}

void AuthEasyLoginView::rebuild()
{
    // The code is data for the phone that scans it, whatever its scheme; the client never opens it.
    m_square->setState(m_loading, m_url.trimmed().isEmpty() ? QString() : m_url);
    QString status = m_status;
    if (status.trimmed().isEmpty())
        status = m_loading ? QStringLiteral("در حال دریافت QR...") : QStringLiteral("در انتظار تایید QR");
    setPlainText(m_statusLine, status);
    m_lifetime->setVisible(m_secondsLeft >= 1);
    setPlainText(m_lifetime, QStringLiteral("اعتبار QR: ") + QString::number(m_secondsLeft) + QStringLiteral(" ثانیه"));
    m_addressLine->setValue(m_url);
    m_codeLine->setValue(m_code);
    m_reload->setEnabled(!m_loading);
    m_reload->setText(m_loading ? QStringLiteral("در حال دریافت...") : QStringLiteral("دریافت مجدد QR"));
}

void AuthEasyLoginView::copyText(const QString &text, const QString &message)
{
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text);
    m_host.showSuccess(message);
}

QCoro::Task<> AuthEasyLoginView::loadQr()
{
    if (!m_active)
        co_return;
    const QString apiBase = m_host.apiBase.trimmed();
    if (apiBase.isEmpty()) {
        m_host.showError(AuthTexts::noApiBase());
        co_return;
    }
    stopFlow();
    m_loading = true;
    m_status = QStringLiteral("در حال دریافت QR...");
    m_url.clear();
    m_code.clear();
    m_token.clear();
    m_secondsLeft = 0;
    rebuild();

    const Guarded guard(this);
    try {
        QCoro::Task<std::optional<EasyLoginQrData>> request = m_host.api->fetchEasyLoginQr(apiBase);
        const std::optional<std::optional<EasyLoginQrData>> offer = co_await guard(std::move(request));
        if (!offer || !m_active)
            co_return;
        m_loading = false;
        if (*offer) {
            const EasyLoginQrData &data = **offer;
            m_status.clear();
            m_url = data.url.trimmed();
            m_code = data.code.trimmed();
            m_token = data.token.trimmed();
            m_secondsLeft = std::max(1, data.expiresInSeconds);
            rebuild();
            startCountdown();
            startPolling();
        } else {
            m_status = QStringLiteral("دریافت QR انجام نشد");
            rebuild();
        }
    } catch (const std::exception &) {
        if (!guard || !m_active)
            co_return;
        m_loading = false;
        m_status = QStringLiteral("خطا در دریافت QR");
        m_url.clear();
        m_code.clear();
        m_token.clear();
        m_secondsLeft = 0;
        rebuild();
    }
}

void AuthEasyLoginView::startCountdown()
{
    m_countdown.cancel();
    m_countdown = Scheduler::current().periodic(kCountdownTick, this, [this] {
        if (!m_active) {
            m_countdown.cancel();
            return;
        }
        if (m_secondsLeft > 0) {
            --m_secondsLeft;
            rebuild();
            return;
        }
        m_countdown.cancel();
        m_status = QStringLiteral("کد منقضی شد؛ دریافت کد جدید...");
        rebuild();
        Detached::run(this, loadQr());
    });
}

void AuthEasyLoginView::startPolling()
{
    m_pollTimer.cancel();
    m_pollInFlight = false;
    m_pollTimer = Scheduler::current().periodic(kPollInterval, this, [this] { Detached::run(this, pollQrCheck()); });
    Detached::run(this, pollQrCheck());
}

QCoro::Task<> AuthEasyLoginView::pollQrCheck()
{
    const QString apiBase = m_host.apiBase.trimmed();
    if (m_pollInFlight || !m_active || (m_token.isEmpty() && m_code.isEmpty()) || apiBase.isEmpty())
        co_return;
    m_pollInFlight = true;
    const quint64 generation = m_flowGeneration;
    std::optional<QString> status;
    bool renew = false;

    const Guarded guard(this);
    try {
        QCoro::Task<EasyLoginCheckResult> request = m_host.api->checkEasyLogin(apiBase, m_code, m_token);
        const std::optional<EasyLoginCheckResult> answer = co_await guard(std::move(request));
        if (!answer)
            co_return;
        if (!m_active || generation != m_flowGeneration) {
            if (generation == m_flowGeneration)
                m_pollInFlight = false;
            co_return;
        }
        if (answer->ok && answer->session) {
            stopFlow();
            const QString said = answer->message.value_or(QString());
            const QString message = said.trimmed().isEmpty() ? QStringLiteral("✅ ورود با QR انجام شد") : said;
            // The page hands the session over and closes itself.
            m_active = false;
            ++m_flowGeneration;
            if (m_onConfirmed) {
                QCoro::Task<> handed = m_onConfirmed(*answer->session, message);
                co_await std::move(handed);
            }
            co_return;
        }
        const QString word = answer->status.value_or(QString()).trimmed().toLower();
        if (word == QStringLiteral("expired")) {
            status = QStringLiteral("کد QR منقضی شد");
            renew = true;
        } else if (word == QStringLiteral("used")) {
            status = QStringLiteral("کد QR استفاده شد، دریافت مجدد...");
            renew = true;
        } else if (word != QStringLiteral("pending")) {
            const QString said = answer->message.value_or(QString()).trimmed();
            if (!said.isEmpty())
                status = said;
        }
    } catch (const std::exception &) {
        if (!guard)
            co_return;
        // Poll failures are ignored: the next tick tries again.
    }
    if (!guard || generation != m_flowGeneration)
        co_return;
    m_pollInFlight = false;
    if (!m_active)
        co_return;
    if (status) {
        m_status = *status;
        rebuild();
    }
    if (renew)
        Detached::run(this, loadQr());
}

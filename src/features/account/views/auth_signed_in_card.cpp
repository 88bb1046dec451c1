/*
 * Shows who is signed in and offers the way out. The constructor turns the session into fixed
 * texts, so a different session needs a new card. Signing out is not done here: a press is passed
 * on as logoutRequested, and the owner reports progress back through setLoggingOut.
 */
#include "features/account/views/auth_signed_in_card.h"

#include "ui/theme/app_theme.h"
#include "features/account/views/auth_desktop_controls.h"
#include "ui/rtl.h"
#include "ui/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace AuthControls;

namespace {

constexpr int kAvatar = 58;

// The round avatar with a person outline.
class Avatar : public QWidget
{
public:
    // The fixed size keeps the row from stretching the widget, which would turn the circle into an
    // ellipse.
    Avatar() { setFixedSize(kAvatar, kAvatar); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(AppTheme::Colors::primary), 1.4));
        p.setBrush(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::primary, 0x22)));
        // The outline is 1.4 wide and centred on the ellipse's edge, so 0.7 falls outside it; the
        // inset of 1 keeps that part from being clipped.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        // An inset of 15 on each side centres the icon: 58 - 30 leaves a 28 by 28 square.
        SvgIcon::paint(p, QRectF(15, 15, kAvatar - 30, kAvatar - 30),
                       QStringLiteral("assets/icons/ic_sidebar_user.svg"), QColor::fromRgba(AppTheme::Colors::primary));
    }
};

} // namespace

AuthSignedInCard::AuthSignedInCard(const Session &session, QWidget *parent) : Card(22, parent)
{
    setObjectName(QStringLiteral("authSignedInCard"));
    // The cast depends on Card having installed a QVBoxLayout in its own constructor; a change of
    // layout type there would break this line.
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->setSpacing(20);

    auto *who = new QWidget();
    who->setLayoutDirection(Qt::RightToLeft);
    auto *row = new QHBoxLayout(who);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new Avatar());
    auto *lines = new QVBoxLayout();
    lines->setSpacing(4);
    m_user = makeTextBlock(QStringLiteral("کاربر #") + QString::number(session.userId),
                           AppTheme::font(AppTheme::TextRole::titleMedium, 18, 700),
                           QColor::fromRgba(AppTheme::Colors::text));
    m_user->setObjectName(QStringLiteral("authSignedInUser"));
    // A missing expiry and a blank one are treated alike. The trimmed copy serves just for this
    // test: the label shows the session's text as it came, and the dereference is reached only
    // when that text exists.
    const QString expires = session.expires.value_or(QString()).trimmed();
    m_expiry = makeTextBlock(
        expires.isEmpty() ? QStringLiteral("نشست کاربری فعال است") : QStringLiteral("انقضا: ") + *session.expires,
        AppTheme::font(AppTheme::TextRole::bodyMedium), QColor::fromRgba(AppTheme::Colors::textMuted));
    m_expiry->setObjectName(QStringLiteral("authSignedInExpiry"));
    lines->addWidget(m_user);
    lines->addWidget(m_expiry);
    row->addLayout(lines, 1);
    column->addWidget(who);

    m_logout = new PrimaryButton(QStringLiteral("خروج از حساب کاربری"), true);
    m_logout->setObjectName(QStringLiteral("authLogout"));
    // Signal to signal: the card neither disables itself nor changes its label on a press, which
    // is left to setLoggingOut.
    connect(m_logout, &QAbstractButton::clicked, this, &AuthSignedInCard::logoutRequested);
    column->addWidget(m_logout);
}

void AuthSignedInCard::setLoggingOut(bool loggingOut)
{
    m_logout->setEnabled(!loggingOut);
    m_logout->setText(loggingOut ? QStringLiteral("در حال خروج...") : QStringLiteral("خروج از حساب کاربری"));
}

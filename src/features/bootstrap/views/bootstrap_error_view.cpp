/*
 * Builds a centred column with a fixed heading, the caller's message and a retry button, all in
 * the constructor. After that a click is the one thing handled here: it runs the caller's
 * callback. The view neither hides nor replaces itself, so what comes next on the screen is up to
 * that callback.
 */
#include "features/bootstrap/views/bootstrap_error_view.h"

#include "ui/theme/app_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

BootstrapErrorView::BootstrapErrorView(QString message, std::function<void()> retry, QWidget *parent)
    : QWidget(parent), m_messageText(std::move(message))
{
    setObjectName(QStringLiteral("bootstrapErrorView"));
    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto *column = new QWidget(this);
    column->setFixedWidth(kColumnWidth);
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(16);
    layout->setContentsMargins(24, 0, 24, 0);

    auto *heading = new QLabel(QStringLiteral("دریافت صفحه اصلی انجام نشد"), column);
    heading->setObjectName(QStringLiteral("bootstrapErrorHeading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    heading->setFont(AppTheme::font(AppTheme::TextRole::headlineMedium, -1, 700));
    layout->addWidget(heading);

    // Read from the member: the message parameter was moved from in the initialiser list.
    auto *text = new QLabel(m_messageText, column);
    text->setObjectName(QStringLiteral("bootstrapErrorMessage"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(AppTheme::font(AppTheme::TextRole::bodyLarge));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::cssColor(AppTheme::withAlpha(AppTheme::Colors::text, 170))));
    // A wrapped text needs its height for the column's width, or the column comes out too short.
    const int textWidth = kColumnWidth - 48;
    // The column's 600 less its two side margins of 24 leaves 552. The height is worked out for
    // that same width, and only after the font and word wrap are set, since both change how many
    // lines the text takes.
    text->setFixedWidth(textWidth);
    text->setMinimumHeight(text->heightForWidth(textWidth));
    layout->addWidget(text);

    m_retry = new QPushButton(QStringLiteral("تلاش مجدد"), column);
    m_retry->setObjectName(QStringLiteral("bootstrapRetryButton"));
    m_retry->setFont(AppTheme::font(AppTheme::TextRole::labelLarge));
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setMinimumHeight(44);
    m_retry->setMinimumWidth(160);
    m_retry->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                          " padding: 8px 28px; } QPushButton:hover { background: %3; }")
                               .arg(AppTheme::cssColor(AppTheme::Colors::primary), AppTheme::cssColor(AppTheme::Colors::onPrimary), AppTheme::cssColor(AppTheme::Colors::bootstrapRetryHover)));
    // The lambda owns the callback for as long as the connection lives. An empty one makes the
    // click do nothing, where calling it would throw.
    connect(m_retry, &QPushButton::clicked, this, [retry = std::move(retry)] {
        if (retry)
            retry();
    });
    layout->addSpacing(8);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);

    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

/*
 * Builds three small widgets for the states of a tab: a message with a retry button, a single
 * muted line and a thin progress bar. Each is laid out once and offers no way to change its
 * message afterwards.
 */
#include "features/title/views/tab_state_views.h"

#include "ui/theme/app_theme.h"
#include "features/title/views/title_controls.h"
#include "ui/rtl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

RetryTabBox::RetryTabBox(const QString &message, std::function<void()> onRetry, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("retryTabBox"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 16, 0, 16);
    row->setSpacing(16);
    auto *retry = new QPushButton(QStringLiteral("تلاش مجدد"));
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setCursor(Qt::PointingHandCursor);
    // The callback is moved into the connection, which lasts as long as the button and this box
    // do. An empty one leaves a button that does nothing when clicked.
    connect(retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] {
        if (onRetry)
            onRetry();
    });
    row->addWidget(retry, 0, Qt::AlignVCenter);
    row->addWidget(TitleControls::textBlock(message, AppTheme::font(AppTheme::TextRole::bodyMedium), AppTheme::color(TitleControls::kLight)), 1);
}

EmptyTabText::EmptyTabText(const QString &message, QWidget *parent) : QWidget(parent), m_message(message)
{
    setObjectName(QStringLiteral("emptyTabText"));
    setFixedHeight(120);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(TitleControls::textBlock(message, AppTheme::font(AppTheme::TextRole::bodyLarge), AppTheme::color(TitleControls::kMuted)));
}

QWidget *tabProgressCircle()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("tabLoading"));
    box->setFixedHeight(120);
    auto *row = new QHBoxLayout(box);
    auto *bar = new QProgressBar;
    // Equal minimum and maximum put QProgressBar in its busy mode, which shows activity instead of
    // a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(120, 4);
    row->addWidget(bar, 0, Qt::AlignCenter);
    return box;
}


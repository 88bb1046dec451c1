#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

// The title page's small state views, shared by its tabs, the episodes sheet and the player:
// a message with a "تلاش مجدد" button at its right, a muted empty-state line and a small centred
// progress indicator.
class RetryTabBox final : public QWidget
{
    Q_OBJECT
public:
    RetryTabBox(const QString &message, std::function<void()> onRetry, QWidget *parent = nullptr);
};

class EmptyTabText final : public QWidget
{
    Q_OBJECT
public:
    explicit EmptyTabText(const QString &message, QWidget *parent = nullptr);
    QString message() const { return m_message; }

private:
    QString m_message;
};

QWidget *tabProgressCircle();


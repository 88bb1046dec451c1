#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// The title page's two small state views, shared by its tabs, the episodes sheet and the player:
// a message with a "تلاش مجدد" button at its right, and a muted empty-state line.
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

#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

// The start-up error view: a heading, the failure's message and the retry button.
class BootstrapErrorView final : public QWidget
{
public:
    BootstrapErrorView(QString message, std::function<void()> retry, QWidget *parent = nullptr);

    static constexpr int kMaxWidth = 700;
    static constexpr int kColumnWidth = 600; // within kMaxWidth

    QString message() const { return m_messageText; }
    QPushButton *retryButton() const { return m_retry; }

private:
    QString m_messageText;
    QPushButton *m_retry;
};

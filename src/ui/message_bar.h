#pragma once

#include "core/time/scheduler.h"
#include "ui/message_queue.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <chrono>

class QLabel;
namespace Motion {
class Tween;
}

// The transient message bar at the bottom of a window. Messages queue up and are shown one after
// another, each for its own duration (4 s unless the caller says otherwise); the time counts from
// the moment the message is fully in. Texts are plain text.
//
//   MessageBar::of(this)->showMessage(text);                                   // 4 s
//   MessageBar::of(this)->showMessage(text, std::chrono::milliseconds(2000));
class MessageBar final : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};
    static constexpr std::chrono::milliseconds kTransition{250};

    // The bar of widget's window, made on first use.
    static MessageBar *of(QWidget *widget);

    void showMessage(const QString &text, std::chrono::milliseconds duration = kDefaultDuration);
    // Ends the message shown now (the next one follows).
    void hideCurrent();
    // Drops the message shown now and all queued ones.
    void clear();

    // The message on screen and the ones waiting behind it.
    const MessageQueue &messages() const { return m_messages; }

Q_SIGNALS:
    void messageShown(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    explicit MessageBar(QWidget *window);
    void showNext();
    void beginExit();
    void placeBar();

    MessageQueue m_messages;
    QLabel *m_label;
    Motion::Tween *m_slide; // 0 hidden below the edge, 1 fully in
    Scheduler::Handle m_timer;
};

#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class ElidedText;
class QPushButton;
class QVariantAnimation;

namespace PlayerChrome {

// The turning ring in the centre of the picture while a source loads, opens or buffers; clicks
// pass through it.
class Spinner final : public QWidget
{
public:
    explicit Spinner(QWidget *parent = nullptr);
    static constexpr int kSize = 34;
    static constexpr double kStroke = 2.4;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double m_angle = 0;
    QVariantAnimation *m_turn = nullptr;
};

// The error layer: the page dimmed and, in its centre, the message with a retry button.
class ErrorOverlay final : public QWidget
{
public:
    ErrorOverlay(std::function<void()> onRetry, QWidget *parent = nullptr);
    void setMessage(const QString &message);
    QString message() const;
    QPushButton *retryButton() const { return m_retry; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_box;
    ElidedText *m_text;
    QPushButton *m_retry;
};

// The top bar over the picture (106 high, fading downwards): the back button at the left end,
// the title and the episode line at the right.
class TopBar final : public QWidget
{
public:
    static constexpr int kHeight = 106;
    TopBar(std::function<void()> onBack, QWidget *parent = nullptr);
    void setTexts(const QString &title, const QString &episodeLine);
    QString titleText() const;
    QString episodeLineText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_back;
    ElidedText *m_title;
    ElidedText *m_episode;
};

} // namespace PlayerChrome

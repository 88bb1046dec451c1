#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>

class ElidedText;
class Spinner;

namespace PlayerChrome {

// The turning ring in the centre of the picture while a source loads, opens or buffers; clicks
// pass through it (named "playerSpinner").
Spinner *loadingSpinner(QWidget *parent);

// The top bar over the picture (106 high, fading downwards): the back button at the left end,
// the title and the episode line at the right.
class TopBar final : public QWidget
{
public:
    static constexpr int kHeight = 106;
    TopBar(std::function<void()> onBack, QWidget *parent = nullptr);
    void setTexts(const QString &title, const QString &episodeLine);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_back;
    ElidedText *m_title;
    ElidedText *m_episode;
};

// A still picture of a control part, drawn at an opacity while the part fades: the part itself is
// then drawn fully transparent (it still takes the clicks), so a step of the fade blends one
// picture instead of drawing the part and its children again off screen. Mouse events pass
// through it.
class FadePicture final : public QWidget
{
    Q_OBJECT
public:
    explicit FadePicture(QWidget *parent);

    // Takes the picture of part as it is drawn now, over the part's place.
    void take(QWidget *part);
    void setOpacity(double opacity);
    bool holdsPicture() const { return !m_picture.isNull(); }
    void drop();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    double m_opacity = 1.0;
};

} // namespace PlayerChrome

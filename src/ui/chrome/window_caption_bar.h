#pragma once

#include <QString>
#include <QWidget>

namespace ChromeControls {
class PaintedButton;
}
class CaptionActionButton;
class CaptionDragArea;

// The frameless window's own caption strip: logo and "Tarvio v<version>" on a drag area (drag
// moves the window, a double click maximises or restores), then minimise, maximise or restore,
// and close. Every window operation goes through the desktop shell; the maximise button shows
// whether the window is maximised as the shell last reported it. No parameters, no callbacks.
class WindowCaptionBar : public QWidget
{
    Q_OBJECT
public:
    explicit WindowCaptionBar(QWidget *parent = nullptr);
    ~WindowCaptionBar() override;

    static constexpr int kHeight = 42;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class CaptionBarTasks;
    void toggleMaximize();
    void refreshWindowState();
    void setMaximized(bool maximized);
    void setVersion(const QString &version);
    void relayout();

    bool m_firstFrameSeen = false;
    CaptionDragArea *m_drag = nullptr;
    CaptionActionButton *m_minimize = nullptr;
    CaptionActionButton *m_maximize = nullptr;
    CaptionActionButton *m_close = nullptr;
};

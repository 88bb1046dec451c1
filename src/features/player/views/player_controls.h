#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QSlider;

namespace PlayerControls {

// One button of the control row: a transparent round button with its icon in the centre and, when
// not blank, an amber badge at its top-left corner. Disabled, it is drawn at 35 % and ignores
// clicks.
class ControlButton final : public QAbstractButton
{
    Q_OBJECT
public:
    ControlButton(QString iconAsset, QWidget *parent = nullptr);
    void setIconAsset(const QString &iconAsset);
    QString iconAsset() const { return m_icon; }
    void setBadge(const std::optional<QString> &badge);
    QString badge() const { return m_badge; }
    QSize sizeHint() const override { return QSize(46, 46); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    QString m_badge;
    bool m_hovered = false;
};

// The bottom block of the controls (fading upwards): the time row (total time at the right end,
// the position slider running left to right, the current time at the left end) and, 12 below
// it, the control row, left to right.
class BottomBlock final : public QWidget
{
    Q_OBJECT
public:
    explicit BottomBlock(QWidget *parent = nullptr);
    QSlider *slider() const { return m_slider; }
    void setTimes(const QString &current, const QString &total);
    // The slider's keys seek at once: seek gets the value (milliseconds) they moved it to.
    void setKeySeek(std::function<void(int)> seek);
    // Adds a button to the control row (in order, left to right).
    void addButton(ControlButton *button);
    int preferredHeight() const;
    // The height of the time row and the control row with the margin under them (the fade above
    // them not counted).
    int controlsHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSlider *m_slider;
    QLabel *m_current;
    QLabel *m_total;
    QHBoxLayout *m_row;
};

// A row of a picker sheet: its label, whether it is the current one, and an optional dubbed badge.
struct PickerRow
{
    QString label;
    bool current = false;
    bool dubbed = false;
};

// The picker sheet of speeds or sources: a dark bottom sheet (top corners rounded 18), right to
// left; clicking a row closes the sheet with the row's position.
class PickerSheet final : public QWidget
{
    Q_OBJECT
public:
    PickerSheet(const QString &objectName, QList<PickerRow> rows, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_rows;
};

// "0.50x", "0.75x", "1x", "1.25x", "1.50x", "2x".
QString speedLabel(double speed);

} // namespace PlayerControls

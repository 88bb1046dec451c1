#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

// The small parts of a rail's header: a title cut with an ellipsis, the square arrow button and
// the text button of the same height. Both buttons show a highlight while pressed.
namespace RailHeaderParts {

inline constexpr int kButtonHeight = 34;

class ElidedTitle final : public QWidget
{
public:
    explicit ElidedTitle(const QString &text, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// `_ArrowCircle`: a small square button with a chevron.
class ArrowCircle final : public QAbstractButton
{
public:
    ArrowCircle(const QString &iconPath, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_iconPath;
    bool m_hover = false;
};

// `_HeaderActionButton`: a button of the arrows' height with its label.
class HeaderActionButton final : public QAbstractButton
{
public:
    explicit HeaderActionButton(const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // Return presses it as Space does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_hover = false;
};

} // namespace RailHeaderParts

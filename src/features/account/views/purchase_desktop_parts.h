#pragma once

#include "features/account/purchase_desktop_screen_state.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;
namespace Motion {
class Tween;
}

// A plan as a ticket: at the right the ticket icon (a spinner while its payment starts), a thin
// separator and the plan's label; at the left the price chip and, when the price to pay is lower,
// the old price struck through. Two notches in the window's colour cut its left and right edges.
// Highlighted while hovered (lighter fill, primary border, solid green chip), changing over 180 ms.
class PurchasePlanCard : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kHeight = 78;

    explicit PurchasePlanCard(QWidget *parent = nullptr);
    void setData(const PurchaseCardData &data);
    QSize sizeHint() const override;

Q_SIGNALS:
    void hoverChanged(bool entering);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    PurchaseCardData m_data;
    Motion::Tween *m_highlight;
};

// The offer column: the status banner, the plan cards, the discount code box and the two policy
// notes, laid out top to bottom at the width it is given.
class PurchaseOfferColumn : public QWidget
{
    Q_OBJECT
public:
    explicit PurchaseOfferColumn(QWidget *parent = nullptr);

    void setStatus(const QString &text, bool warning);
    void setCards(const QList<PurchaseCardData> &cards);
    void setApplying(bool applying);
    // The line under the code field naming the code in force (hidden when empty).
    void setDiscountInForce(const QString &text);

    QLineEdit *codeField() const { return m_code; }

Q_SIGNALS:
    void planHovered(int index, bool entering);
    void planTapped(int index);
    void applyRequested();

private:
    QLabel *m_status;
    QWidget *m_banner;
    QVBoxLayout *m_cardColumn;
    QList<PurchasePlanCard *> m_cards;
    QLineEdit *m_code;
    QAbstractButton *m_apply;
    QLabel *m_discountLine;
};

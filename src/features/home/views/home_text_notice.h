#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// A text section of the home feed: an amber box across the full width with the text in dark
// letters, right-aligned and right to left, over as many lines as it needs. Plain text.
class HomeTextNotice final : public QWidget
{
    Q_OBJECT
public:
    explicit HomeTextNotice(const QString &text, QWidget *parent = nullptr);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
};

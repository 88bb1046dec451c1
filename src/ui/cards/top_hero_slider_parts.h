#pragma once

#include "core/models/home_models.h"

#include <QFont>
#include <QStringList>
#include <QWidget>

class ElidedText;
class QLabel;

// The hero slider's texts and its small private views.
namespace HeroSliderParts {

// The caption of a card and the panel's title: the title, and its release year after a blank when
// the item is no series and the title does not already hold the year.
QString titleWithRelease(const HomeMediaItem &item);
// The Persian name when it is set and differs from the title; empty otherwise.
QString heroSubtitle(const HomeMediaItem &item);
// "IMDb 7.4", "(1200 رای)", the genre: each only when its source is not blank.
QStringList heroPills(const HomeMediaItem &item);

QFont heroFont(qreal pixelSize, int weight);

// Labels on translucent pills in a row that wraps, first label at the right edge. The labels are
// painted; screen readers get them as the row's accessible name, one label a line.
class PillRow final : public QWidget
{
public:
    explicit PillRow(QWidget *parent = nullptr);
    void setLabels(const QStringList &labels);
    // The direction a pill's label is drawn in: its own (first strong letter), so "IMDb 7.4"
    // reads from the left and "(2300 رای)" from the right.
    static Qt::LayoutDirection labelDirection(const QString &label);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QRect> layoutAt(int width) const;
    QStringList m_labels;
};

// The panel's content for one title.
class InfoBody final : public QWidget
{
public:
    explicit InfoBody(QWidget *parent = nullptr);
    void setItem(const HomeMediaItem &item);

private:
    ElidedText *m_title = nullptr;
    ElidedText *m_subtitle = nullptr;
    PillRow *m_pills = nullptr;
    QLabel *m_plot = nullptr;
};

} // namespace HeroSliderParts

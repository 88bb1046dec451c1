#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QScrollArea;
namespace Motion {
class Tween;
}

// A chip of the archive's filter rows: 36 px high, 14 px side space, 12 px medium-weight centred
// text. Looks, first match wins: danger red; selected filled with the primary colour; emphasised a
// lighter fill and a brighter border; plain a dark fill with a faint border. Colour changes
// animate over 200 ms.
class ArchiveFilterChip final : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kHeight = 36;
    static constexpr int kSidePadding = 14;
    static constexpr int kColourMs = 200;

    explicit ArchiveFilterChip(QWidget *parent = nullptr);
    ~ArchiveFilterChip() override;

    void setLook(const QString &label, bool selected, bool emphasised, bool danger);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Colours
    {
        QColor fill, border, text;
    };
    Colours target() const;

    bool m_selected = false;
    bool m_emphasised = false;
    bool m_danger = false;
    bool m_shown = false;
    Colours m_from;
    Colours m_to;
    Motion::Tween *m_blend;
};

// What the two rows show.
struct ArchiveFilterBarModel
{
    // Taxonomy row: the section chip ("نوع: " and the section's title), then one chip per option.
    QString sectionLabel;
    QStringList optionLabels;
    QList<bool> optionSelected;
    // Quick row: sort, rating band, advanced, and clear-all when any filter is applied.
    QString sortLabel;
    bool sortSelected = false;
    QString ratingLabel;
    bool ratingSelected = false;
    bool advancedSelected = false;
    bool showClearAll = false;
};

// The archive's two chip rows over its grid. Each row scrolls horizontally (the wheel moves it)
// and is laid out from its left edge, the first chip leftmost. The chips call the handlers.
class ArchiveFilterBar final : public QWidget
{
    Q_OBJECT
public:
    explicit ArchiveFilterBar(QWidget *parent = nullptr);

    std::function<void()> onSectionChip;
    std::function<void(int index)> onOption;
    std::function<void()> onSort;
    std::function<void()> onRating;
    std::function<void()> onAdvanced;
    std::function<void()> onClearAll;

    // Updates the chips in place (the option chips are made again when their labels change).
    void setModel(const ArchiveFilterBarModel &model);

private:
    QScrollArea *makeRow(const QString &name, QHBoxLayout **layout);
    ArchiveFilterChip *makeChip(const QString &name, QWidget *parent, std::function<void()> tap);

    QHBoxLayout *m_taxonomyLayout = nullptr;
    QHBoxLayout *m_quickLayout = nullptr;
    QWidget *m_taxonomyContent = nullptr;
    ArchiveFilterChip *m_section;
    QList<ArchiveFilterChip *> m_options;
    QStringList m_optionLabels;
    ArchiveFilterChip *m_sort;
    ArchiveFilterChip *m_rating;
    ArchiveFilterChip *m_advanced;
    ArchiveFilterChip *m_clearAll;
};

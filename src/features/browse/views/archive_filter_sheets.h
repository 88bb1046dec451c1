#pragma once

#include "features/browse/archive/archive_query.h"

#include <QAbstractButton>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QWidget>
#include <optional>

#include <QCoroTask>

class QLineEdit;
class QVBoxLayout;

Q_DECLARE_METATYPE(ExploreFilters)

// The archive's bottom sheets: the generic choice sheet and the advanced filter sheet, with the
// small controls they are made of. Both are overlays of the window (right to left, over a dark
// barrier); a click on the barrier or Escape closes them without an answer.
namespace ArchiveSheetParts {

// The two buttons of the advanced sheet, 42 px high: "اعمال فیلتر" filled in the primary colour
// with a dark bold label, "پاکسازی" dark red with a light red label.
class SheetButton final : public QAbstractButton
{
public:
    enum class Kind { primary, secondary };
    SheetButton(Kind kind, const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
};

// An on/off chip, 42 px high: on, the primary colour with dark text; off, dark with a thin border.
class ToggleChip final : public QAbstractButton
{
public:
    ToggleChip(const QString &label, bool value, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A 46 px field that opens a choice: a small caption, then the value.
class SheetSelector final : public QAbstractButton
{
public:
    SheetSelector(const QString &caption, QWidget *parent = nullptr);
    void setValue(const QString &value);
    QString value() const { return m_value; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
    QString m_value;
};

// A right-aligned, right-to-left single-line text field showing its hint while empty.
QLineEdit *makeSheetInput(const QString &text, const QString &hint, QWidget *parent);

} // namespace ArchiveSheetParts

// The choice sheet: a bold title, then the entries (scrolling when longer than the sheet), the one
// whose value equals the current value filled with the primary colour. A tap closes the sheet and
// answers the entry's index.
class ArchiveChoiceSheet final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kEntryHeight = 46;

    ArchiveChoiceSheet(const QString &title, const QList<ArchiveChoiceOption> &options,
                       const std::optional<QString> &current, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_entries;
};

// The advanced filter sheet over a working copy of the live filters: title search, actor and
// director, the year range, dubbed and 4K, and the clear and apply buttons, which close the sheet
// answering the new record.
class ArchiveAdvancedSheet final : public QWidget
{
    Q_OBJECT
public:
    ArchiveAdvancedSheet(ExploreFilters live, QList<ArchiveChoiceOption> years, QWidget *parent = nullptr);
    const ArchiveAdvancedDraft &draft() const { return m_draft; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> pickYear(bool start);
    void refresh();
    void finish(const ExploreFilters &record);

    ExploreFilters m_live;
    QList<ArchiveChoiceOption> m_years;
    ArchiveAdvancedDraft m_draft;
    QLineEdit *m_str;
    QLineEdit *m_actor;
    QLineEdit *m_director;
    ArchiveSheetParts::SheetSelector *m_from;
    ArchiveSheetParts::SheetSelector *m_to;
    ArchiveSheetParts::ToggleChip *m_dubbed;
    ArchiveSheetParts::ToggleChip *m_k4;
};

// Shows a choice sheet over the window of context; the chosen entry's index, or -1 when the
// sheet was dismissed.
QCoro::Task<int> showArchiveChoiceSheet(QWidget *context, QString title, QList<ArchiveChoiceOption> options,
                                        std::optional<QString> current);
// Shows the advanced sheet; the record of the button pressed, none when it was dismissed.
QCoro::Task<std::optional<ExploreFilters>> showArchiveAdvancedSheet(QWidget *context, ExploreFilters live,
                                                                    QList<ArchiveChoiceOption> years);

#pragma once

#include "features/title/views/title_controls.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoroTask>

// How the user takes one file: the built-in download manager, the system browser, or the link on
// the clipboard. The sheet comes up from the bottom of the window and answers one choice, or none
// when it is closed another way.
enum class DownloadSheetChoice : int { tarvio = 0, browser = 1, copyLink = 2 };

// One choice of the sheet: from the right its icon, its label and a small chevron at the far end.
class DownloadMethodRow final : public TitleControls::PaintedTap
{
    Q_OBJECT
public:
    DownloadMethodRow(const QString &label, const QString &iconName, std::function<void()> onTap,
                      QWidget *parent = nullptr);
    QSize sizeHint() const override { return {420, 54}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_iconName;
};

// The sheet's card: a handle, the heading "انتخاب روش دانلود", the file's description line and the
// three rows.
class DownloadMethodSheet final : public QWidget
{
    Q_OBJECT
public:
    DownloadMethodSheet(const QString &subtitle, std::function<void(DownloadSheetChoice)> onSelected,
                        QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Shows the sheet over context's window; the chosen row, or none when it was dismissed.
QCoro::Task<std::optional<DownloadSheetChoice>> showDownloadMethodSheet(QWidget *context, QString subtitle);

// Puts the trimmed text on the clipboard and shows message for 2 seconds at the bottom of
// context's window; blank text copies nothing and shows emptyMessage, or "مقداری برای کپی وجود
// ندارد." without one.
QCoro::Task<> copyToClipboard(QWidget *context, QString text, QString message,
                              std::optional<QString> emptyMessage = std::nullopt);

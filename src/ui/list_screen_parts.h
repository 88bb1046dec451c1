#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QList>
#include <QMargins>
#include <QStackedWidget>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/models/session.h"
#include "core/models/api_results.h"

#include <QCoroTask>

class QLabel;
class QLayout;
class QScrollArea;
class QVBoxLayout;

// Pieces shared by the paged list screens (watch history, content requests, the user's lists) and
// their dialogs: a grid of cards laid out by width, a layer that floats a widget over the bottom
// edge of another, a close mark, and a few label makers.
namespace ListScreenParts {

// Cards in rows of a number of equal columns chosen by the width. Each row is as tall as the
// cell height rule says for the cell width, or, without one, as its tallest card asks.
class CardGrid final : public QWidget
{
    Q_OBJECT
public:
    using ColumnRule = std::function<int(int width)>;
    using CellHeightRule = std::function<int(int cellWidth)>;

    CardGrid(ColumnRule columns, int columnSpacing, int rowSpacing, CellHeightRule cellHeight = {},
             QWidget *parent = nullptr);

    // Replaces the cards (the old ones are deleted); the grid takes ownership.
    void setCards(const QList<QWidget *> &cards);
    const QList<QWidget *> &cards() const { return m_cards; }
    int columnsAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Places the cards for a width; returns the height they take.
    int place(int width, bool apply) const;

    ColumnRule m_columns;
    int m_columnSpacing;
    int m_rowSpacing;
    CellHeightRule m_cellHeight;
    QList<QWidget *> m_cards;
};

// A list screen's pages, one at a time: a state view (sign-in request, error), a spinner while the
// first page loads, or the content.
class ScreenPages final : public QStackedWidget
{
    Q_OBJECT
public:
    // The spinner is centred in its page.
    ScreenPages(QWidget *spinner, QWidget *content, QWidget *parent = nullptr);

    // Replaces the state view; the old one goes once the current event is over (its button may be
    // the sender of the click being handled).
    void showState(QWidget *view);
    void showSpinner();
    void showContent();
    bool contentShown() const { return currentWidget() == m_content; }

private:
    QWidget *m_statePage;
    QWidget *m_spinnerPage;
    QWidget *m_content;
};

// Whether a host's new inputs start a screen over: another trimmed API base, user id or trimmed
// session token (an absent session is a value of its own; the expiry does not count).
bool startsOver(const QString &oldBase, const std::optional<Session> &oldSession, const QString &newBase,
                const std::optional<Session> &newSession);

// The service's message when it says something, else the fallback.
QString messageOr(const std::optional<QString> &message, const QString &fallback);

// Awaits a dialog's request on the dialog's behalf: onDone once the service accepted it, else
// onFailed with the text to show (the service's message, the failure's reason, or the fallback).
// Neither runs once the dialog is gone.
QCoro::Task<> awaitDialogRequest(const QObject *dialog, QCoro::Task<SimpleActionResult> request, QString fallback,
                                 std::function<void()> onDone, std::function<void(QString)> onFailed);

// Empties a layout; its widgets go once the current event is over (one may be the sender of the
// click being handled).
void clearLayout(QLayout *layout);

// The remaining distance of an area's vertical scroll position, max(0, maximum − value).
int remainingScroll(const QScrollArea *area);

// Lets the card or page behind a scroll area show through its view.
void seeThrough(QScrollArea *area);

// base filling the returned widget and floater drawn over it, centred near its bottom edge.
QWidget *withBottomFloater(QWidget *base, QWidget *floater, int bottomMargin = 14);

// The content of a width-fitted scroll area: child inside a column with margins (the column's
// layout gives the area the child's height for its width).
QWidget *scrollContent(QWidget *child, QMargins margins = {});

// The column of a page (no margins, rows 14 px apart) whose first row holds action alone, at the
// right edge.
QVBoxLayout *actionColumn(QWidget *page, QWidget *action);

// The widget centred in a filling page.
QWidget *centred(QWidget *content);

// A plain text label (never markup) in a font and colour, aligned (absolute right by default).
QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, Qt::Alignment alignment = {},
                  bool wrap = true);

// A label's text colour (the theme's style sheet would win over a palette alone).
void setLabelColor(QLabel *label, const QColor &color);

// A button the screen paints itself that calls onTap when clicked, with the pointing cursor while
// it has a callback and a repaint as the pointer enters or leaves; without a callback it is inert.
// Return and Space press it; over what it paints it wears the focus ring (corners of
// focusRingRadius) while the keyboard focus is on it.
class TapButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TapButton(std::function<void()> onTap = {}, QWidget *parent = nullptr);
    void setOnTap(std::function<void()> onTap);
    bool isActive() const { return static_cast<bool>(m_onTap); }
    void setFocusRingRadius(qreal radius) { m_ringRadius = radius; }

protected:
    bool event(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onTap;
    qreal m_ringRadius = 10;
};

// A round close mark (white cross) that calls onTap; without a callback it is dimmed and inert.
class CloseMark final : public TapButton
{
    Q_OBJECT
public:
    explicit CloseMark(std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(36, 36); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The column of a dialog's body (no margins, rows 12 px apart) whose first row holds its close
// mark alone, at the end of the row.
QVBoxLayout *dialogColumn(QWidget *body, CloseMark *close);

// A pill holding one short text: fill, border and text colours.
class TextPill final : public QWidget
{
    Q_OBJECT
public:
    TextPill(QString text, QColor textColor, QColor fill, QColor border, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QColor textColor() const { return m_textColor; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_textColor;
    QColor m_fill;
    QColor m_border;
};

// Children laid out in rows that wrap, from the right edge, each row as tall as its tallest child.
class FlowRow final : public QWidget
{
    Q_OBJECT
public:
    explicit FlowRow(int spacing = 8, QWidget *parent = nullptr);
    void add(QWidget *child);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool apply) const;
    int m_spacing;
    QList<QWidget *> m_children;
};

} // namespace ListScreenParts

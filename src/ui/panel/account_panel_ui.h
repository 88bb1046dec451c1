#pragma once

#include "core/models/session.h"
#include "ui/overlay_host.h"
#include "ui/theme/app_theme.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class QAbstractScrollArea;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QScrollBar;
class Spinner;
class QVBoxLayout;
class WidthFittedScrollArea;
namespace Motion {
class Tween;
}

// The panel control kit: the one look of the user panel and of every screen it hosts (tickets,
// payments, profile, the user's lists, content requests). Cards, buttons, placeholders, chips,
// badges, tinted icons and text fields come from here, so that all of them look and behave alike.
// Each view holds only the values it was given and redraws from them; busy flags and selections
// live in the screen, which hands the view a changed value (no callback, another label, selected).

// A status tone: the fill, border and text of badges, chips and inline result lines.
struct PanelTone
{
    QRgb fill;
    QRgb border;
    QRgb text;

    static PanelTone success() { return {AppTheme::Colors::toneSuccessFill, AppTheme::withAlpha(AppTheme::Colors::successGlow, 0x55), AppTheme::Colors::statusSuccess}; }
    static PanelTone warning() { return {AppTheme::Colors::toneWarningFill, AppTheme::Colors::toneWarningBorder, AppTheme::Colors::statusWarning}; }
    static PanelTone error() { return {AppTheme::Colors::dangerFill, AppTheme::withAlpha(AppTheme::Colors::danger, 0x55), AppTheme::Colors::statusError}; }
    static PanelTone info() { return {AppTheme::Colors::toneInfoFill, AppTheme::withAlpha(AppTheme::Colors::statusInfo, 0x40), AppTheme::Colors::statusInfo}; }
    static PanelTone unknown() { return {AppTheme::Colors::toneUnknownFill, AppTheme::Colors::toneUnknownBorder, AppTheme::Colors::panelText}; }
};

namespace PanelText {
// An outcome that reads as a success: the text holds "موفق" but not "ناموفق" (a failure).
bool readsAsSuccess(const QString &text);
// An outcome still under way: the text holds "در حال".
bool readsAsPending(const QString &text);
} // namespace PanelText

// What the account screens start over on: the trimmed API base, the session's user id and its
// token (none for both without a session). A new expiry text alone changes nothing.
struct PanelSessionKey
{
    QString base;
    std::optional<qint64> userId;
    std::optional<QString> token;

    static PanelSessionKey of(const QString &apiBase, const std::optional<Session> &session)
    {
        PanelSessionKey key{apiBase.trimmed(), std::nullopt, std::nullopt};
        if (session) {
            key.userId = session->userId;
            key.token = session->sessionToken;
        }
        return key;
    }
    // The key of a screen's parameters (their apiBase and session).
    template<typename Params>
    static PanelSessionKey of(const Params &params)
    {
        return of(params.apiBase, params.session);
    }
    friend bool operator==(const PanelSessionKey &, const PanelSessionKey &) = default;
};

// Whether a screen's parameters let it ask the service: a valid session and a service to ask.
template<typename Params>
bool panelCanAsk(const Params &params)
{
    return params.session && params.session->isValid() && params.api;
}

// One piece of a dashed outline, as distances along its contour.
struct PanelDashSegment
{
    qreal from;
    qreal to;
    friend bool operator==(const PanelDashSegment &, const PanelDashSegment &) = default;
};
// The dashes of one contour of the given length: 9 long every 16, the last one cut at the end.
QList<PanelDashSegment> panelDashSegments(qreal contourLength, qreal dashLength = 9, qreal gapLength = 7);

// The look of a card; the defaults are the solid card of the panel screens.
struct PanelCardLook
{
    QMargins padding{18, 18, 18, 18};
    qreal radius = 22;
    QColor backgroundColor = QColor::fromRgba(AppTheme::Colors::panelSurface);
    QColor borderColor = QColor::fromRgba(AppTheme::Colors::hairline);
    bool dashed = false;
};

// A card: a rounded rectangle filled with backgroundColor, the child inset by padding, outlined
// with a solid 1 px border or, when dashed, with dashes drawn beneath the fill.
class PanelSurfaceCard : public QWidget
{
    Q_OBJECT
public:
    using Look = PanelCardLook;

    explicit PanelSurfaceCard(QWidget *child = nullptr, Look look = Look(), QWidget *parent = nullptr);

    // Replaces the content (the old one is deleted).
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }
    const Look &look() const { return m_look; }
    void setLook(const Look &look);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    QWidget *m_child = nullptr;
    QVBoxLayout *m_layout;
};

// A button: label after an optional tinted icon in a rounded box only as wide as its content.
// Without a callback it is drawn at 55 % opacity and ignores clicks; the change fades over 140 ms.
class PanelActionButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Variant { primary, secondary, danger };
    static constexpr double kDisabledOpacity = 0.55;
    static constexpr std::chrono::milliseconds kFade{140};

    PanelActionButton(QString label, std::function<void()> onTap, std::optional<QString> iconAsset = std::nullopt,
                      Variant variant = Variant::primary, QWidget *parent = nullptr);

    // What a screen changes while it is busy: another label, no callback.
    void setLabel(const QString &label);
    void setOnTap(std::function<void()> onTap);
    QString label() const { return text(); }
    bool hasIcon() const;
    Variant variant() const { return m_variant; }
    // The opacity it is drawn with now.
    double opacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::function<void()> m_onTap;
    std::optional<QString> m_iconAsset;
    Variant m_variant;
    Motion::Tween *m_opacity;
    bool m_hovered = false;
};

// A pill of a two- or more-way switch; a click calls onTap, also on the selected chip.
class PanelTabChip : public QAbstractButton
{
    Q_OBJECT
public:
    // A change of selection eases over this long.
    static constexpr std::chrono::milliseconds kSelectionDuration{140};

    PanelTabChip(QString label, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
    std::function<void()> m_onTap;
    // 0 drawn as not selected, 1 as selected; in between while the selection changes.
    Motion::Tween *m_selection;
};

// A choice among a few (a department, a gender): the label, after an optional glyph, centred in a
// rounded box that stretches with its row; amber border and tint when chosen, muted otherwise.
class PanelChoiceBox : public QAbstractButton
{
    Q_OBJECT
public:
    PanelChoiceBox(QString label, QString glyph = QString(), QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_glyph;
    bool m_selected = false;
};

// A small status pill; it does not react to the pointer.
class PanelInlineBadge : public QWidget
{
    Q_OBJECT
public:
    PanelInlineBadge(QString label, PanelTone tone, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    PanelTone tone() const { return m_tone; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    PanelTone m_tone;
};

// An SVG icon drawn size by size in one colour (only the drawing's shape counts).
class PanelSvgIcon : public QWidget
{
    Q_OBJECT
public:
    PanelSvgIcon(QString asset, int size, QColor color, QWidget *parent = nullptr);
    QString asset() const { return m_asset; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_asset;
    QColor m_color;
};

// The amber spinner of the panel screens' loading states (named "panelSpinner").
Spinner *panelSpinner(int size = 34);

// Text from the server drawn as plain text (markup shows as its characters), wrapped, each
// paragraph laid out in its own direction and aligned to the right edge (or centred).
class PanelParagraphs : public QWidget
{
    Q_OBJECT
public:
    PanelParagraphs(QString text, QFont font, QColor color, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    // At most this many lines, the last one cut with an ellipsis (0: no limit).
    void setMaxLines(int lines);
    // The direction each paragraph is laid out in.
    QList<Qt::LayoutDirection> paragraphDirections() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    int m_maxLines = 0;
};

// A small pill with the amber spinner over the bottom centre of a list while its next page loads.
// It follows the host's size; the screen shows and hides it.
class PanelLoadingMoreOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit PanelLoadingMoreOverlay(QWidget *host);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
};

// Controls that wrap into as many rows as they need, laid out right to left (the first at the
// right edge), each row aligned to the right.
class PanelWrapRow : public QWidget
{
    Q_OBJECT
public:
    explicit PanelWrapRow(int spacing = 10, QWidget *parent = nullptr);
    // Appends a control (the row takes ownership).
    void addControl(QWidget *control);
    QList<QWidget *> controls() const { return m_controls; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Places the controls at a width (or only measures); returns the height used.
    int arrange(int width, bool place) const;

    int m_spacing;
    QList<QWidget *> m_controls;
};

// What every text field of the panel screens is decorated with.
struct PanelInputDecoration
{
    QString label;
    std::optional<QString> hint;
};
PanelInputDecoration panelInputDecoration(const QString &label, std::optional<QString> hint = std::nullopt);

// How many lines a text field shows: one, or growing between min and max.
struct PanelFieldLines
{
    int min = 1;
    int max = 1;
};

// A text field with the panel decoration: the label at the top of a filled, outlined box, the
// hint while empty, the outline amber when focused and red while it shows an error. One line, or
// several lines growing between minLines and maxLines.
class PanelTextField : public QWidget
{
    Q_OBJECT
public:
    using Lines = PanelFieldLines;
    PanelTextField(PanelInputDecoration decoration, Lines lines = Lines(), QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void clear() { setText(QString()); }
    bool isMultiLine() const { return m_multi != nullptr; }
    // The editor inside (a QLineEdit or a QPlainTextEdit).
    QWidget *editor() const;
    QLineEdit *lineEdit() const { return m_line; }
    QString hintText() const;
    // The text of one-line fields runs left to right (addresses, passwords).
    void setTextLeftToRight(bool leftToRight);
    void setPasswordMode(bool password);
    void setError(bool error);
    bool hasError() const { return m_error; }
    const PanelInputDecoration &decoration() const { return m_decoration; }
    // The height the multi-line editor takes now, in lines.
    int visibleLines() const { return m_visibleLines; }

Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitLines();

    PanelInputDecoration m_decoration;
    Lines m_lines;
    QLabel *m_label;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_multi = nullptr;
    QLabel *m_hint = nullptr;
    bool m_error = false;
    bool m_focused = false;
    int m_visibleLines = 1;
};

// Panel dialogs (the list dialogs, the new-ticket and new-request dialogs): centred over a backdrop
// of the dialog barrier colour inside a frame 28 px from the window's sides and 24 px from its top and bottom; a
// click on the backdrop answers nothing.
// The dialog's card is at most maxWidth wide and as tall as content asks for that width.
OverlayOptions panelDialogOptions(QWidget *content, int maxWidth);

// A wrapping block of plain text at the right edge in one of the kit's colours (the colour goes
// through the label's own style sheet, which the application's style sheet would otherwise win over).
QLabel *panelLabel(const QString &text, const QFont &font, QRgb color);
void panelSetLabelColor(QLabel *label, QRgb color);
// A list whose viewport and content let the card beneath show through.
void panelMakeTransparent(QAbstractScrollArea *area);

// A centred amber spinner filling the place it is put in.
QWidget *panelCentredSpinner(int size = 34);
// Empties a holder layout, deleting the widgets it held.
void panelClearLayout(QLayout *layout);
// Replaces what holder shows: its items are deleted and view takes their place.
void panelReplaceContent(QLayout *holder, QWidget *view);

// A list's content rebuilt while its scroll position stays where the user left it.
void panelReplaceListContent(WidthFittedScrollArea *list, QWidget *content);

// Paging on scroll: the distance still to scroll of a vertical bar, 0 when none is left.
int panelRemainingScroll(const QScrollBar *bar);

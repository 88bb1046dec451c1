/*
 * Builds the labelled, outlined text box of the panel forms around one of two Qt editors, chosen
 * in the constructor and kept for the field's life. Exactly one of m_line and m_multi is set, and
 * the accessors branch on which. A change of text leaves through textChanged whether it was typed
 * or came from setText. The field paints the box itself and watches its editor through an event
 * filter, which keeps the focus flag and the multi-line height current.
 */
#include "features/account/views/panel_fields.h"

#include "ui/panel/account_panel_paint.h"
#include "ui/panel/panel_content.h"

#include "ui/theme/app_theme.h"
#include "ui/rtl.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
using PanelPaint::argb;
constexpr QRgb kFieldBorder = AppTheme::Colors::panelFieldBorder;
} // namespace

// --- panelInputDecoration and PanelTextField ---

PanelInputDecoration panelInputDecoration(const QString &label, std::optional<QString> hint)
{
    return PanelInputDecoration{label, std::move(hint)};
}

PanelTextField::PanelTextField(PanelInputDecoration decoration, Lines lines, QWidget *parent)
    : QWidget(parent), m_decoration(std::move(decoration)), m_lines(lines)
{
    // Forces 1 <= min <= max, which std::clamp in fitLines depends on: {0, 0} becomes {1, 1} and
    // {4, 2} becomes {4, 4}.
    m_lines.min = std::max(1, m_lines.min);
    m_lines.max = std::max(m_lines.min, m_lines.max);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 12);
    column->setSpacing(4);
    m_label = panelLabel(m_decoration.label, AppTheme::font(13, 600), AppTheme::Colors::panelText);
    m_label->setWordWrap(false);
    m_label->setAlignment(Rtl::alignRight | Qt::AlignTop);
    column->addWidget(m_label);

    const QString plainEditorCss = QStringLiteral("background: transparent; border: none; padding: 0px; color: %1;")
                                       .arg(argb(AppTheme::Colors::text).name());
    QWidget *editor;
    // The maximum alone picks the editor: {1, 1} gives a QLineEdit, while {1, 4} gives a
    // QPlainTextEdit that starts one line high.
    const bool multi = m_lines.max > 1;
    if (multi) {
        m_multi = new QPlainTextEdit();
        m_multi->setObjectName(QStringLiteral("panelFieldText"));
        m_multi->setStyleSheet(plainEditorCss);
        m_multi->setFrameShape(QFrame::NoFrame);
        // Without this, Tab would be typed into the text and keyboard users could not leave the
        // field with it.
        m_multi->setTabChangesFocus(true);
        // fitLines has no term for the document's own margin, so the margin is taken out here.
        m_multi->document()->setDocumentMargin(0);
        // Each paragraph in its own direction, all of them at the right edge.
        QTextOption option = m_multi->document()->defaultTextOption();
        // AlignAbsolute keeps right meaning right; without it Qt mirrors the alignment in
        // right-to-left paragraphs and they end up at the left.
        option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        option.setTextDirection(Qt::LayoutDirectionAuto);
        m_multi->document()->setDefaultTextOption(option);
        if (m_decoration.hint) {
            // The hint at the top right of the box (the editor's own placeholder sits at the left).
            m_hint = panelLabel(*m_decoration.hint, AppTheme::font(15, 500), AppTheme::Colors::panelText);
            m_hint->setObjectName(QStringLiteral("panelFieldHint"));
            m_hint->setParent(m_multi->viewport());
            m_hint->setAlignment(Rtl::alignRight | Qt::AlignTop);
            m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The hint is a plain child of the viewport, outside any layout, so eventFilter has to
            // resize it whenever the viewport changes size.
            m_multi->viewport()->installEventFilter(this);
        }
        // The hint and the height are brought up to date before the signal goes out, so a listener
        // finds the field already fitted to the new text.
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
            if (m_hint)
                m_hint->setVisible(m_multi->document()->isEmpty());
            fitLines();
            Q_EMIT textChanged(text());
        });
        editor = m_multi;
    } else {
        m_line = new QLineEdit();
        m_line->setObjectName(QStringLiteral("panelFieldLine"));
        m_line->setStyleSheet(plainEditorCss);
        m_line->setFrame(false);
        m_line->setAlignment(Rtl::alignRight);
        if (m_decoration.hint)
            m_line->setPlaceholderText(*m_decoration.hint);
        connect(m_line, &QLineEdit::textChanged, this, &PanelTextField::textChanged);
        editor = m_line;
    }
    editor->setFont(AppTheme::font(15, 500));
    QPalette ep = editor->palette();
    ep.setColor(QPalette::PlaceholderText, argb(AppTheme::Colors::panelText));
    ep.setColor(QPalette::Text, argb(AppTheme::Colors::text));
    editor->setPalette(ep);
    editor->installEventFilter(this);
    column->addWidget(editor);
    if (multi)
        fitLines();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString PanelTextField::text() const
{
    return m_multi ? m_multi->toPlainText() : m_line->text();
}

void PanelTextField::setText(const QString &text)
{
    if (m_multi)
        m_multi->setPlainText(text);
    else
        m_line->setText(text);
}

QWidget *PanelTextField::editor() const
{
    return m_multi ? static_cast<QWidget *>(m_multi) : static_cast<QWidget *>(m_line);
}

// Only the one-line editor changes its alignment here; a multi-line field keeps the right
// alignment given to its document in the constructor.
void PanelTextField::setTextLeftToRight(bool leftToRight)
{
    QWidget *e = editor();
    e->setLayoutDirection(leftToRight ? Qt::LeftToRight : Qt::RightToLeft);
    if (m_line)
        m_line->setAlignment(leftToRight ? (Qt::AlignLeft | Qt::AlignAbsolute) : Rtl::alignRight);
}

void PanelTextField::setPasswordMode(bool password)
{
    if (m_line)
        m_line->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}

void PanelTextField::setError(bool error)
{
    if (m_error == error)
        return;
    m_error = error;
    update();
}

// Sets the multi-line editor's height from its line count, held between min and max. With lines
// {2, 5}, a line spacing of 20 px and 8 lines of text, the count is clamped to 5 and the height is
// 5 * 20 + 6 = 106 px.
void PanelTextField::fitLines()
{
    if (!m_multi)
        return;
    const QFontMetrics fm(m_multi->font());
    // A plain text document's layout reports its height in lines, not pixels, so the value is used
    // as a count and is not divided by the line spacing.
    const int docLines = int(std::ceil(m_multi->document()->documentLayout()->documentSize().height()));
    const int visibleLines = std::clamp(docLines, m_lines.min, m_lines.max);
    m_multi->setFixedHeight(visibleLines * fm.lineSpacing() + 6);
}

// Only observes: the events still reach the editor. Focus is recorded here because this widget
// draws the outline, while the editor inside is what gets the focus.
bool PanelTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == editor()) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            m_focused = event->type() == QEvent::FocusIn;
            update();
        } else if (event->type() == QEvent::Resize && m_multi) {
            fitLines();
        }
    } else if (m_multi && watched == m_multi->viewport() && event->type() == QEvent::Resize && m_hint) {
        m_hint->setGeometry(m_multi->viewport()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

// The error colour outranks the focus colour, so a focused field with an error stays red. The
// half-pixel inset centres the 1 px pen on whole pixels, which keeps the outline sharp and uncut.
void PanelTextField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRgb border = kFieldBorder;
    if (m_error)
        border = AppTheme::Colors::statusError;
    else if (m_focused)
        border = AppTheme::Colors::highlight;
    p.setPen(QPen(argb(border), 1.0));
    p.setBrush(argb(AppTheme::Colors::panelFill));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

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
// several lines growing between minLines and maxLines. The editor inside is named "panelFieldLine"
// (one line) or "panelFieldText" (several lines); a multi-line field's hint is the label
// "panelFieldHint" over it.
class PanelTextField : public QWidget
{
    Q_OBJECT
public:
    using Lines = PanelFieldLines;
    PanelTextField(PanelInputDecoration decoration, Lines lines = Lines(), QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void clear() { setText(QString()); }
    // The editor inside (a QLineEdit or a QPlainTextEdit).
    QWidget *editor() const;
    // The text of one-line fields runs left to right (addresses, passwords).
    void setTextLeftToRight(bool leftToRight);
    void setPasswordMode(bool password);
    void setError(bool error);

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
};

#pragma once

#include <QAbstractButton>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace Motion {
class Tween;
}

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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // A blank asset draws no icon and leaves no room for one.
    bool hasIcon() const;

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
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // A click leaves the check to the owner's setSelected.
    void nextCheckState() override { }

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
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // A click leaves the check to the owner's setSelected.
    void nextCheckState() override { }

private:
    QString m_glyph;
    bool m_selected = false;
};

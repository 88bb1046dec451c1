#include "ui/theme/app_theme.h"

#include "ui/focus_ring.h"
#include "ui/keyboard_navigation.h"
#include "ui/no_scrollbar_behavior.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStyleFactory>

// The font files are compiled into the UI library when the build found them; a static library's
// resources must be initialised by hand, since nothing else references them. A build without them
// draws with the system font.
static void initFontResources()
{
#ifdef TARVIO_BUNDLED_FONT
    Q_INIT_RESOURCE(fonts);
#endif
}

namespace {

QString hex(QRgb argb)
{
    // Style sheets take #AARRGGBB.
    return QStringLiteral("#%1").arg(argb, 8, 16, QLatin1Char('0'));
}

QString rgba(QRgb argb)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(qRed(argb)).arg(qGreen(argb)).arg(qBlue(argb)).arg(qAlpha(argb));
}

} // namespace

QString AppTheme::cssColor(QRgb argb)
{
    if (qAlpha(argb) == 0xFF)
        return QColor::fromRgba(argb).name(QColor::HexRgb);
    // An alpha of 1 would read as full opacity (style sheets take 0..1 there); it is given as a share.
    return qAlpha(argb) == 1 ? cssColor(argb, 1.0 / 255) : rgba(argb);
}

QString AppTheme::cssColor(QRgb argb, qreal opacity)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(qRed(argb)).arg(qGreen(argb)).arg(qBlue(argb)).arg(opacity);
}

AppTheme::TextStyle AppTheme::textStyle(TextRole role)
{
    switch (role) {
    case TextRole::headlineLarge:
        return {34, 600};
    case TextRole::headlineMedium:
        return {28, 600};
    case TextRole::titleLarge:
        return {22, 600};
    case TextRole::titleMedium:
        return {19, 500};
    case TextRole::titleSmall:
        return {17, 500};
    case TextRole::bodyLarge:
        return {16, 400};
    case TextRole::bodyMedium:
        return {14, 400};
    case TextRole::bodySmall:
        return {12, 400};
    case TextRole::labelLarge:
        return {15, 500};
    case TextRole::labelMedium:
        return {13, 500};
    case TextRole::labelSmall:
        return {12, 500};
    }
    return {14, 400};
}

QStringList AppTheme::fontFamilies()
{
    return {QStringLiteral("IranSansX"), QStringLiteral("Vazirmatn")};
}

QFont AppTheme::font(qreal pixelSize, int weight)
{
    QFont f;
    f.setFamilies(fontFamilies());
    // Pixel sizes are whole numbers in Qt; the fractional sizes some cards use round to the nearest.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(QFont::Weight(qBound(100, weight, 900)));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QFont AppTheme::font(TextRole role)
{
    const TextStyle s = textStyle(role);
    return font(s.pixelSize, s.weight);
}

QFont AppTheme::font(TextRole role, qreal pixelSize, int weight)
{
    const TextStyle s = textStyle(role);
    return font(pixelSize > 0 ? pixelSize : s.pixelSize, weight > 0 ? weight : s.weight);
}

namespace {

// One face per weight of the text styles: 400, 500, 600 and 700. The first two are all the window's
// first frame draws with (the splash's texts and the caption bar's title); the others are
// registered once that frame is on the screen.
constexpr const char *kFirstFrameFaces[] = {":/fonts/Vazirmatn-Regular.ttf", ":/fonts/Vazirmatn-Medium.ttf"};
constexpr const char *kLaterFaces[] = {":/fonts/Vazirmatn-SemiBold.ttf", ":/fonts/Vazirmatn-Bold.ttf"};

template<size_t N>
bool addFaces(const char *const (&paths)[N])
{
    bool any = false;
    for (const char *path : paths) {
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(path)) >= 0)
            any = true;
    }
    return any;
}

bool registerFirstFrameFonts()
{
    static const bool any = [] {
        initFontResources();
        return addFaces(kFirstFrameFaces);
    }();
    return any;
}

bool registerLaterFonts()
{
    static const bool any = [] {
        initFontResources();
        return addFaces(kLaterFaces);
    }();
    return any;
}

// What apply() left for after the first frame: the later faces.
bool g_applyPending = false;

} // namespace

bool AppTheme::registerFonts()
{
    const bool first = registerFirstFrameFonts();
    const bool later = registerLaterFonts();
    return first || later || QFontDatabase::hasFamily(QStringLiteral("Vazirmatn"));
}

QPalette AppTheme::palette()
{
    const QColor page = color(AppTheme::Colors::pageBackground);
    const QColor surface = color(AppTheme::Colors::surface);
    const QColor text = color(AppTheme::Colors::text);
    const QColor primary = color(AppTheme::Colors::primary);

    QPalette p;
    p.setColor(QPalette::Window, page);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, color(AppTheme::Colors::pageBackground));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, QColor(0xF8, 0xFB, 0xFF, 0x80));
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, color(AppTheme::Colors::onSurface));
    p.setColor(QPalette::BrightText, color(AppTheme::Colors::onPrimary));
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, color(AppTheme::Colors::onPrimary));
    p.setColor(QPalette::Link, primary);
    p.setColor(QPalette::LinkVisited, primary);
    p.setColor(QPalette::ToolTipBase, surface);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Light, surface.lighter(160));
    p.setColor(QPalette::Midlight, surface.lighter(130));
    p.setColor(QPalette::Mid, surface.lighter(115));
    p.setColor(QPalette::Dark, page);
    p.setColor(QPalette::Shadow, Qt::black);

    const QColor disabledText(0xF8, 0xFB, 0xFF, 0x61);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

QString AppTheme::styleSheet()
{
    const QString text = hex(AppTheme::Colors::text);
    const QString primary = hex(AppTheme::Colors::primary);
    const QString surface = hex(AppTheme::Colors::surface);
    const QString page = hex(AppTheme::Colors::pageBackground);

    QString css;
    // Fonts come from the application font (families and sizes), never from the sheet: a font in a
    // style sheet would override the fonts that views set on themselves.
    css += QStringLiteral("QMainWindow, QDialog { background-color: %1; color: %2; }\n").arg(page, text);
    // Labels take their text colour from their palette (the application's is the text colour), so a
    // view that colours a label through its palette is obeyed; a colour rule here would override it.
    css += QStringLiteral("QLabel { background: transparent; }\n");
    css +=
        QStringLiteral(
            "QToolTip { background-color: %1; color: %2; border: 1px solid %3; padding: 4px 8px; border-radius: 6px; }\n")
            .arg(surface, text, rgba(0x33FFFFFF));
    css += QStringLiteral(
        "QAbstractScrollArea, QAbstractScrollArea > QWidget#qt_scrollarea_viewport { border: none; background: transparent; }\n");
    css += QStringLiteral("QScrollBar:vertical { width: 0px; } QScrollBar:horizontal { height: 0px; }\n");
    css += QStringLiteral(
               "QLineEdit, QTextEdit, QPlainTextEdit { background-color: %1; color: %2; border: 1px solid %3; "
               "border-radius: 10px; padding: 6px 10px; selection-background-color: %4; selection-color: #000000; }\n")
               .arg(surface, text, rgba(0x1FFFFFFF), primary);
    css += QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { border: 1px solid %1; }\n")
               .arg(primary);
    css += QStringLiteral("QPushButton { background-color: %1; color: #000000; border: none; border-radius: 10px; "
                          "padding: 8px 16px; }\n")
               .arg(primary);
    css += QStringLiteral("QPushButton:hover { background-color: %1; }\n").arg(hex(Colors::primaryHover));
    css += QStringLiteral("QPushButton:pressed { background-color: %1; }\n").arg(hex(Colors::primaryPressed));
    css += QStringLiteral("QPushButton:disabled { background-color: %1; color: %2; }\n")
               .arg(rgba(0x1FFFFFFF), rgba(0x61FFFFFF));
    css += QStringLiteral(
               "QMenu { background-color: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 6px; }\n")
               .arg(surface, text, rgba(0x1FFFFFFF));
    css +=
        QStringLiteral(
            "QMenu::item { padding: 6px 14px; border-radius: 6px; } QMenu::item:selected { background-color: %1; color: #000000; }\n")
            .arg(primary);
    css += QStringLiteral("QCheckBox, QRadioButton { color: %1; }\n").arg(text);
    css +=
        QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: 3px; color: transparent; }\n"
                       "QProgressBar::chunk { background-color: %2; border-radius: 3px; }\n")
            .arg(rgba(0x1FFFFFFF), primary);
    return css;
}

AppTheme::Theme AppTheme::dark()
{
    return Theme{palette(), styleSheet(), font(TextRole::bodyMedium)};
}

void AppTheme::apply(QApplication &app)
{
    applyForFirstFrame(app);
    completeApply();
}

void AppTheme::applyForFirstFrame(QApplication &app)
{
    registerFirstFrameFonts();
    // Fusion, with the focus frame of the stock controls drawn as the theme's ring.
    QApplication::setStyle(new FocusRing::Style(QStyleFactory::create(QStringLiteral("Fusion"))));
    const Theme theme = dark();
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    app.setStyleSheet(theme.styleSheet);
    NoScrollbarBehavior::install();
    KeyboardNavigation::install();
    g_applyPending = true;
}

void AppTheme::completeApply()
{
    if (!g_applyPending)
        return;
    g_applyPending = false;
    registerLaterFonts();
}

#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

class QApplication;

// The one dark theme every view is drawn with: the palette, one application style sheet, the font
// families and the text roles. There are no instances; everything is static.
class AppTheme
{
public:
    AppTheme() = delete;

    // Colours of the theme (32-bit ARGB).
    struct Colors
    {
        static constexpr QRgb pageBackground = 0xFF0A0D10;
        static constexpr QRgb primary = 0xFFD79608;
        static constexpr QRgb onPrimary = 0xFF000000;
        static constexpr QRgb secondary = 0xFF03DAC6;
        static constexpr QRgb onSecondary = 0xFF000000;
        static constexpr QRgb error = 0xFFCF6679;
        static constexpr QRgb onError = 0xFF000000;
        static constexpr QRgb surface = 0xFF0E1318;
        static constexpr QRgb onSurface = 0xFFFFFFFF;
        static constexpr QRgb background = 0xFF121212;
        static constexpr QRgb onBackground = 0xFFFFFFFF;
        static constexpr QRgb text = 0xFFF8FBFF;
    };

    static QColor color(QRgb argb) { return QColor::fromRgba(argb); }

    // The text styles by role. Screens derive their own styles from a role with font(role, size, weight).
    enum class TextRole {
        headlineLarge,  // 34, 600
        headlineMedium, // 28, 600
        titleLarge,     // 22, 600
        titleMedium,    // 19, 500
        titleSmall,     // 17, 500
        bodyLarge,      // 16, 400
        bodyMedium,     // 14, 400
        bodySmall,      // 12, 400
        labelLarge,     // 15, 500
        labelMedium,    // 13, 500
        labelSmall,     // 12, 500
    };
    struct TextStyle
    {
        qreal pixelSize;
        int weight; // CSS-like weight: 400 regular, 500 medium, 600 semi-bold
    };
    static TextStyle textStyle(TextRole role);

    // "IranSansX" first, then the bundled Vazirmatn.
    static QStringList fontFamilies();
    // The font of a role; the second form overrides size and/or weight (negative keeps the role's).
    static QFont font(TextRole role);
    static QFont font(TextRole role, qreal pixelSize, int weight = -1);
    // A font of the theme's families at a size and CSS-like weight.
    static QFont font(qreal pixelSize, int weight);

    // Registers the bundled font files from the Qt resources (once per process); returns whether
    // Vazirmatn is available afterwards.
    static bool registerFonts();

    // The theme as the toolkit takes it.
    struct Theme
    {
        QPalette palette;
        QString styleSheet;
        QFont font; // the default font (body medium)
    };
    // The single theme of the system.
    static Theme dark();

    static QPalette palette();
    static QString styleSheet();

    // Registers the fonts and installs dark() (palette, default font, style sheet) and the
    // no-scrollbar behaviour on the application.
    static void apply(QApplication &app);
};

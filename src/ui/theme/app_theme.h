#pragma once

#include <QColor>
#include "ui/theme/app_theme.h"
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

    // The palette: every colour the views paint with (32-bit ARGB). Translucent forms of a colour
    // are withAlpha(colour, alpha); veil and scrim are the white and black that washes, hairlines,
    // shades and barriers are made of.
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

        // The amber of selections, marks and highlighted figures.
        static constexpr QRgb highlight = 0xFFF5AD11;
        // The keyboard focus ring: the amber line and the dark line inside it.
        static constexpr QRgb focusRing = highlight;
        static constexpr QRgb focusRingInner = pageBackground;
        static constexpr QRgb textMuted = 0xFFB5C2D0;
        static constexpr QRgb panelText = 0xFF98AABC;
        static constexpr QRgb panelFill = 0xFF0D1218;
        static constexpr QRgb panelSurface = 0xFF11161C;
        static constexpr QRgb hairline = 0x1FFFFFFF;
        static constexpr QRgb statusSuccess = 0xFF58D68A;
        static constexpr QRgb statusWarning = 0xFFF8D98A;
        static constexpr QRgb statusError = 0xFFFF9B9B;
        // The dark label on the account page's primary buttons.
        static constexpr QRgb onAccent = 0xFF14100A;

        // Danger and status tones.
        // The red of destructive actions; its translucent forms fill and outline them.
        static constexpr QRgb danger = 0xFFFF6A6A;
        static constexpr QRgb dangerFill = 0x331F0F0F;
        static constexpr QRgb dangerButtonFill = 0x281A0B0B;
        static constexpr QRgb dangerButton = 0xFF9E1F1F;
        static constexpr QRgb dangerButtonDisabled = 0xFF5A1C1C;
        static constexpr QRgb successGlow = 0xFF3EE086;
        static constexpr QRgb toneSuccessFill = 0x1F122418;
        static constexpr QRgb toneWarningFill = 0x141E1708;
        static constexpr QRgb toneWarningBorder = 0x45F5B312;
        static constexpr QRgb statusInfo = 0xFFB7D7FF;
        static constexpr QRgb toneInfoFill = 0x16122333;
        static constexpr QRgb toneUnknownFill = 0x14151B23;
        static constexpr QRgb toneUnknownBorder = 0x335D6C7E;
        static constexpr QRgb messageErrorFill = 0x221A0B0B;
        static constexpr QRgb messageErrorText = 0xFFFFBBBB;
        static constexpr QRgb messageSuccessFill = 0x22132018;
        static constexpr QRgb messageSuccessBorder = 0x4458DE8F;
        static constexpr QRgb messageSuccessText = 0xFFC3F7D4;
        static constexpr QRgb messageInfoFill = 0x23182431;
        static constexpr QRgb messageInfoBorder = 0x304C6A8A;
        static constexpr QRgb messageInfoText = 0xFFD7E6FA;
        static constexpr QRgb saveStatusIdle = 0xFFC8D8E8;
        static constexpr QRgb saveStatusSaving = 0xFFF5D07A;
        static constexpr QRgb saveStatusSaved = 0xFF7BD89E;
        static constexpr QRgb saveStatusFailed = 0xFFFF8C8C;
        static constexpr QRgb searchErrorText = 0xFFFF8A80;

        // Primary and highlight shades.
        static constexpr QRgb primaryHover = 0xFFE5A520;
        static constexpr QRgb primaryPressed = 0xFFB07A06;
        static constexpr QRgb primaryDown = 0xFFB87F06;
        static constexpr QRgb primaryBusy = 0xFF5B4512;
        static constexpr QRgb highlightLight = 0xFFFFD36B;
        static constexpr QRgb highlightWarm = 0xFFF5C04A;
        static constexpr QRgb highlightChoiceFill = 0xFF1A1406;
        static constexpr QRgb onHighlight = 0xFF11151A;
        static constexpr QRgb onHighlightButton = 0xFF101317;
        static constexpr QRgb ratingBadge = 0xFFF5C518;

        // Text.
        static constexpr QRgb mutedText = 0xFF9AA4AE;
        static constexpr QRgb lightText = 0xFFE6EAF0;
        static constexpr QRgb filterChipText = 0xFFD5DEE8;
        static constexpr QRgb darkLabel = 0xFF111111;

        // Surfaces, fills and outlines.
        static constexpr QRgb sheetFill = 0xFF12171D;
        static constexpr QRgb raisedPanel = 0xFF11171D;
        static constexpr QRgb tileFill = 0xFF10151B;
        static constexpr QRgb panelSurfaceHover = 0xFF141A21;
        static constexpr QRgb placeholderFill = 0xFF171E26;
        static constexpr QRgb listCoverPlaceholder = 0xFF161C23;
        static constexpr QRgb coverPlaceholder = 0xFF1C232C;
        static constexpr QRgb coverPlaceholderDeep = 0xFF0B0F13;
        static constexpr QRgb deepFill = 0xFF0B0F14;
        static constexpr QRgb accountHeroTop = 0xFF161C24;
        static constexpr QRgb accountHeroGlow = 0xFF5A8CFF;
        static constexpr QRgb divider = 0xFF26303A;
        static constexpr QRgb outline = 0xFF2A3440;
        static constexpr QRgb panelFieldBorder = 0x334E5A69;
        static constexpr QRgb filterChipActiveFill = 0xFF19212A;
        static constexpr QRgb chipFill = 0xFF161C22;
        static constexpr QRgb chipBorder = 0xFF3A4550;
        static constexpr QRgb chipHoverFill = 0xFF1E262E;
        static constexpr QRgb planCardHover = 0xFF1A2028;
        static constexpr QRgb noticeFill = 0xFF0B1014;
        static constexpr QRgb noticeInfoBorder = 0x904C8DD8;
        static constexpr QRgb badgeDark = 0xFF101010;
        static constexpr QRgb messageBarFill = 0xFF1B222A;
        static constexpr QRgb searchThumbFill = 0xFF1A2027;
        static constexpr QRgb qrBackground = 0xFF0A1017;
        static constexpr QRgb requestDialogBarrier = 0xAA05070A;
        static constexpr QRgb dialogBarrier = 0xCC05070B;

        // Window chrome and sidebar.
        static constexpr QRgb captionBarFill = 0xFF06080A;
        static constexpr QRgb captionButtonHover = 0xFF20252B;
        static constexpr QRgb captionCloseHover = 0xFFE81123;
        static constexpr QRgb sidebarFill = 0xFF0C1014;
        static constexpr QRgb sidebarItem = 0xFF12181E;
        static constexpr QRgb sidebarItemHover = 0xFF1A2129;
        static constexpr QRgb sidebarCyan = 0xFF22C7E0;

        // Title page, episodes and downloads.
        static constexpr QRgb titleBand = 0xFF07090B;
        static constexpr QRgb castAvatarFill = 0xFF1B232C;
        static constexpr QRgb infoCellFill = 0xFF151B22;
        static constexpr QRgb positive = 0xFF2ED56A;
        static constexpr QRgb negative = 0xFFFF4D57;
        static constexpr QRgb infoBlue = 0xFF1E6FE0;
        static constexpr QRgb episodeSheetHandle = 0xFF101418;
        static constexpr QRgb episodeCardTop = 0xFF18202A;
        static constexpr QRgb episodeCardBottom = 0xFF10161D;
        static constexpr QRgb episodeSheetTop = 0xFF171E27;
        static constexpr QRgb episodeSheetBottom = 0xFF0A0E13;
        static constexpr QRgb episodeCompleted = 0xFF40C57D;
        static constexpr QRgb episodeInProgress = 0xFFE3B341;
        static constexpr QRgb episodeReady = 0xFFA7B9CB;
        static constexpr QRgb episodeNotStartedBar = 0xFF7F8FA4;
        static constexpr QRgb lockedFill = 0xFF34445C;
        static constexpr QRgb downloadDubbed = 0xFF2D5395;
        static constexpr QRgb downloadHardsub = 0xFFE93232;
        static constexpr QRgb downloadInHouseEncode = 0xFF377B78;
        static constexpr QRgb downloadNoSubtitle = 0xFF555555;
        static constexpr QRgb downloadOther = highlight;
        static constexpr QRgb downloadDone = 0xFF2BC870;
        static constexpr QRgb downloadPaused = 0xFF9BB2C8;
        static constexpr QRgb downloadFailed = 0xFFE06464;

        // Player.
        static constexpr QRgb playerPopupFill = 0xFF161A1F;
        static constexpr QRgb playerMarker = 0xFF1E88E5;

        // The update dialog.
        static constexpr QRgb changelogFill = 0xFF151C23;
        static constexpr QRgb changelogText = 0xFFC9D1D9;
        static constexpr QRgb progressText = 0xFFAAB4BE;
        static constexpr QRgb updateButtonDisabled = 0xFF5C4A22;

        // Retry buttons, the history screen's danger button, the search field, the player's error box.
        static constexpr QRgb retryHover = 0xFFE5A514;
        static constexpr QRgb bootstrapRetryHover = 0xFFE8A81E;
        static constexpr QRgb dangerSoftFill = 0xFF3A1416;
        static constexpr QRgb dangerSoftHover = 0xFF4A1A1D;
        static constexpr QRgb dangerSoftBorder = 0xFFC8474B;
        static constexpr QRgb dangerSoftText = 0xFFFFD9D9;
        static constexpr QRgb searchFieldFill = 0xFF0B1015;
        static constexpr QRgb playerErrorFill = 0xEB14181D;
        static constexpr QRgb updateButtonDisabledText = 0xFF1A1A1A;
        static constexpr QRgb updateOutline = 0xFF55606B;
        static constexpr QRgb updateDisabledText = 0xFF6B737B;
        static constexpr QRgb updateDisabledOutline = 0xFF33393F;

        static constexpr QRgb veil = 0xFFFFFFFF;
        static constexpr QRgb scrim = 0xFF000000;
        // Nothing painted: the end of a fade, an absent border.
        static constexpr QRgb clear = 0x00000000;
    };

    // A colour of the palette at another alpha (0..255).
    static constexpr QRgb withAlpha(QRgb argb, int alpha) { return (argb & 0x00FFFFFFu) | (QRgb(alpha & 0xFF) << 24); }

    static QColor color(QRgb argb) { return QColor::fromRgba(argb); }
    // A colour of the palette at an alpha (0..255) worked out where it is painted.
    static QColor color(QRgb argb, int alpha)
    {
        QColor c = QColor::fromRgba(argb);
        c.setAlpha(alpha);
        return c;
    }

    // The text styles by role. Screens derive their own styles from a role with font(role, size, weight).
    enum class TextRole {
        headlineLarge, // 34, 600
        headlineMedium, // 28, 600
        titleLarge, // 22, 600
        titleMedium, // 19, 500
        titleSmall, // 17, 500
        bodyLarge, // 16, 400
        bodyMedium, // 14, 400
        bodySmall, // 12, 400
        labelLarge, // 15, 500
        labelMedium, // 13, 500
        labelSmall, // 12, 500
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

    // A colour as style sheets write it: #rrggbb when opaque, else rgba(r, g, b, alpha 0..255).
    static QString cssColor(QRgb argb);
    // A colour of the palette at an opacity (0..1) as style sheets write it.
    static QString cssColor(QRgb argb, qreal opacity);

    static QPalette palette();
    static QString styleSheet();

    // Registers the fonts and installs dark() (palette, default font, style sheet) and the
    // no-scrollbar behaviour on the application.
    static void apply(QApplication &app);
    // apply() in two steps, for a window whose first frame is due as soon as possible: the first
    // installs all the first frame needs (the faces of weights 400 and 500 among the fonts), the
    // second the rest; the window looks the same at each step. completeApply() must run before
    // anything else is shown (it does nothing when there is nothing left to do).
    static void applyForFirstFrame(QApplication &app);
    static void completeApply();
};

// The player page's subtitles.
#include "features/home/player/single_player_screen.h"

QCoro::Task<> SinglePlayerScreen::showSubtitleSettingsSheet()
{
    showControls();
    co_return;
}

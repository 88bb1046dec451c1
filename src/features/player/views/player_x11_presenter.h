#pragma once

#include "features/player/views/player_sw_frames.h"

#include <memory>

// Frames put on an X11 window from shared memory by the drawing thread itself (MIT-SHM, as a
// player's own X11 output does): the window thread neither copies nor flushes them. Made only
// where the application runs on X11 and the server shares memory with it (a local display).
namespace X11FramePresenter {

// None on another platform, on a server without shared memory, or in a build without it.
std::unique_ptr<SoftwareFrameWorker::Presenter> create();

} // namespace X11FramePresenter

#pragma once

#include <SDL.h>

namespace app {

/// The size the window system really gave `window`, in pixels, where SDL can be asked past its
/// own record of it (X11); false elsewhere. SDL takes a fullscreen request for done and reports
/// the desktop's size at once, but with no window manager to carry it out (a bare X server) the
/// window keeps the size it had.
bool RealWindowSize(SDL_Window* window, int& width, int& height);

}  // namespace app

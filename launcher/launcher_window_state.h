// Process-wide state of the launcher's windows: the splash image start-up
// decodes, the display size the frame measures, and whether the main
// window's constructor has finished. The update run's state is in
// launcher_state.h.
//
// Thread safety: main thread only.

#ifndef LAUNCHER_LAUNCHER_WINDOW_STATE_H
#define LAUNCHER_LAUNCHER_WINDOW_STATE_H

class quen_bitmap;

// 1 once the main window's constructor has finished; its timer does
// nothing before. Starts at 0.
extern int mw_constructor_finished;

// The splash image, decoded once by start-up and never freed; null before.
extern quen_bitmap* splash_screen_bitmap;

// Width and height of the usable area of the display the frame is on.
// Start at 0.
extern int global_display_xsize;
extern int global_display_ysize;

#endif  // LAUNCHER_LAUNCHER_WINDOW_STATE_H

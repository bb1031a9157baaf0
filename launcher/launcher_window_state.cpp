/*
 * Defines the window state globals, each starting at zero or null.
 */
#include "launcher/launcher_window_state.h"

int mw_constructor_finished = 0;
quen_bitmap* splash_screen_bitmap = nullptr;
int global_display_xsize = 0;
int global_display_ysize = 0;

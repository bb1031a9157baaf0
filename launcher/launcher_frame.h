// The launcher's top-level frame: a borderless tool window holding the main
// window, and its placement in the middle of the display.
//
// Thread safety: main thread only.

#ifndef LAUNCHER_LAUNCHER_FRAME_H
#define LAUNCHER_LAUNCHER_FRAME_H

#include "launcher/launcher_mw.h"
#include "quen_wx/quen_frame.h"

class launcher_frame : public quen_frame {
 public:
  // A frame without parent, caption, border or system menu (wxFRAME_TOOL_WINDOW
  // | wxWANTS_CHARS | wxCLIP_CHILDREN), then its launcher_mw with the same
  // title, position and size and wxBORDER_NONE.
  launcher_frame(const wxString& title, const wxPoint& position, const wxSize& size);

  // Measures the usable area of the display the frame is on
  // (set_global_display_size), moves the frame to the middle of it keeping
  // its size, and shows it at the front with the keyboard focus.
  void place_on_display();

  // The main window; a child of this frame, destroyed with it (it may also
  // destroy itself just before the process ends).
  launcher_mw* main_window;
};

// Stores width and height in global_display_xsize and global_display_ysize;
// a width of 0 or less becomes 640 and a height of 0 or less 480, each with
// an error line (log level above 0). Logs the size kept (level 2).
void set_global_display_size(int width, int height);

// Where a width x height window goes to sit in the middle of the display
// size stored above: ((xsize - width) / 2, (ysize - height) / 2), truncated
// toward zero and negative when the display is the smaller. The display
// area's own origin is not added.
wxPoint centred_window_position(int width, int height);

#endif  // LAUNCHER_LAUNCHER_FRAME_H

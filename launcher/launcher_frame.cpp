#include "launcher/launcher_frame.h"

#include <wx/display.h>

#include "launcher/launcher_window_state.h"
#include "quen_client_core/quen_client_debug_log.h"

launcher_frame::launcher_frame(const wxString& title, const wxPoint& position, const wxSize& size)
    : quen_frame(nullptr, wxID_ANY, title, position, size, wxFRAME_TOOL_WINDOW | wxWANTS_CHARS | wxCLIP_CHILDREN),
      main_window(new launcher_mw(this, wxID_ANY, title, position, size, wxBORDER_NONE)) {}

void launcher_frame::place_on_display() {
  int index = wxDisplay::GetFromWindow(this);
  // A frame off every display is measured on the first one.
  const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0 : index).GetClientArea();
  set_global_display_size(area.width, area.height);
  const wxPoint position = centred_window_position(GetSize().x, GetSize().y);
  Move(position.x, position.y);
  Show(true);
  // Brings the frame to the front with the keyboard focus, so that the
  // keys reach the main window even on a display without a window manager.
  Raise();
}

void set_global_display_size(int width, int height) {
  if (width <= 0) {
    quen_client_log(1, "Error in OnInit(), got bogus screen/display xsize of %d.  Setting to 640.\n",
                    width);
    width = 640;
  }
  if (height <= 0) {
    quen_client_log(1, "Error in OnInit(), got bogus screen/display ysize of %d.  Setting to 480.\n",
                    height);
    height = 480;
  }
  global_display_xsize = width;
  global_display_ysize = height;
  quen_client_log(2, "OnInit(), got screen/display size of %d, %d.\n", width, height);
}

wxPoint centred_window_position(int width, int height) {
  return wxPoint((global_display_xsize - width) / 2, (global_display_ysize - height) / 2);
}

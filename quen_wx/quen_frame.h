// The base of a program's top-level frames: a wxFrame that names itself
// after its title and takes the process-wide icon bundle of quen_gui_app.
//
// Thread safety: main thread only, like every window.

#ifndef QUEN_WX_QUEN_FRAME_H
#define QUEN_WX_QUEN_FRAME_H

#include <wx/frame.h>

class quen_frame : public wxFrame {
 public:
  // Creates the frame as wxFrame::Create does with these values (title also
  // as the window name), then renames the window "quen frame " + title and,
  // when quen_gui_app has an icon bundle, gives the frame those icons.
  quen_frame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position, const wxSize& size,
             long style);
};

#endif  // QUEN_WX_QUEN_FRAME_H

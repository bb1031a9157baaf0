/*
 * Builds the frame through wxFrame with the title as window name, then renames it and applies the
 * shared icons when any exist.
 */
#include "quen_wx/quen_frame.h"

#include "quen_wx/quen_gui_app.h"

quen_frame::quen_frame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                       const wxSize& size, long style)
    : wxFrame(parent, id, title, position, size, style, title) {
  SetName("quen frame " + title);
  if (const wxIconBundle* icons = quen_gui_app::quen_gui_app_get_frame_icon_bundle()) SetIcons(*icons);
}

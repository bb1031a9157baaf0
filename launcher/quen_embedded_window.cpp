/*
 * Implements a child window that paints through an owned backing bitmap and can join a
 * process-wide animation list. Both SetSize overloads go through resize_to, which clamps the size,
 * re-creates the bitmap only on a real change, sizes the toolkit window and then calls resize().
 * Each paint event has the subclass draw into the bitmap, then blits it in one call. The animation
 * list is singly linked through each window's own animation_next, with the static animation_list
 * as its head. animation_update walks that list, and unlink_animation removes entries from it.
 */
#include "launcher/quen_embedded_window.h"

#include <wx/dcclient.h>

#include <algorithm>

#include "quen_client_core/quen_client_debug_log.h"

// Joining or leaving the list allocates nothing, because the links live in the windows themselves.
quen_embedded_window* quen_embedded_window::animation_list = nullptr;

wxBEGIN_EVENT_TABLE(quen_embedded_window, wxWindow)
  EVT_PAINT(quen_embedded_window::repaint_handler)
  EVT_SIZE(quen_embedded_window::resize_handler)
  EVT_ERASE_BACKGROUND(quen_embedded_window::discard_erase_event_handler)
wxEND_EVENT_TABLE()

quen_embedded_window::quen_embedded_window(wxWindow* parent, int id, const wxString& name,
                                           const wxPoint& position, const wxSize& size, long style)
    : wxWindow(parent, id, position, size, style, name),
      backing_bitmap(new quen_bitmap(std::max(size.x, 1), std::max(size.y, 1))),
      animation_next(nullptr) {}

quen_embedded_window::~quen_embedded_window() {
  // A listed window left behind would be ticked after it is gone.
  unlink_animation(this);
  delete backing_bitmap;
}

// Returning 0 makes animation_update take the window off the list after this one tick.
int quen_embedded_window::animation_callback(int) {
  quen_client_log(1, "Error in quen_embedded_window::animation_callback(), this handler should never be called.\n");
  return 0;
}

void quen_embedded_window::SetSize(int x, int y, int width, int height) {
  resize_to(x, y, width, height, wxSIZE_AUTO);
}

// The pair -1, -1 together with wxSIZE_USE_EXISTING keeps the current position.
void quen_embedded_window::SetSize(int width, int height) {
  resize_to(-1, -1, width, height, wxSIZE_USE_EXISTING);
}

// The size is compared before DoSetSize. For example, 0 x 50 on a 1 x 50 window clamps to 1 x 50,
// so the bitmap is kept and resize gets 0.
void quen_embedded_window::resize_to(int x, int y, int width, int height, int size_flags) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  const wxSize current = GetSize();
  const bool recreate = current.x != width || current.y != height;
  if (recreate) {
    delete backing_bitmap;
    backing_bitmap = new quen_bitmap(width, height);
  }
  DoSetSize(x, y, width, height, size_flags);
  resize(recreate ? 1 : 0);
}

void quen_embedded_window::ResetSize() { resize(1); }

void quen_embedded_window::Refresh(bool erase_background, const wxRect* rect) {
  wxWindow::Refresh(erase_background, rect);
}

void quen_embedded_window::repaint() { Refresh(false, nullptr); }

void quen_embedded_window::start_animation() {
  // The scan stops a window from being linked twice, which would make the list cyclic.
  for (quen_embedded_window* w = animation_list; w; w = w->animation_next)
    if (w == this) return;
  animation_next = animation_list;
  animation_list = this;
}

void quen_embedded_window::stop_animation() { unlink_animation(this); }

void quen_embedded_window::unlink_animation(quen_embedded_window* window) {
  // Walking by link pointer removes the head or a middle entry the same way. A window that is not
  // listed is left alone, so callers need not check first.
  for (quen_embedded_window** link = &animation_list; *link; link = &(*link)->animation_next) {
    if (*link == window) {
      *link = window->animation_next;
      window->animation_next = nullptr;
      return;
    }
  }
}

void quen_embedded_window::animation_update(int elapsed_ms) {
  quen_embedded_window* window = animation_list;
  while (window) {
    // Next is saved before the callback, because unlinking the current window clears its
    // animation_next.
    quen_embedded_window* next = window->animation_next;
    if (window->animation_callback(elapsed_ms) == 0) unlink_animation(window);
    window = next;
  }
}

void quen_embedded_window::repaint_handler(wxPaintEvent&) {
  // The toolkit needs a paint context for every paint event, drawn or not.
  wxPaintDC dc(this);
  if (!IsShown()) return;
  repaint_dc(*backing_bitmap);
  // The final argument false blits the bitmap without a mask.
  dc.DrawBitmap(*backing_bitmap, 0, 0, false);
}

void quen_embedded_window::resize_handler(wxSizeEvent&) {}

// Doing nothing here keeps the toolkit from clearing the window before each blit.
void quen_embedded_window::discard_erase_event_handler(wxEraseEvent&) {}

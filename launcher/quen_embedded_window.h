// The base of child windows that paint themselves entirely in software.
//
// A quen_embedded_window owns a quen_bitmap the size of the window as its
// backing store. On every paint event a subclass redraws that bitmap in
// repaint_dc and the base class blits it to the screen as a whole;
// background erase events are discarded, so the window never flickers.
// repaint() asks for such a paint event. The class also keeps one
// process-wide list of windows that want animation ticks:
// animation_update, called by the owner's timer, gives each listed window
// a tick through animation_callback for as long as that returns non-zero.
//
// Thread safety: GUI thread only; the animation list has no lock.

#ifndef LAUNCHER_QUEN_EMBEDDED_WINDOW_H
#define LAUNCHER_QUEN_EMBEDDED_WINDOW_H

#include <wx/event.h>
#include <wx/window.h>

#include "quen_wx/quen_bitmap.h"

class quen_embedded_window : public wxWindow {
 public:
  // Creates the toolkit window with (parent, id, position, size, style,
  // name) and a backing bitmap of size, each dimension raised to 1 when it
  // is 0 or less (the default size -1 x -1 gives 1 x 1). The bitmap's
  // colours are whatever the toolkit gives a new bitmap; alpha is 255.
  quen_embedded_window(wxWindow* parent, int id, const wxString& name, const wxPoint& position,
                       const wxSize& size, long style);
  // Deletes the backing bitmap and takes the window out of the animation
  // list.
  ~quen_embedded_window() override;

  // Called after every SetSize and by ResetSize; recreated is 1 when the
  // backing bitmap is new (its pixels are then undefined), else 0.
  virtual void resize(int recreated) = 0;
  // Draws the whole window into bitmap, the backing bitmap, on every paint
  // event of a shown window.
  virtual void repaint_dc(quen_bitmap& bitmap) = 0;
  // One animation tick of elapsed_ms milliseconds; return 0 to leave the
  // animation list. The base version logs an error (level 1) and returns 0.
  virtual int animation_callback(int elapsed_ms);
  // Moves and sizes the window (the toolkit's wxSIZE_AUTO rules apply to
  // -1 values). Width and height are raised to at least 1; when they differ
  // from the window's current size the backing bitmap is re-created at the
  // new size. Then calls resize().
  virtual void SetSize(int x, int y, int width, int height);
  // The same, keeping the position.
  virtual void SetSize(int width, int height);
  // Calls resize(1).
  virtual void ResetSize();

  // Forwards to the toolkit; a point where a subclass can watch repaint
  // requests.
  void Refresh(bool erase_background = true, const wxRect* rect = nullptr) override;

  // Asks for a paint event for the whole window, without erasing.
  void repaint();

  // Puts this window at the head of the animation list unless it is in it.
  void start_animation();
  // Takes this window out of the animation list if it is in it.
  void stop_animation();
  // Gives every listed window one tick of elapsed_ms; a window whose
  // callback returns 0 leaves the list. A callback may start or stop the
  // animation of its own window.
  static void animation_update(int elapsed_ms);

  // The backing store, owned; never null.
  quen_bitmap* backing_bitmap;
  // The next window of the animation list; null at its end and outside it.
  quen_embedded_window* animation_next;
  // The first window of the animation list, or null.
  static quen_embedded_window* animation_list;

 private:
  void resize_to(int x, int y, int width, int height, int size_flags);
  static void unlink_animation(quen_embedded_window* window);

  void repaint_handler(wxPaintEvent& event);
  void resize_handler(wxSizeEvent& event);
  void discard_erase_event_handler(wxEraseEvent& event);

  wxDECLARE_EVENT_TABLE();
};

#endif  // LAUNCHER_QUEN_EMBEDDED_WINDOW_H

// A horizontal progress bar that paints itself: filled from the left in the
// foreground colour up to the percentage, the rest in the background colour.
//
// The percentage may be stored from another thread with
// set_progress_percent_nodisplay (the launcher's updater thread does so);
// display() on the GUI thread then asks for a repaint. A repaint is asked
// for only when the percentage differs from the one last painted.
//
// Thread safety: GUI thread only, apart from
// set_progress_percent_nodisplay.

#ifndef LAUNCHER_QUEN_PROGRESS_BAR_H
#define LAUNCHER_QUEN_PROGRESS_BAR_H

#include "launcher/quen_embedded_window.h"
#include "quen_wx/quen_color.h"

class quen_progress_bar : public quen_embedded_window {
 public:
  // A borderless 20 x 20 bar at the default position, at 0 percent, green
  // (0, 255, 0) on black.
  quen_progress_bar(wxWindow* parent, int id, const wxString& name);
  ~quen_progress_bar() override;

  // Store a colour; the bar is not repainted.
  void set_fg_color(int red, int green, int blue);
  void set_bg_color(int red, int green, int blue);

  // Stores the percentage and asks for a repaint when it differs from the
  // one last painted (or either is not a number).
  void set_progress_percent(double percent);
  // Stores the percentage only.
  void set_progress_percent_nodisplay(double percent);
  // Asks for a repaint when the stored percentage differs from the one last
  // painted (or either is not a number).
  void display();

  // Asks for a repaint.
  void resize(int recreated) override;
  // Fills the first width * percent / 100 columns (truncated, clamped to the
  // width; none for a percentage that is not a number) with the foreground
  // colour and the rest with the background colour, then records the
  // percentage as painted.
  void repaint_dc(quen_bitmap& bitmap) override;

  // The percentage last painted; -1 before the first paint.
  double displayed_percent;
  // The current percentage, normally 0 to 100.
  double progress_percent;
  quen_color fg_color;
  quen_color bg_color;
};

#endif  // LAUNCHER_QUEN_PROGRESS_BAR_H

#include "launcher/quen_progress_bar.h"

quen_progress_bar::quen_progress_bar(wxWindow* parent, int id, const wxString& name)
    : quen_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE),
      displayed_percent(-1.0),
      progress_percent(0.0),
      fg_color{0, 255, 0},
      bg_color{0, 0, 0} {}

quen_progress_bar::~quen_progress_bar() {}

void quen_progress_bar::set_fg_color(int red, int green, int blue) { fg_color = quen_color{red, green, blue}; }

void quen_progress_bar::set_bg_color(int red, int green, int blue) { bg_color = quen_color{red, green, blue}; }

void quen_progress_bar::set_progress_percent(double percent) {
  progress_percent = percent;
  display();
}

void quen_progress_bar::set_progress_percent_nodisplay(double percent) { progress_percent = percent; }

void quen_progress_bar::display() {
  // Also true when either value is not a number.
  if (!(displayed_percent == progress_percent)) repaint();
}

void quen_progress_bar::resize(int) { repaint(); }

void quen_progress_bar::repaint_dc(quen_bitmap& bitmap) {
  const wxSize border = GetWindowBorderSize();
  const int w = GetSize().x - border.x;
  const int h = GetSize().y - border.y;
  // Clamped before the conversion, so that no value (a huge one or one that
  // is not a number) reaches an undefined conversion.
  const double exact = w * progress_percent / 100.0;
  int fill = 0;
  if (exact > 0) fill = exact < w ? static_cast<int>(exact) : w;
  if (fill > 0) bitmap.DrawFilledRectangle(0, 0, fill - 1, h - 1, fg_color);
  if (fill < w) bitmap.DrawFilledRectangle(fill, 0, w - 1, h - 1, bg_color);
  displayed_percent = progress_percent;
}

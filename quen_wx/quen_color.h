// The colour type of the software bitmap: three integer channels, no alpha.
//
// Wherever a quen_color is stored into a pixel, the low 8 bits of each
// component are written; components outside 0 to 255 are not clamped.
//
// Thread safety: a plain value; any thread.

#ifndef QUEN_WX_QUEN_COLOR_H
#define QUEN_WX_QUEN_COLOR_H

struct quen_color {
  int red;
  int green;
  int blue;
};

#endif  // QUEN_WX_QUEN_COLOR_H

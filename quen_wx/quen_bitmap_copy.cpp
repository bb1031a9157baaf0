// The bitmap copies of quen_bitmap.

#include "quen_wx/quen_bitmap.h"
#include "quen_wx/quen_bitmap_pixels.h"

// Every pixel of the source's overlap is overwritten outright; no blending with what the
// destination held.
void quen_bitmap::DrawBitmapIgnoreAlpha(const quen_bitmap& source, int x, int y) {
  quen_blit(*this, source, x, y,
            "Error in quen_bitmap::DrawBitmapIgnoreAlpha(), pixel data dest failed?\n",
            "Error in quen_bitmap::DrawBitmapIgnoreAlpha(), pixel data src failed?\n",
            [](unsigned char* d, const unsigned char* s) {
              // All four bytes are copied, alpha included, so the destination also takes the
              // source's alpha.
              for (int k = 0; k < 4; ++k) d[k] = s[k];
            });
}

void quen_bitmap::DrawBitmapUseAlpha(const quen_bitmap& source, int x, int y) {
  quen_blit(*this, source, x, y,
            "Error in quen_bitmap::DrawBitmapUseAlpha(), pixel data dest failed?\n",
            "Error in quen_bitmap::DrawBitmapUseAlpha(), pixel data src failed?\n",
            [](unsigned char* d, const unsigned char* s) {
              const int alpha = s[kQuenAlpha];
              // The old destination colour is not blended in and its alpha byte is kept. The shift
              // divides by 256, so full alpha still darkens slightly: red 200 at alpha 255 gives
              // 51000 >> 8 = 199.
              quen_set_rgb(d, (s[kQuenRed] * alpha) >> 8, (s[kQuenGreen] * alpha) >> 8,
                           (s[kQuenBlue] * alpha) >> 8);
            });
}

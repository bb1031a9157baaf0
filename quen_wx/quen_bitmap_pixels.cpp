#include "quen_wx/quen_bitmap_pixels.h"

#include "quen_client_core/quen_client_debug_log.h"

quen_bitmap_pixels::quen_bitmap_pixels(const wxBitmap& bitmap, const char* failure_message)
    // Raw access is a write lock on the shared pixels; reading a const
    // source through it changes nothing the caller can see.
    : bitmap_(const_cast<wxBitmap&>(bitmap)), base_(nullptr) {
  if (bitmap_.IsOk()) base_ = static_cast<unsigned char*>(bitmap_.GetRawData(*this, 32));
  if (!base_) {
    m_width = m_height = m_stride = 0;
    if (failure_message) quen_client_log(2, "%s", failure_message);
  }
}

quen_bitmap_pixels::~quen_bitmap_pixels() {
  if (!base_) return;
  bitmap_.UseAlpha();
  bitmap_.UngetRawData(*this);
}

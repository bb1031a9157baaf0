#include "launcher/launcher_logo.h"

#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "tests/support/temp_dir.h"

namespace {

// The embedded bytes are the committed file, and they decode to the splash
// window's size with an alpha channel: opaque inside, clear in the corners.
TEST(LauncherLogoTest, EmbeddedPngDecodesTo480By300WithAlpha) {
  const char* source_dir = getenv("QUEN_SOURCE_DIR");
  ASSERT_NE(nullptr, source_dir);
  std::string file = quen_test::read_file(std::string(source_dir) + "/launcher/launcher_logo.png");
  ASSERT_EQ(file.size(), static_cast<size_t>(launcher_logo_png_size));
  EXPECT_EQ(file, std::string(reinterpret_cast<const char*>(launcher_logo_png), file.size()));

  wxImage::AddHandler(new wxPNGHandler);
  wxMemoryInputStream stream(launcher_logo_png, launcher_logo_png_size);
  wxImage image;
  bool loaded = image.LoadFile(stream, wxBITMAP_TYPE_PNG);
  wxImage::CleanUpHandlers();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(480, image.GetWidth());
  EXPECT_EQ(300, image.GetHeight());
  ASSERT_TRUE(image.HasAlpha());
  EXPECT_EQ(255, image.GetAlpha(240, 150));
  EXPECT_EQ(0, image.GetAlpha(0, 0));
  EXPECT_EQ(0, image.GetAlpha(479, 299));
}

}  // namespace

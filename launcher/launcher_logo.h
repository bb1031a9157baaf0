// The splash image: the game's logo as a 480 by 300 RGBA PNG, 8 bits per
// channel, with transparent rounded corners. The lower 70 rows are kept dark
// for the status lines and the progress bar drawn over them.
//
// The bytes are the file launcher/launcher_logo.png, embedded by the build
// (cmake/embed_file.cmake). Constant data: any thread may read it.

#ifndef LAUNCHER_LAUNCHER_LOGO_H
#define LAUNCHER_LAUNCHER_LOGO_H

// The PNG file's bytes and their number.
extern const unsigned char launcher_logo_png[];
extern const int launcher_logo_png_size;

#endif  // LAUNCHER_LAUNCHER_LOGO_H

#ifndef KESTRAVO_GALLERY_SCREEN_PICTURE_H_
#define KESTRAVO_GALLERY_SCREEN_PICTURE_H_

#include <optional>
#include <string>
#include <string_view>

#include "inspect/sauce.h"

/// How a screen is drawn: what its SAUCE record asks, else a caller's PC terminal.
struct DrawingOptions {
  int columns = 80;
  bool ice_colours = false;  // the blink bit gives a bright background instead
  int letter_width = 8;      // 8 or 9 pixels
  int font = 0;              // libansilove's number of the font
};

/// The options that `sauce` asks for (columns, iCE colours, 8 or 9 pixel letters, the
/// font by its name); an 80-column PC screen in 8-pixel letters where it asks nothing.
DrawingOptions DrawingOptionsOf(const std::optional<SauceRecord>& sauce);

/// A screen drawn as a PNG picture, or why it could not be.
struct Picture {
  std::string png;  // the file's bytes; empty when it could not be drawn
  int width = 0;
  int height = 0;
  std::string problem;
};

/// Draws `art` (ANSI text, as callers get it) with libansilove.
Picture DrawScreen(std::string_view art, const DrawingOptions& options);

#endif  // KESTRAVO_GALLERY_SCREEN_PICTURE_H_

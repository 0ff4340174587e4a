// Screens drawn as pictures by libansilove, the art scene's own renderer, which knows the
// PC's fonts and palette and the escape sequences of ANSI art as DOS drew them. This is
// the only code that uses it, and only the gallery program links it.
#include "gallery/screen_picture.h"

#include <ansilove.h>

#include <cstdint>

namespace {

// The fonts a SAUCE record names (its "FontName" values) that libansilove has.
struct NamedFont {
  std::string_view name;
  int font;
};
constexpr NamedFont kFonts[] = {
    {"IBM VGA", ANSILOVE_FONT_CP437},
    {"IBM VGA50", ANSILOVE_FONT_CP437_80x50},
    {"IBM EGA", ANSILOVE_FONT_CP437},
    {"IBM EGA43", ANSILOVE_FONT_CP437_80x50},
    {"IBM VGA 437", ANSILOVE_FONT_CP437},
    {"IBM VGA50 437", ANSILOVE_FONT_CP437_80x50},
    {"IBM VGA 737", ANSILOVE_FONT_CP737},
    {"IBM VGA 775", ANSILOVE_FONT_CP775},
    {"IBM VGA 850", ANSILOVE_FONT_CP850},
    {"IBM VGA 852", ANSILOVE_FONT_CP852},
    {"IBM VGA 855", ANSILOVE_FONT_CP855},
    {"IBM VGA 857", ANSILOVE_FONT_CP857},
    {"IBM VGA 860", ANSILOVE_FONT_CP860},
    {"IBM VGA 861", ANSILOVE_FONT_CP861},
    {"IBM VGA 862", ANSILOVE_FONT_CP862},
    {"IBM VGA 863", ANSILOVE_FONT_CP863},
    {"IBM VGA 865", ANSILOVE_FONT_CP865},
    {"IBM VGA 866", ANSILOVE_FONT_CP866},
    {"IBM VGA 869", ANSILOVE_FONT_CP869},
    {"Amiga Topaz 1", ANSILOVE_FONT_TOPAZ},
    {"Amiga Topaz 1+", ANSILOVE_FONT_TOPAZ_PLUS},
    {"Amiga Topaz 2", ANSILOVE_FONT_TOPAZ500},
    {"Amiga Topaz 2+", ANSILOVE_FONT_TOPAZ500_PLUS},
    {"Amiga P0T-NOoDLE", ANSILOVE_FONT_POT_NOODLE},
    {"Amiga MicroKnight", ANSILOVE_FONT_MICROKNIGHT},
    {"Amiga MicroKnight+", ANSILOVE_FONT_MICROKNIGHT_PLUS},
    {"Amiga mOsOul", ANSILOVE_FONT_MOSOUL},
};

// Wider art than this is no screen; libansilove's own limit is far beyond it.
constexpr int kWidestArt = 1024;

// The width and height a PNG's header gives.
bool PngSize(const std::string& png, int* width, int* height) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
  const auto at = [&](std::size_t i) {
    return static_cast<int>(static_cast<unsigned char>(png[i]) << 24 | static_cast<unsigned char>(png[i + 1]) << 16 |
                            static_cast<unsigned char>(png[i + 2]) << 8 | static_cast<unsigned char>(png[i + 3]));
  };
  *width = at(16);
  *height = at(20);
  return *width > 0 && *height > 0;
}

}  // namespace

DrawingOptions DrawingOptionsOf(const std::optional<SauceRecord>& sauce) {
  DrawingOptions options;
  options.font = ANSILOVE_FONT_CP437;
  if (!sauce) return options;
  if (const int columns = sauce->Columns(); columns > 0 && columns <= kWidestArt) options.columns = columns;
  options.ice_colours = sauce->IceColours();
  if (const int width = sauce->LetterSpacing(); width == 8 || width == 9) options.letter_width = width;
  for (const NamedFont& named : kFonts) {
    if (sauce->font == named.name) options.font = named.font;
  }
  return options;
}

Picture DrawScreen(std::string_view art, const DrawingOptions& options) {
  Picture picture;
  ansilove_ctx context;
  ansilove_options drawing;
  if (ansilove_init(&context, &drawing) != 0) {
    picture.problem = "libansilove cannot start";
    return picture;
  }
  // The art is lent to libansilove, which only reads it; with no mapping length of its
  // own, ansilove_clean leaves it alone.
  std::string bytes(art);
  context.buffer = reinterpret_cast<std::uint8_t*>(bytes.data());
  context.length = bytes.size();
  context.maplen = 0;
  drawing.columns = static_cast<std::int16_t>(options.columns);
  drawing.icecolors = options.ice_colours;
  drawing.bits = static_cast<std::uint8_t>(options.letter_width);
  drawing.font = static_cast<std::uint8_t>(options.font);
  if (bytes.empty()) {
    picture.problem = "the screen is empty";
  } else if (ansilove_ansi(&context, &drawing) != 0) {
    picture.problem = std::string("libansilove cannot draw it: ") + ansilove_error(&context);
  } else if (context.png.buffer == nullptr || context.png.length <= 0) {
    picture.problem = "libansilove made no picture of it";
  } else {
    picture.png.assign(reinterpret_cast<const char*>(context.png.buffer), static_cast<std::size_t>(context.png.length));
    if (!PngSize(picture.png, &picture.width, &picture.height)) {
      picture.png.clear();
      picture.problem = "libansilove made no readable picture of it";
    }
  }
  ansilove_clean(&context);
  return picture;
}

#ifndef KESTRAVO_GALLERY_SAUCE_FIXTURE_H_
#define KESTRAVO_GALLERY_SAUCE_FIXTURE_H_

// SAUCE records for the gallery's tests.
#include <algorithm>
#include <cstdint>
#include <string>

// A SAUCE record for ANSI art: `columns` wide, the flags byte `flags` (bit 0 iCE colours,
// bits 1 and 2 the letter spacing: 01 8 pixels, 10 9 pixels) and the font `font`.
inline std::string AnsiSauce(int columns, std::uint8_t flags, const std::string& font) {
  std::string record = "SAUCE00";
  const auto field = [&](const std::string& text, std::size_t width) {
    record += text.substr(0, width) + std::string(width - std::min(width, text.size()), ' ');
  };
  field("Blue Hour", 35);
  field("Artist", 20);
  field("Group", 20);
  record += "19961201";
  record += std::string(4, '\0');  // file size not given
  record += '\x01';                // character art
  record += '\x01';                // ANSi
  record += static_cast<char>(columns & 0xff);
  record += static_cast<char>(columns >> 8);
  record += std::string(6, '\0');  // the other type-info numbers
  record += '\0';                  // no comments
  record += static_cast<char>(flags);
  record += font + std::string(22 - font.size(), '\0');
  return record;
}

#endif  // KESTRAVO_GALLERY_SAUCE_FIXTURE_H_

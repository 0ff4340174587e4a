#ifndef KESTRAVO_TESTS_SAUCE_RECORD_H_
#define KESTRAVO_TESTS_SAUCE_RECORD_H_

#include <cstdint>
#include <string>
#include <vector>

// A SAUCE record as an art editor writes it, built field by field and written
// independently of the parser, so that each row of a test table changes the one field it
// is about.
struct SauceFields {
  std::string title = "Winter Night", author = "Author", group = "Group", date = "19961201";
  std::int64_t file_size = -1;                // -1: the art's own size
  std::uint8_t data_type = 1, file_type = 1;  // character art, ANSi
  std::uint16_t type_info[4] = {80, 25, 0, 0};
  int comment_count = -1;     // -1: the number of comments
  std::uint8_t flags = 0x01;  // iCE colours
  std::string font = "IBM VGA";
  std::vector<std::string> comments;
  char pad = ' ';
  std::string id = "SAUCE00";
};

// `text` cut or padded to `size` bytes with `pad`.
inline std::string SaucePadded(std::string text, std::size_t size, char pad) {
  text.resize(size, pad);
  return text;
}

// The 128 bytes of the record, for art of `art_size` bytes.
inline std::string SauceBytes(const SauceFields& r, std::size_t art_size) {
  const auto put = [](std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  std::string record = SaucePadded(r.id, 7, ' ');
  record += SaucePadded(r.title, 35, r.pad) + SaucePadded(r.author, 20, r.pad) + SaucePadded(r.group, 20, r.pad);
  record += SaucePadded(r.date, 8, ' ');
  put(record, static_cast<std::uint32_t>(r.file_size < 0 ? art_size : r.file_size), 4);
  record += static_cast<char>(r.data_type);
  record += static_cast<char>(r.file_type);
  for (const std::uint16_t n : r.type_info) put(record, n, 2);
  record += static_cast<char>(r.comment_count < 0 ? r.comments.size() : r.comment_count);
  record += static_cast<char>(r.flags);
  record += SaucePadded(r.font, 22, '\0');
  return record;
}

// `art`, a Ctrl-Z, the comment block if there are comments, and the record.
inline std::string SauceFile(const std::string& art, const SauceFields& r = {}) {
  std::string out = art + "\x1A";
  if (!r.comments.empty()) {
    out += "COMNT";
    for (const std::string& line : r.comments) out += SaucePadded(line, 64, r.pad);
  }
  return out + SauceBytes(r, art.size());
}

#endif  // KESTRAVO_TESTS_SAUCE_RECORD_H_

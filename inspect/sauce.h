#ifndef KESTRAVO_INSPECT_SAUCE_H_
#define KESTRAVO_INSPECT_SAUCE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The credits an artist's editor stores after the art: a 128-byte record at the end of
/// the file, after the Ctrl-Z that hides it from a DOS reader, optionally preceded by a
/// block of comment lines.
struct SauceRecord {
  std::string title, author, group;  // CP437 bytes as stored, padding (spaces, NULs) removed
  std::string date;                  // "CCYYMMDD" as stored, "" when blank or not a date
  std::string stored_date;           // the date field as stored, padding removed
  std::uint32_t file_size = 0;       // the art's size as the editor saved it, 0 when not given
  std::uint8_t data_type = 0, file_type = 0;
  std::uint16_t type_info[4] = {};
  std::uint8_t flags = 0;
  std::string font;                   // the font name, padding removed
  std::vector<std::string> comments;  // the comment block's lines, padding removed
  /// The bytes of the file before the record, its comment block and one Ctrl-Z before them.
  std::uint64_t art_size = 0;

  /// True when the record gives a date that is none: not eight digits, or a month or a
  /// day that does not exist.
  bool DateIsInvalid() const { return date.empty() && !stored_date.empty(); }
  /// The width the record gives for character art, 0 when none.
  int Columns() const;
  /// The non-blink flag: the art uses the blink bit for bright backgrounds (iCE colours).
  bool IceColours() const;
  /// 8 or 9, the pixel width of the font as the flags ask; 0 when they ask neither.
  int LetterSpacing() const;
  /// True when the record names no font or the IBM PC's own (code page 437, any size).
  bool PcFont() const;
  /// False when `file_size` is given and is neither `art_size` nor `art_size` with the
  /// Ctrl-Z counted: the art was cut short or grown after it was saved.
  bool SizeAgrees() const;
};

/// The record at the end of `file` (a screen file's bytes, whole), or nothing when its
/// last 128 bytes are not one: a short file, a wrong id or version, an unknown data or
/// file type, or a comment count that reaches past the start of the file. A count whose
/// block is missing gives a record without comments.
std::optional<SauceRecord> ParseSauce(std::string_view file);

/// The most bytes at the end of a file that a record and its comments take, with the
/// Ctrl-Z before them.
constexpr std::size_t kSauceReach = 1 + 5 + 255 * 64 + 128;

/// The end of a file given in pieces of any size, as far back as a record can reach, so
/// that a screen of any length is read for its record in bounded memory.
class SauceTail {
 public:
  /// The next bytes of the file, in order.
  void Add(std::string_view piece);
  /// ParseSauce of the whole file added.
  std::optional<SauceRecord> Record() const;
  /// The number of bytes added.
  std::uint64_t Size() const { return size_; }

 private:
  std::string tail_;
  std::uint64_t size_ = 0;
};

/// The credit as the checks and the previews show it, in the record's CP437 bytes:
/// "Winter Night" by Author of Group, 1996-12-01, 80 columns, iCE colours. Parts that are
/// blank are left out; "" when all are.
std::string CreditText(const SauceRecord& record);

#endif  // KESTRAVO_INSPECT_SAUCE_H_

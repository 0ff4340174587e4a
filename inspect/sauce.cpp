// The SAUCE record, the art scene's credits for a screen: title, artist, group and date,
// and what the art needs to be drawn as made (its width, the blink bit taken for bright
// backgrounds, the font). Editors write it after a Ctrl-Z, which a DOS reader and so the
// copy to the welcome screen never pass; only the read-only checks look beyond it.
//
// The record is 128 bytes at the very end of the file, little-endian:
//   0 "SAUCE" and version "00"   7 title (35)   42 author (20)   62 group (20)
//   82 date CCYYMMDD (8)   90 file size (4)   94 data type   95 file type
//   96 four type-info numbers (2 each)   104 comment lines   105 flags   106 font (22)
// A comment block of "COMNT" and that many 64-byte lines may stand just before it.
// Anything in the last 128 bytes of a screen may look like a record by chance, so the
// parser trusts nothing it reads: every number is checked before it is used.
#include "inspect/sauce.h"

#include "rotation/month_days.h"
#include "support/dos_text_file.h"

namespace {

constexpr std::size_t kRecordSize = 128;
constexpr std::size_t kCommentLineSize = 64;
constexpr std::string_view kRecordId = "SAUCE00";
constexpr std::string_view kCommentId = "COMNT";

// Data types, and the file types of character art.
constexpr std::uint8_t kCharacter = 1, kBinaryText = 5, kXBin = 6, kLastDataType = 8;
constexpr std::uint8_t kAscii = 0, kAnsi = 1, kAnsiMation = 2, kPcBoard = 4, kAvatar = 5, kTundraDraw = 8;
constexpr std::uint8_t kLastCharacterType = 8;

// Flags of character art.
constexpr std::uint8_t kNonBlink = 0x01;
constexpr std::uint8_t kLetterSpacingMask = 0x06, kEightPixels = 0x02, kNinePixels = 0x04;

std::uint8_t Byte(std::string_view bytes, std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); }

std::uint16_t Word(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(Byte(bytes, at) | Byte(bytes, at + 1) << 8);
}

std::uint32_t DoubleWord(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Word(bytes, at)) | static_cast<std::uint32_t>(Word(bytes, at + 2)) << 16;
}

// A field without its padding: editors pad with spaces or with NULs, and some end the
// text with a NUL and leave whatever was in memory after it.
std::string Field(std::string_view bytes, std::size_t at, std::size_t size) {
  std::string_view field = bytes.substr(at, size);
  field = field.substr(0, field.find('\0'));
  const std::size_t end = field.find_last_not_of(' ');
  return std::string(field.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// The stored date when it is one: eight digits, a month and a day that exists.
std::string StoredDate(std::string_view stored) {
  if (stored.size() != 8) return "";
  int digits[8];
  for (std::size_t i = 0; i < 8; ++i) {
    if (stored[i] < '0' || stored[i] > '9') return "";
    digits[i] = stored[i] - '0';
  }
  const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  const int month = digits[4] * 10 + digits[5];
  const int day = digits[6] * 10 + digits[7];
  if (year == 0 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return "";
  return std::string(stored);
}

// Whether the flags and the font name mean anything for this kind of art.
bool HasAnsiFlags(const SauceRecord& r) {
  return (r.data_type == kCharacter && (r.file_type == kAscii || r.file_type == kAnsi || r.file_type == kAnsiMation)) ||
         r.data_type == kBinaryText;
}

}  // namespace

int SauceRecord::Columns() const {
  switch (data_type) {
    case kCharacter:
      switch (file_type) {
        case kAscii:
        case kAnsi:
        case kAnsiMation:
        case kPcBoard:
        case kAvatar:
        case kTundraDraw: return type_info[0];
        default: return 0;
      }
    case kBinaryText: return file_type * 2;  // the width is stored halved, in the file type
    case kXBin: return type_info[0];
    default: return 0;
  }
}

bool SauceRecord::IceColours() const { return HasAnsiFlags(*this) && (flags & kNonBlink) != 0; }

int SauceRecord::LetterSpacing() const {
  if (!HasAnsiFlags(*this)) return 0;
  switch (flags & kLetterSpacingMask) {
    case kEightPixels: return 8;
    case kNinePixels: return 9;
    default: return 0;  // no preference, or both bits (which means nothing)
  }
}

bool SauceRecord::PcFont() const {
  if (!HasAnsiFlags(*this) || font.empty()) return true;
  // The PC's adapters by name, each in its default code page or with 437 said.
  for (const std::string_view adapter : {"IBM VGA", "IBM VGA50", "IBM VGA25G", "IBM EGA", "IBM EGA43"}) {
    if (font == adapter || font == std::string(adapter) + " 437") return true;
  }
  return false;
}

bool SauceRecord::SizeAgrees() const { return file_size == 0 || file_size == art_size || file_size == art_size + 1; }

namespace {

// The record at the end of `file`, the last bytes of a file whose first `before` bytes
// are not given.
std::optional<SauceRecord> ParseEnd(std::string_view file, std::uint64_t before) {
  if (file.size() < kRecordSize) return std::nullopt;
  const std::size_t at = file.size() - kRecordSize;
  const std::string_view raw = file.substr(at);
  if (raw.substr(0, kRecordId.size()) != kRecordId) return std::nullopt;

  SauceRecord r;
  r.title = Field(raw, 7, 35);
  r.author = Field(raw, 42, 20);
  r.group = Field(raw, 62, 20);
  r.stored_date = Field(raw, 82, 8);
  r.date = StoredDate(r.stored_date);
  r.file_size = DoubleWord(raw, 90);
  r.data_type = Byte(raw, 94);
  r.file_type = Byte(raw, 95);
  for (std::size_t i = 0; i < 4; ++i) r.type_info[i] = Word(raw, 96 + 2 * i);
  const std::size_t comment_lines = Byte(raw, 104);
  r.flags = Byte(raw, 105);
  r.font = Field(raw, 106, 22);
  if (r.data_type > kLastDataType) return std::nullopt;
  if (r.data_type == kCharacter && r.file_type > kLastCharacterType) return std::nullopt;

  std::size_t art_end = at;
  if (comment_lines > 0) {
    const std::size_t block = kCommentId.size() + comment_lines * kCommentLineSize;
    if (block > before + at) return std::nullopt;
    if (block <= at && file.substr(at - block, kCommentId.size()) == kCommentId) {
      art_end = at - block;
      for (std::size_t i = 0; i < comment_lines; ++i) {
        r.comments.push_back(Field(file, art_end + kCommentId.size() + i * kCommentLineSize, kCommentLineSize));
      }
    }
  }
  if (art_end > 0 && file[art_end - 1] == kCtrlZ) --art_end;
  r.art_size = before + art_end;
  return r;
}

}  // namespace

std::optional<SauceRecord> ParseSauce(std::string_view file) { return ParseEnd(file, 0); }

void SauceTail::Add(std::string_view piece) {
  size_ += piece.size();
  if (piece.size() >= kSauceReach) {
    tail_.assign(piece.substr(piece.size() - kSauceReach));
    return;
  }
  tail_ += piece;
  // Trimmed now and then, not at every piece, so that small pieces cost no copy each.
  if (tail_.size() >= 2 * kSauceReach) tail_.erase(0, tail_.size() - kSauceReach);
}

std::optional<SauceRecord> SauceTail::Record() const { return ParseEnd(tail_, size_ - tail_.size()); }

std::string CreditText(const SauceRecord& record) {
  std::string who;
  if (!record.title.empty()) who = "\"" + record.title + "\"";
  const auto add_word = [&who](std::string_view word) {
    if (!who.empty()) who += ' ';
    who += word;
  };
  if (!record.author.empty()) {
    add_word("by " + record.author);
    if (!record.group.empty()) add_word("of " + record.group);
  } else if (!record.group.empty()) {
    add_word("by " + record.group);
  }

  std::vector<std::string> parts;
  if (!who.empty()) parts.push_back(who);
  const std::string& d = record.date;
  if (!d.empty()) parts.push_back(d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2));
  if (const int columns = record.Columns(); columns > 0) {
    parts.push_back(std::to_string(columns) + (columns == 1 ? " column" : " columns"));
  }
  if (record.IceColours()) parts.push_back("iCE colours");

  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// Fuzz target: read the SAUCE record of any screen, whole and in pieces, and check it.
// Input: one byte choosing the size of the pieces, then the bytes of the screen file. The
// same bytes are also taken as the fields of a record written as an editor writes it,
// which the parser must give back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "inspect/check.h"
#include "inspect/sauce.h"
#include "tests/fake_file_system.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/sauce_record.h"

namespace {

constexpr Date kChristmasEve{1994, 12, 24};

// A field as stored, without its padding, by the rule written independently of the parser.
std::string Unpadded(std::string field) {
  field = field.substr(0, field.find('\0'));
  while (!field.empty() && field.back() == ' ') field.pop_back();
  return field;
}

bool Same(const SauceRecord& a, const SauceRecord& b) {
  return a.title == b.title && a.author == b.author && a.group == b.group && a.date == b.date &&
         a.stored_date == b.stored_date && a.file_size == b.file_size && a.data_type == b.data_type &&
         a.file_type == b.file_type && std::equal(a.type_info, a.type_info + 4, b.type_info) && a.flags == b.flags &&
         a.font == b.font && a.comments == b.comments && a.art_size == b.art_size;
}

// What holds of every record, whatever bytes it came from.
void CheckRecord(const SauceRecord& r, const std::string& file) {
  FUZZ_CHECK(file.size() >= 128 && file.compare(file.size() - 128, 7, "SAUCE00") == 0);
  for (const auto& [field, size] :
       {std::pair{&r.title, 35u}, {&r.author, 20u}, {&r.group, 20u}, {&r.font, 22u}, {&r.stored_date, 8u}}) {
    FUZZ_CHECK(field->size() <= size && field->find('\0') == std::string::npos);
    FUZZ_CHECK(field->empty() || field->back() != ' ');
  }
  FUZZ_CHECK(r.date.empty() || (r.date.size() == 8 && r.date.find_first_not_of("0123456789") == std::string::npos));
  FUZZ_CHECK(r.date.empty() || r.date == r.stored_date);
  FUZZ_CHECK(r.comments.empty() || r.comments.size() == static_cast<unsigned char>(file[file.size() - 128 + 104]));
  for (const std::string& line : r.comments) FUZZ_CHECK(line.size() <= 64);
  FUZZ_CHECK(r.art_size + 128 + (r.comments.empty() ? 0 : 5 + 64 * r.comments.size()) <= file.size());
  FUZZ_CHECK(r.Columns() >= 0 && r.Columns() <= 65535);
  FUZZ_CHECK(r.LetterSpacing() == 0 || r.LetterSpacing() == 8 || r.LetterSpacing() == 9);
  FUZZ_CHECK(CreditText(r).find('\0') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = 1 + data[0] * 67;
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The bytes as a screen: a record or none, the same whole and in pieces.
  const std::optional<SauceRecord> whole = ParseSauce(file);
  if (whole) CheckRecord(*whole, file);
  SauceTail tail;
  for (std::size_t at = 0; at < file.size(); at += piece) tail.Add(std::string_view(file).substr(at, piece));
  const std::optional<SauceRecord> pieces = tail.Record();
  FUZZ_CHECK(whole.has_value() == pieces.has_value());
  FUZZ_CHECK(!whole || Same(*whole, *pieces));

  // The check of such a screen changes nothing and leaves no file open.
  {
    FakeFileSystem fs;
    fs.files["SCREENS.LST"] =
        "\x10"
        "A.ANS\r\n";  // the marker on its one entry
    fs.files["A.ANS"] = file;
    const auto before = fs.files;
    const CheckReport report = CheckAll(fs, kChristmasEve, std::nullopt, data[0] % 2 == 0);
    FUZZ_CHECK(fs.files == before && fs.OpenHandles() == 0);
    bool noted = false;
    for (const Finding& f : report.findings) noted = noted || (f.file == "A.ANS" && f.severity == Severity::kNote);
    FUZZ_CHECK(!noted || whole);
  }

  // The bytes as the fields of a record, behind art: the parser gives back each field as
  // stored without its padding.
  if (file.size() < 128) return 0;
  const std::string_view f(file);
  SauceFields fields;
  fields.title = std::string(f.substr(0, 35));
  fields.author = std::string(f.substr(35, 20));
  fields.group = std::string(f.substr(55, 20));
  fields.date = std::string(f.substr(75, 8));
  fields.file_size = static_cast<std::uint8_t>(f[83]) * 97;
  fields.data_type = static_cast<std::uint8_t>(f[84]) % 9;
  fields.file_type = fields.data_type == 1 ? static_cast<std::uint8_t>(f[85]) % 9 : static_cast<std::uint8_t>(f[85]);
  for (int i = 0; i < 4; ++i)
    fields.type_info[i] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(f[86 + 2 * i]) << 8 |
                                                     static_cast<std::uint8_t>(f[87 + 2 * i]));
  fields.flags = static_cast<std::uint8_t>(f[94]);
  fields.font = std::string(f.substr(95, 22));
  fields.pad = f[117] % 2 == 0 ? ' ' : '\0';
  const std::string art(f.substr(128));
  for (std::size_t at = 0; at + 64 <= art.size() && fields.comments.size() < static_cast<std::uint8_t>(f[118]);
       at += 64) {
    fields.comments.push_back(art.substr(at, 64));
  }
  const std::string written = SauceFile(art, fields);
  const std::optional<SauceRecord> got = ParseSauce(written);
  FUZZ_CHECK(got.has_value());
  CheckRecord(*got, written);
  FUZZ_CHECK(got->title == Unpadded(fields.title) && got->author == Unpadded(fields.author) &&
             got->group == Unpadded(fields.group) && got->font == Unpadded(fields.font));
  FUZZ_CHECK(got->date.empty() || got->date == fields.date);
  FUZZ_CHECK(got->stored_date == Unpadded(fields.date));
  FUZZ_CHECK(got->file_size == static_cast<std::uint32_t>(fields.file_size));
  FUZZ_CHECK(got->data_type == fields.data_type && got->file_type == fields.file_type && got->flags == fields.flags);
  FUZZ_CHECK(std::equal(got->type_info, got->type_info + 4, fields.type_info));
  FUZZ_CHECK(got->comments.size() == fields.comments.size());
  for (std::size_t i = 0; i < got->comments.size(); ++i) FUZZ_CHECK(got->comments[i] == Unpadded(fields.comments[i]));
  FUZZ_CHECK(got->art_size == art.size());
  FUZZ_CHECK(got->SizeAgrees() == (fields.file_size == 0 || fields.file_size == static_cast<std::int64_t>(art.size()) ||
                                   fields.file_size == static_cast<std::int64_t>(art.size()) + 1));
  return 0;
}

// A screen's credit, from the SAUCE record behind its art. A sysop who rotates screens
// drawn by others credits them, and the record also says how the art was meant to be
// drawn: what an 80-column terminal of a caller does otherwise is what the check warns of.
#include "inspect/screen_credit.h"

#include "support/console.h"
#include "support/cp437.h"
#include "support/dos_name.h"
#include "support/mode_files.h"

namespace {

constexpr int kTerminalWidth = 80;

}  // namespace

std::optional<SauceRecord> ReadSauce(FileSystem& fs, const std::string& name) {
  std::string on_disk = name;
  if (!FileExistsAsDos(fs, &on_disk)) return std::nullopt;
  // A pipe or a device has no end to find a record at.
  if (const FileKind kind = KindOf(fs, on_disk); kind != FileKind::kRegular && kind != FileKind::kUnknown) {
    return std::nullopt;
  }
  int handle = -1;
  if (!fs.OpenForReading(on_disk, &handle).ok()) return std::nullopt;
  SauceTail tail;
  std::vector<char> buffer(64 * 1024);
  bool read_all = false;
  for (;;) {
    std::size_t got = 0;
    if (!fs.Read(handle, buffer.data(), buffer.size(), &got).ok()) break;
    if (got == 0) {
      read_all = true;
      break;
    }
    tail.Add(std::string_view(buffer.data(), got));
  }
  fs.Close(handle);
  return read_all ? tail.Record() : std::nullopt;
}

std::string ShownCredit(const SauceRecord& record, bool utf8) {
  const std::string credit = CreditText(record);
  return VisibleOnTerminal(utf8 ? Cp437ToUtf8(credit) : credit);
}

std::vector<Finding> SauceFindings(const std::string& name, const SauceRecord& record, const ScreenScan& scan,
                                   std::uint64_t copied, bool utf8) {
  std::vector<Finding> out;
  const auto add = [&](std::size_t line, Severity severity, std::string text) {
    out.push_back(Finding{name, line, severity, std::move(text), Verdict::kOther});
  };
  if (const std::string credit = ShownCredit(record, utf8); !credit.empty()) add(0, Severity::kNote, credit);
  if (record.DateIsInvalid()) {
    add(0, Severity::kNote,
        "the SAUCE record's date '" + VisibleOnTerminal(utf8 ? Cp437ToUtf8(record.stored_date) : record.stored_date) +
            "' is not a valid date (CCYYMMDD: year, month, day), so the credit leaves it out; correct the date in "
            "the record with an ANSI editor");
  }
  // Art with cursor moves past the edge already has its warning, with the line.
  if (record.Columns() > kTerminalWidth && scan.Overrun().Total() == 0) {
    add(0, Severity::kWarning,
        "SAUCE gives the art " + std::to_string(record.Columns()) +
            " columns: on a caller's 80-column terminal the rest of each line wraps onto the next one; "
            "choose art within 80 columns");
  }
  // The blink bit only matters where the art sets it.
  if (record.IceColours() && scan.BlinkLine() > 0) {
    add(scan.BlinkLine(), Severity::kWarning,
        "SAUCE says the art uses iCE colours (the blink bit for a bright background), but most callers' "
        "terminals show these cells blinking on a dark background instead; choose art without iCE colours "
        "or redraw it without the blink bit");
  }
  if (!record.PcFont()) {
    add(0, Severity::kWarning,
        "SAUCE says the art is drawn in the font '" + VisibleOnTerminal(utf8 ? Cp437ToUtf8(record.font) : record.font) +
            "', but callers' terminals draw it in the IBM PC's font, so its characters may come out as other ones");
  }
  if (!record.SizeAgrees()) {
    const std::string sizes = "SAUCE gives the art " + std::to_string(record.file_size) + " bytes, but " +
                              std::to_string(record.art_size) + " stand before the record: ";
    add(0, Severity::kWarning,
        sizes + (record.art_size < record.file_size
                     ? "the file was cut short, so callers get only part of the art; get the whole file again"
                     : "the art was changed after the record was written, so the credit may not be its own"));
  }
  if (copied < record.art_size) {
    add(0, Severity::kWarning,
        "the art holds a Ctrl-Z (0x1A) at byte " + std::to_string(copied + 1) + " of " +
            std::to_string(record.art_size) +
            ", and runs copy the screen only up to it, so callers get only "
            "the art before it; take that byte out");
  } else if (copied > record.art_size) {
    add(0, Severity::kWarning,
        "no Ctrl-Z (0x1A) stands before the SAUCE record, so callers get the record as text at the end of the "
        "screen; put a Ctrl-Z in front of it");
  }
  return out;
}

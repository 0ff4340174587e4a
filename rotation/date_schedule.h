#ifndef KESTRAVO_ROTATION_DATE_SCHEDULE_H_
#define KESTRAVO_ROTATION_DATE_SCHEDULE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/board_rights.h"
#include "support/console.h"
#include "support/dos_text_file.h"
#include "support/file_system.h"
#include "support/local_date.h"

/// One line of SCREENS.PCK: "12-20 XMAS.LST 12-31" chooses XMAS.LST from December 20
/// to December 31.
struct ScheduleLine {
  std::uint16_t start_month = 0;
  std::uint16_t start_day = 0;
  std::uint16_t end_month = 0;
  std::uint16_t end_day = 0;
  std::string list_name;
};

/// The schedule's file name, and the list used on dates that no schedule line chooses.
inline constexpr const char* kScheduleName = "SCREENS.PCK";
inline constexpr const char* kDefaultList = "SCREENS.LST";
/// The bytes of a schedule line that are read; the rest of a longer line is skipped.
inline constexpr std::size_t kScheduleLineLimit = 255;
/// What a schedule can hold: lines of any length (runs read their first bytes), but no
/// more than a schedule of every day of the year many times over, so that a file that is
/// no schedule (a device without end) is refused instead of read for ever.
inline constexpr TextBounds kScheduleBounds{DosTextFile::kWholeLine, 100000, 16 * 1024 * 1024, "line", "lines",
                                            "date schedule"};

/// The five fields of a line as ParseScheduleLine cuts them, before any is read as a
/// number; a field whose separator is missing is empty.
struct ScheduleFields {
  std::string_view start_month, start_day, list_name, end_month, end_day;
};

/// Splits a line at its first "-", the next two blanks and the next "-". A missing
/// separator leaves its field empty and the rest of the line to the next field.
ScheduleFields SplitScheduleLine(std::string_view line);

/// A number field's value, or nothing when the text is not a number (then it counts as 0).
std::optional<std::uint16_t> ReadScheduleNumber(std::string_view text);

/// The value of a number field: leading blanks, an optional sign, then decimal digits or
/// "$" and hexadecimal digits, kept in 16 bits; anything else, trailing blanks included,
/// and the empty text are 0.
std::uint16_t ScheduleNumber(std::string_view text);

/// The line's fields, read as SplitScheduleLine cuts them.
ScheduleLine ParseScheduleLine(std::string_view line);

/// True when the line's window holds `today`. Month and day are each tested against
/// their own bounds; a window whose end month is before its start month runs to the end
/// of the year.
bool ScheduleMatches(const ScheduleLine& line, const Date& today);

/// The line of `lines` (a schedule's, in order) that a run on `today` takes: the first
/// whose window holds today, from 0; none when no line does, and SCREENS.LST is used.
std::optional<std::size_t> FirstMatchingLine(const std::vector<ScheduleLine>& lines, const Date& today);

/// A date as the program writes it for the sysop: month, day and year, as the schedule's
/// lines give dates ("12-20-2024").
std::string DateText(int month, int day, int year);
inline std::string DateText(const Date& date) { return DateText(date.month, date.day, date.year); }

/// What runs find of the schedule (FindSchedule), and what they saw of their files on
/// the way, so that later steps need not look again.
struct ScheduleFound {
  std::string name;            // its name on this disk; empty when runs take it for absent
  std::string unfound_reason;  // why it was taken for absent, for a reason DOS names would explain
  IoStatus refusal;            // empty `name`: why SCREENS.PCK as written could not be opened
  bool list_there = false;     // SCREENS.LST as written could be opened (FileExists)
  /// Its lines end with LF alone (saved by a Unix editor): a run reads it as one line,
  /// of which only the first line's dates can choose a list. Set once it is read.
  bool lf_line_ends = false;
  /// True when no schedule was found and SCREENS.PCK as written leads to no file at all
  /// (not one that may not be read).
  bool Absent() const {
    return name.empty() && (refusal.code == DosCode::kFileNotFound || refusal.code == DosCode::kPathNotFound);
  }
};

/// The name SCREENS.PCK has on this disk, or "" when runs take it for absent. Under
/// another spelling (support/dos_name.h: screens.pck, say) it is looked for only where
/// SCREENS.LST is missing as written too, so that a board without a schedule never has
/// its directory read. When the schedule is taken for absent for a reason DOS names would
/// explain (several spellings), `unfound_reason` holds that reason.
ScheduleFound FindSchedule(FileSystem& fs);

/// The screen list to rotate: the list of the schedule's (FindSchedule) FirstMatchingLine,
/// or SCREENS.LST. Without a schedule nothing is written and `today` is not asked; with
/// it, the "Scanning" line and, for a match, its two lines are written. When
/// `named_lists` is given, it receives every list name the schedule's lines give, in line
/// order, whatever their dates. `*found`
/// (if given) receives what was found of the schedule.
/// When `rights` is given, the schedule is taken into that decision of whose rights the
/// run has as soon as it is open, before anything of it is read.
std::string SelectListFile(FileSystem& fs, Console& console, const std::function<Date()>& today,
                           std::vector<std::string>* named_lists = nullptr, ScheduleFound* found = nullptr,
                           BoardRights* rights = nullptr);

#endif  // KESTRAVO_ROTATION_DATE_SCHEDULE_H_

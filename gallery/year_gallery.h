#ifndef KESTRAVO_GALLERY_YEAR_GALLERY_H_
#define KESTRAVO_GALLERY_YEAR_GALLERY_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "inspect/calendar.h"
#include "inspect/sauce.h"
#include "support/checked_io.h"
#include "support/file_system.h"
#include "support/local_date.h"

/// The most bytes of art (before the first Ctrl-Z) that the gallery draws.
inline constexpr std::size_t kLargestArt = 1 << 20;

/// One screen file of the year's lists, read as a run reads it.
struct GalleryScreen {
  std::string name;     // as the entries name it
  std::string picture;  // the picture's file name in the gallery's directory, unique
  std::string art;      // the bytes callers get: the file up to its first Ctrl-Z
  std::optional<SauceRecord> sauce;
  std::string problem;  // why the screen cannot be drawn; "" when it can
};

/// A list's entry: the screen it names, or an empty entry.
struct GalleryEntry {
  std::optional<std::size_t> screen;  // index into YearGallery::screens
  bool next = false;                  // the entry the next run on this list installs
  bool next_today = false;            // the entry today's next run installs
};

/// One list the year's dates use, its entries in the order the marker moves through them.
struct GalleryList {
  std::size_t key = 0;  // index into YearGallery::keys.keys
  std::string name;     // its name on this disk
  std::string problem;  // why its entries cannot be shown; "" when they can
  std::vector<GalleryEntry> entries;
};

/// What the gallery of a year shows.
struct YearGallery {
  Date today;
  CalendarYear calendar;
  CalendarKeys keys;
  std::vector<GalleryList> lists;      // the lists with dates this year, in the keys' order
  std::vector<GalleryScreen> screens;  // each screen once, in the order first named
  /// Today's next run, when it installs a screen: the list it rotates and its entry.
  std::string today_list;
  std::size_t today_entry = 0;
};

/// Reads the schedule, the lists that the dates of `year` use and the screens they name,
/// through `fs`, as runs read them: the schedule and lists as runs find them, the screens
/// of a list with the rights of the list's owner as a run of root has them. Opens nothing
/// for writing and takes no lock. A schedule that runs cannot read throws its IoFailure.
YearGallery CollectYearGallery(FileSystem& fs, const Date& today, int year);

/// The file name of the picture of the screen `screen_name`: its letters, digits, "-",
/// "_" and "." (others become "_", and a leading "." too), at most 200 of them, then ".png".
std::string PictureName(const std::string& screen_name);

#endif  // KESTRAVO_GALLERY_YEAR_GALLERY_H_

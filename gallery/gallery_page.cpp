// The gallery's page. It is static so that a sysop can put it on the board's web site as
// it is: no script, one style sheet in the page, pictures beside it by relative names.
// The calendar is the one --calendar draws (the same keys, marks and legend lines), laid
// out as tables that wrap to the width of the window; pictures scale down to it.
#include "gallery/gallery_page.h"

#include "rotation/date_schedule.h"
#include "support/console.h"
#include "support/cp437.h"

namespace {

// The PC palette as VGA shows it, for the lists' colours.
constexpr const char* kPalette[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                      "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                      "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

constexpr const char* kWeekdays[7] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};

constexpr const char* kStyle =
    "body{margin:0 auto;max-width:80em;padding:0 .75em 2em;background:#000;color:#aaa;"
    "font:1rem/1.4 sans-serif;display:flex;flex-direction:column}"
    "h1,h2{color:#fff;font-weight:normal}"
    "a{color:#55ffff}"
    ".months{display:grid;grid-template-columns:repeat(auto-fill,minmax(13em,1fr));gap:.75em 1.5em}"
    ".month{border-collapse:collapse;font-family:monospace;font-size:.95rem}"
    ".month caption{color:#fff;text-align:left}"
    ".month th{font-weight:normal;color:#777;padding:0 .2em}"
    ".month td{text-align:right;padding:.05em .2em}"
    ".month td.today{outline:2px solid #fff;color:#fff}"
    ".legend{border-collapse:collapse;margin-top:1em}"
    ".legend td{padding:.1em .6em .1em 0;vertical-align:top}"
    ".legend .days{text-align:right;white-space:nowrap}"
    ".mark{font-family:monospace}"
    ".screens{list-style:none;padding:0;display:grid;grid-template-columns:repeat(auto-fill,minmax(min(100%,42em),1fr));"
    "gap:1.5em}"
    "figure{margin:0}"
    "img{display:block;max-width:100%;height:auto;image-rendering:pixelated}"
    "figcaption{margin-top:.3em}"
    ".name{color:#fff;font-family:monospace}"
    ".next{color:#000;background:#ffff55;padding:0 .3em}"
    ".next.later{background:#aaaaaa}"
    ".today-screen img{outline:3px solid #ffff55}"
    ".missing{border:1px dashed #555;padding:1em;color:#ff5555}"
    ".problem{color:#ff5555}"
    // On a narrow screen (a phone's) the twelve month grids would fill several screens
    // before the first picture: the pictures come first there, the calendar after them.
    "@media (max-width:40em){#calendar{order:1}}";

// Text for the page: CP437 bytes as their characters, control bytes made visible, and
// the characters HTML gives a meaning escaped.
std::string Text(const std::string& bytes) {
  const std::string shown = VisibleOnTerminal(Cp437ToUtf8(bytes));
  std::string out;
  for (const char c : shown) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// (Built by appending: g++ 12 warns falsely of a literal put in front of a std::string.)
std::string KeyClass(std::size_t key) {
  std::string name(1, 'k');
  name += std::to_string(key);
  return name;
}

std::string ListName(const std::string& name) { return name.empty() ? "(empty name)" : Text(name); }

// The list of key `key` in the gallery, or null when the key has none.
const GalleryList* ListOfKey(const YearGallery& gallery, std::size_t key) {
  for (const GalleryList& list : gallery.lists) {
    if (list.key == key) return &list;
  }
  return nullptr;
}

std::string ListAnchor(const GalleryList& list) { return "list-" + std::to_string(list.key); }

void AddStyle(std::string& page, const YearGallery& gallery) {
  page += "<style>";
  page += kStyle;
  for (std::size_t k = 0; k < gallery.keys.keys.size(); ++k) {
    const CalendarKey& key = gallery.keys.keys[k];
    if (!key.colour) continue;
    page += '.';
    page += KeyClass(k);
    page += std::string("{color:") + kPalette[static_cast<int>(*key.colour)] + "}";
  }
  page += "</style>\n";
}

void AddMonth(std::string& page, const YearGallery& gallery, int month) {
  const int year = gallery.calendar.year;
  page += "<table class=\"month\"><caption>" + std::string(FullMonthName(month)) + "</caption>\n<tr>";
  for (const char* weekday : kWeekdays) page += std::string("<th>") + weekday + "</th>";
  page += "</tr>\n";
  const int offset = DayOfWeek(year, month, 1);
  const int days = DaysInMonth(year, month);
  for (int week = 0; week * 7 - offset < days; ++week) {
    page += "<tr>";
    for (int weekday = 0; weekday < 7; ++weekday) {
      const int day = week * 7 + weekday - offset + 1;
      if (day < 1 || day > days) {
        page += "<td></td>";
        continue;
      }
      const std::size_t key_index = gallery.keys.key_of_day[DayIndex(year, month, day)];
      const CalendarKey& key = gallery.keys.keys[key_index];
      const bool today = gallery.today.year == year && gallery.today.month == month && gallery.today.day == day;
      page += "<td class=\"" + KeyClass(key_index) + (today ? " today" : "") + "\" title=\"" +
              DateText(month, day, year) + ": " + ListName(key.list_name) + (today ? " (today)" : "") + "\">" +
              std::to_string(day) + "<span class=\"mark\">" + std::string(1, key.mark) + "</span></td>";
    }
    page += "</tr>\n";
  }
  page += "</table>\n";
}

void AddCalendar(std::string& page, const YearGallery& gallery) {
  const CalendarYear& calendar = gallery.calendar;
  page += "<section id=\"calendar\">\n<h2>The lists by date</h2>\n<div class=\"months\">\n";
  for (int month = 1; month <= 12; ++month) AddMonth(page, gallery, month);
  page += "</div>\n<table class=\"legend\">\n";
  for (std::size_t k = 0; k < gallery.keys.keys.size(); ++k) {
    const CalendarKey& key = gallery.keys.keys[k];
    if (key.days == 0) continue;
    std::string what = Text(KeyDates(calendar, key));
    for (const std::size_t line : key.lines) {
      if (!what.empty()) what += "<br>";
      what += "line " + std::to_string(line + 1) + ": " + Text(calendar.lines[line]);
    }
    const GalleryList* list = ListOfKey(gallery, k);
    const std::string name = ListName(key.list_name);
    page += "<tr><td class=\"mark " + KeyClass(k) + "\">" + std::string(1, key.mark) + "</td><td>" +
            (list ? "<a href=\"#" + ListAnchor(*list) + "\">" + name + "</a>" : name) + "</td><td class=\"days\">" +
            std::to_string(key.days) + (key.days == 1 ? " day" : " days") + "</td><td>" + what + "</td></tr>\n";
  }
  page += "</table>\n";
  if (!calendar.without_schedule.empty()) page += "<p>" + Text(calendar.without_schedule) + "</p>\n";
  const Date& today = gallery.today;
  if (today.year == calendar.year) {
    const CalendarKey& key = gallery.keys.Of(DayIndex(today.year, today.month, today.day));
    page += "<p>Today, " + DateText(today) + ", runs use " + ListName(key.list_name) + ".</p>\n";
  }
  page += "</section>\n";
}

void AddEntry(std::string& page, const YearGallery& gallery, const std::vector<Picture>& pictures,
              const GalleryEntry& entry, std::size_t number) {
  page += entry.next_today ? "<li class=\"today-screen\">" : "<li>";
  page += "<figure>";
  std::string caption = "<span class=\"name\">" + std::to_string(number) + ". ";
  if (!entry.screen) {
    page += "<div class=\"missing\">an empty entry: a run that comes to it ends with a failed open</div>";
    caption += "(an empty entry)</span>";
  } else {
    const GalleryScreen& screen = gallery.screens[*entry.screen];
    const Picture& picture = pictures[*entry.screen];
    if (screen.problem.empty() && picture.problem.empty() && picture.width > 0) {
      page += "<img src=\"" + screen.picture + "\" alt=\"" + Text(screen.name) + "\" width=\"" +
              std::to_string(picture.width) + "\" height=\"" + std::to_string(picture.height) + "\">";
    } else {
      const std::string& problem = !screen.problem.empty() ? screen.problem : picture.problem;
      page += "<div class=\"missing\">" + Text(screen.name) + ": " + Text(problem) + "</div>";
    }
    caption += Text(screen.name) + "</span>";
    if (screen.sauce) {
      if (const std::string credit = CreditText(*screen.sauce); !credit.empty()) {
        caption += ' ';
        caption += Text(credit);
      }
    }
  }
  if (entry.next_today) {
    caption += " <strong class=\"next\">today's next screen</strong>";
  } else if (entry.next) {
    caption += " <strong class=\"next later\">next on this list</strong>";
  }
  page += "<figcaption>" + caption + "</figcaption></figure></li>\n";
}

void AddList(std::string& page, const YearGallery& gallery, const std::vector<Picture>& pictures,
             const GalleryList& list) {
  const CalendarKey& key = gallery.keys.keys[list.key];
  page += "<section id=\"" + ListAnchor(list) + "\">\n<h2><span class=\"mark " + KeyClass(list.key) + "\">" +
          std::string(1, key.mark) + "</span> " + ListName(list.name) + "</h2>\n";
  if (!list.problem.empty()) {
    page += "<p class=\"problem\">" + Text(list.problem) + "</p>\n</section>\n";
    return;
  }
  if (list.entries.empty()) {
    page += "<p class=\"problem\">The list has no entries.</p>\n</section>\n";
    return;
  }
  page += "<ol class=\"screens\">\n";
  for (std::size_t e = 0; e < list.entries.size(); ++e) AddEntry(page, gallery, pictures, list.entries[e], e + 1);
  page += "</ol>\n</section>\n";
}

}  // namespace

std::string GalleryPage(const YearGallery& gallery, const std::vector<Picture>& pictures) {
  const std::string year = std::to_string(gallery.calendar.year);
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Welcome screens of " +
      year + "</title>\n";
  AddStyle(page, gallery);
  page += "</head>\n<body>\n<h1>Welcome screens of " + year + "</h1>\n";
  AddCalendar(page, gallery);
  for (const GalleryList& list : gallery.lists) AddList(page, gallery, pictures, list);
  page += "</body>\n</html>\n";
  return page;
}

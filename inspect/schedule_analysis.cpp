// What a schedule really does. Every answer here comes from the run's own parse and
// match (ParseScheduleLine, ScheduleMatches) tried on every date, never from a second
// reading of the rules: a check that disagreed with the run would mislead the sysop more
// than no check at all. Only the sysop's intent is read in a separate, forgiving way, to
// say what a line was meant to do and which lines would do it.
#include "inspect/schedule_analysis.h"

#include <algorithm>
#include <string>

#include "rotation/refusals.h"

namespace {

bool IsFieldBreak(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool IsControlSeparator(char c) { return c == '\t' || c == '\v' || c == '\f'; }

std::string LineText(int start_month, int start_day, const std::string& name, int end_month, int end_day) {
  return std::to_string(start_month) + "-" + std::to_string(start_day) + " " + name + " " + std::to_string(end_month) +
         "-" + std::to_string(end_day);
}

// Lines for the dates from (m1, d1) to (m2, d2) of one year, the first not after the
// second. Under the run's rules a line matches a range of months times a range of days,
// so a window is cut into its first month, the whole months between and its last month.
void LinesWithinYear(int m1, int d1, int m2, int d2, const std::string& name, std::vector<std::string>& out) {
  const auto length = [](int month) { return DaysInMonth(0, month); };
  if (m1 == m2) {
    if (d1 <= length(m1)) out.push_back(LineText(m1, d1, name, m1, std::min(d2, length(m1))));
    return;
  }
  const int first_whole = d1 == 1 ? m1 : m1 + 1;
  const int last_whole = d2 >= length(m2) ? m2 : m2 - 1;
  if (d1 != 1 && d1 <= length(m1)) out.push_back(LineText(m1, d1, name, m1, length(m1)));
  if (first_whole <= last_whole) {
    // Several whole months need end day 31, so that their 31st days are in; a day past
    // the end of a shorter month does no harm.
    const int end_day = first_whole == last_whole ? length(first_whole) : 31;
    out.push_back(LineText(first_whole, 1, name, last_whole, end_day));
  }
  if (d2 < length(m2)) out.push_back(LineText(m2, 1, name, m2, d2));
}

bool Before(int m1, int d1, int m2, int d2) { return m1 < m2 || (m1 == m2 && d1 < d2); }

std::string Quoted(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += ", ";
    out.append("'").append(VisibleOnTerminal(lines[i])).append("'");
  }
  return out;
}

std::string WriteInstead(const IntendedWindow& window) {
  const std::vector<std::string> lines = LinesForWindow(window);
  return "; for " + DescribeWindow(window) + " write " + (lines.size() == 1 ? "this line" : "these lines") +
         " instead: " + Quoted(lines);
}

std::string ListPhrase(const std::string& name) {
  if (name.empty()) return "a list";
  return std::string("'").append(VisibleOnTerminal(name)).append("'");
}

// A field as quoted in a message: a long one is cut, since the line itself is at hand.
std::string Shortened(std::string_view text) {
  constexpr std::size_t kShown = 24;
  return text.size() <= kShown ? VisibleOnTerminal(text) : VisibleOnTerminal(text.substr(0, kShown)) + "...";
}

struct NumberField {
  const char* name;
  std::string_view text;
  bool month;
  bool end_day;
};

// Findings on the fields of one line; returns false when there was any.
bool CheckFields(const std::string& raw, const ScheduleFields& fields, std::size_t line_number,
                 std::vector<Finding>& out) {
  bool clean = true;
  const auto warn = [&](std::string text) {
    out.push_back(Finding{kScheduleName, line_number, Severity::kWarning, std::move(text), Verdict::kOther});
    clean = false;
  };
  if (std::any_of(raw.begin(), raw.end(), IsControlSeparator)) {
    warn(
        "the line holds a tab; fields are separated by exactly one blank (one '-' inside a date), "
        "so the tab and what follows it become part of a field; use one blank");
  }
  const NumberField numbers[] = {
      {"start month", fields.start_month, true, false},
      {"start day", fields.start_day, false, false},
      {"end month", fields.end_month, true, false},
      {"end day", fields.end_day, false, true},
  };
  for (const NumberField& field : numbers) {
    const std::string name = field.name;
    if (std::any_of(field.text.begin(), field.text.end(), IsControlSeparator)) continue;
    if (field.text.empty()) {
      warn("the " + name + " is missing (a '-' or blank is not where it should be), so it counts as 0");
      continue;
    }
    const std::optional<std::uint16_t> value = ReadScheduleNumber(field.text);
    if (!value) {
      std::string_view trimmed = field.text;
      while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
      if (field.end_day && trimmed.size() < field.text.size() && ReadScheduleNumber(trimmed)) {
        warn("a blank after the end day makes the end day 0; remove it");
      } else {
        warn("the " + name + " '" + Shortened(field.text) + "' is not a number, so it counts as 0");
      }
      continue;
    }
    const int top = field.month ? 12 : 31;
    if (*value < 1 || *value > top) {
      warn("the " + name + " " + std::to_string(*value) + " is outside 1 to " + std::to_string(top));
    }
  }
  return clean;
}

// Findings on how line `number`, `length` bytes long in the file, is written: longer than
// runs read, and its fields. Returns false when there was any.
bool CheckLineForm(const std::string& raw, std::size_t length, std::size_t number, std::vector<Finding>& out) {
  bool clean = true;
  if (length > kScheduleLineLimit) {
    out.push_back(Finding{kScheduleName, number, Severity::kWarning,
                          "the line is " + std::to_string(length) + " bytes long; runs read only its first " +
                              std::to_string(kScheduleLineLimit) + " bytes and ignore the rest",
                          Verdict::kOther});
    clean = false;
  }
  return CheckFields(raw, SplitScheduleLine(raw), number, out) && clean;
}

// Findings on the dates line `number` matches, `matched`, when they are none or not those
// its text reads as, `intent`; when the line's form is `clean`, they say why the run's
// rules match other dates. Returns false when the line matches no date.
bool CheckMatchedDates(const ScheduleLine& line, const std::optional<IntendedWindow>& intent, const MonthDays& matched,
                       bool clean, std::size_t number, std::vector<Finding>& out) {
  const auto add = [&](Severity severity, std::string message, Verdict verdict) {
    out.push_back(Finding{kScheduleName, number, severity, std::move(message), verdict});
  };
  const bool wraps = intent && Before(intent->end_month, intent->end_day, intent->start_month, intent->start_day);
  const std::string why = wraps
                              ? " (a window whose end month comes before its start month ends with the year, and every "
                                "day in it must still be at least the start day)"
                              : " (the month and the day are each checked against their own bounds, never as one date: "
                                "in every month of the window the day must lie between the start day and the end day)";
  if (matched.none()) {
    std::string message = "the line matches no date of any year, so it never chooses " + ListPhrase(line.list_name);
    if (clean) message += why;
    if (intent) message += WriteInstead(*intent);
    add(Severity::kError, message, Verdict::kMatchesNoDate);
    return false;
  }
  if (intent && WindowDates(*intent) != matched) {
    std::string message =
        "the line reads as " + DescribeWindow(*intent) + " but matches " + DescribeDates(matched) + " only";
    if (clean) message += why;
    add(Severity::kWarning, message + WriteInstead(*intent), Verdict::kMatchesOtherDates);
  }
  return true;
}

// Findings on the dates on which runs take line `i` of `analysis` (`raw`, `length` bytes
// long in the file): none, since earlier lines take all it matches; or, on those dates,
// an empty list name.
void CheckChosenDates(ScheduleAnalysis& analysis, std::size_t i, const std::string& raw, std::size_t length) {
  const auto add = [&](Severity severity, std::string message) {
    analysis.findings.push_back(Finding{kScheduleName, i + 1, severity, std::move(message), Verdict::kOther});
  };
  const ScheduleLine& line = analysis.lines[i];
  const MonthDays& matched = analysis.matched[i];
  const MonthDays& chosen = analysis.chosen[i];
  if (chosen.none()) {
    std::string earlier;
    std::size_t count = 0;
    for (std::size_t j = 0; j < i; ++j) {
      if ((analysis.chosen[j] & matched).none()) continue;
      earlier += (count++ == 0 ? "" : ", ") + std::to_string(j + 1);
    }
    add(Severity::kWarning, "the line never chooses " + ListPhrase(line.list_name) + ": every date it matches (" +
                                DescribeDates(matched) + ") is taken first by line" + (count == 1 ? " " : "s ") +
                                earlier + "; move it above them or remove it");
  } else if (line.list_name.empty()) {
    const std::string why_empty = length > kScheduleLineLimit           ? " (the line is cut before it)"
                                  : raw.find("  ") != std::string::npos ? " (two blanks in front of it?)"
                                                                        : "";
    add(Severity::kError, "the list name is empty" + why_empty + ", so on the dates this line chooses (" +
                              DescribeDates(chosen) + ") runs find no list, show \"" + kMissingListMessage +
                              "\" and install nothing");
  }
}

}  // namespace

std::optional<IntendedWindow> ReadIntendedWindow(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsFieldBreak(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsFieldBreak(line[i])) ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  if (tokens.size() != 3) return std::nullopt;
  const auto read_date = [](std::string_view token, int& month, int& day) {
    const std::size_t dash = token.find_first_of("-/");
    if (dash == std::string_view::npos || dash == 0) return false;
    const auto m = ReadScheduleNumber(token.substr(0, dash));
    const auto d = ReadScheduleNumber(token.substr(dash + 1));
    if (!m || !d || *m < 1 || *m > 12 || *d < 1 || *d > 31) return false;
    month = *m;
    day = *d;
    return true;
  };
  IntendedWindow window;
  if (!read_date(tokens[0], window.start_month, window.start_day) ||
      !read_date(tokens[2], window.end_month, window.end_day)) {
    return std::nullopt;
  }
  window.list_name = std::string(tokens[1]);
  return window;
}

MonthDays WindowDates(const IntendedWindow& w) {
  const bool wraps = Before(w.end_month, w.end_day, w.start_month, w.start_day);
  MonthDays dates;
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= DaysInMonth(0, month); ++day) {
      const bool from_start = !Before(month, day, w.start_month, w.start_day);
      const bool to_end = !Before(w.end_month, w.end_day, month, day);
      if (wraps ? (from_start || to_end) : (from_start && to_end)) dates.set(MonthDayIndex(month, day));
    }
  }
  return dates;
}

std::string DescribeWindow(const IntendedWindow& w) {
  std::string start = std::string(MonthName(w.start_month)) + " " + std::to_string(w.start_day);
  if (w.start_month == w.end_month && w.start_day == w.end_day) return start;
  return start + " to " + MonthName(w.end_month) + " " + std::to_string(w.end_day);
}

std::vector<std::string> LinesForWindow(const IntendedWindow& w) {
  std::vector<std::string> lines;
  if (Before(w.end_month, w.end_day, w.start_month, w.start_day)) {
    LinesWithinYear(w.start_month, w.start_day, 12, 31, w.list_name, lines);
    LinesWithinYear(1, 1, w.end_month, w.end_day, w.list_name, lines);
  } else {
    LinesWithinYear(w.start_month, w.start_day, w.end_month, w.end_day, w.list_name, lines);
  }
  return lines;
}

ScheduleAnalysis AnalyseSchedule(const ScheduleText& text) {
  ScheduleAnalysis analysis;
  for (const std::string& raw : text.lines) analysis.lines.push_back(ParseScheduleLine(raw));
  analysis.chosen = ChosenDates(analysis.lines);
  bool lf_reported = false;
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    const std::string& raw = text.lines[i];
    const std::size_t number = i + 1;
    const MonthDays matched = MatchedDates(analysis.lines[i]);
    analysis.matched.push_back(matched);
    if (raw.empty()) continue;  // never matches, and harms nothing

    const bool lf = raw.find('\n') != std::string::npos;
    if (lf && !lf_reported) {
      lf_reported = true;
      analysis.findings.push_back(
          Finding{kScheduleName, number, Severity::kError,
                  "the schedule's lines end with LF alone (saved by a Unix editor), so runs read it as one "
                  "line, of which only the first " +
                      std::to_string(kScheduleLineLimit) +
                      " bytes count; give it CR LF line ends: " + CrLfRecipe(kScheduleName),
                  Verdict::kOther});
    }
    bool clean = true;
    if (!lf) clean = CheckLineForm(raw, text.lengths[i], number, analysis.findings);
    const std::optional<IntendedWindow> intent = lf ? std::nullopt : ReadIntendedWindow(raw);
    if (!CheckMatchedDates(analysis.lines[i], intent, matched, clean, number, analysis.findings)) continue;
    CheckChosenDates(analysis, i, raw, text.lengths[i]);
  }
  return analysis;
}

std::vector<int> ChooseForYear(const std::vector<ScheduleLine>& lines, int year) {
  std::vector<int> choice;
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= DaysInMonth(year, month); ++day) {
      const std::optional<std::size_t> line = FirstMatchingLine(lines, Date{year, month, day});
      choice.push_back(line ? static_cast<int>(*line) : -1);
    }
  }
  return choice;
}

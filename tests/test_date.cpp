#include "tests/test_date.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "tests/run_program.h"

namespace {

constexpr char kTestDateVariable[] = "KESTRAVO_TEST_DATE";

// Noon, so that no time zone and no run of a few seconds reaches another day.
constexpr char kNoon[] = " 12:00:00";

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The date as the C library's calendar has it, which moves a day past a month's end on
// to the next month: a date that is no date does not come back as itself.
TestDay Normalised(const TestDay& date) {
  std::tm moment{};
  moment.tm_year = date.year - 1900;
  moment.tm_mon = date.month - 1;
  moment.tm_mday = date.day;
  moment.tm_hour = 12;
  const std::time_t then = timegm(&moment);
  std::tm normal{};
  gmtime_r(&then, &normal);
  return TestDay{normal.tm_year + 1900, normal.tm_mon + 1, normal.tm_mday};
}

}  // namespace

std::string TestDay::Iso() const {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

TestDay ParseIsoDate(const std::string& text) {
  int year = 0, month = 0, day = 0;
  char end = 0;
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &end) != 3 || month < 1 ||
      month > 12 || day < 1 || day > 31) {
    throw std::invalid_argument("not a date of the form YYYY-MM-DD: '" + text + "'");
  }
  const TestDay date{year, month, day};
  if (Normalised(date) != date) throw std::invalid_argument("no such date: '" + text + "'");
  return date;
}

TestDay LocalToday() {
  const std::string date = ProgramDate("");
  if (!date.empty()) return ParseIsoDate(date);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return TestDay{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

bool CanSetProgramDate(std::string* why_not) {
  if (UnderEmulator()) {
    *why_not = "the program runs under an emulator or Wine, whose clock libfaketime does not move";
    return false;
  }
  const std::string library = KESTRAVO_FAKETIME_LIBRARY;
  if (library.empty() || access(library.c_str(), R_OK) != 0) {
    *why_not = "libfaketime is not installed (Debian: faketime)";
    return false;
  }
  return true;
}

std::string ProgramDate(const std::string& date) {
  if (!date.empty()) return ParseIsoDate(date).Iso();
  const std::string wanted = Variable(kTestDateVariable);
  if (wanted.empty()) return "";
  std::string why_not;
  if (!CanSetProgramDate(&why_not)) return "";
  return ParseIsoDate(wanted).Iso();
}

std::vector<std::string> DateEnvironment(const std::string& date) {
  const std::string preload = Variable("LD_PRELOAD");
  const std::string sanitizer = Variable("ASAN_OPTIONS");
  return {
      "LD_PRELOAD=" + (preload.empty() ? "" : preload + ":") + KESTRAVO_FAKETIME_LIBRARY,
      // "@": every program started begins at this moment, and its clock runs on from it.
      "FAKETIME=@" + date + kNoon,
      // A sanitizer's runtime would refuse to start behind another preloaded library.
      "ASAN_OPTIONS=" + (sanitizer.empty() ? "" : sanitizer + ":") + "verify_asan_link_order=0",
  };
}

void RemoveDateLeftOvers(pid_t pid) {
  const std::string id = std::to_string(pid);
  std::error_code ignored;
  std::filesystem::remove("/dev/shm/faketime_shm_" + id, ignored);
  std::filesystem::remove("/dev/shm/sem.faketime_sem_" + id, ignored);
}

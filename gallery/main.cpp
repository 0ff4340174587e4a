// kestravo-gallery: the year's welcome screens as pictures and a web page. kestravo
// --gallery[=YEAR] DIR starts it in its own place, in the board's directory, as
//   kestravo-gallery [--quiet] YEAR DIR
// with YEAR 0 for this year. It reads the board as the other read-only modes do and
// writes only into DIR.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/diagnostics.h"
#include "gallery/gallery_directory.h"
#include "gallery/gallery_page.h"
#include "gallery/screen_picture.h"
#include "gallery/year_gallery.h"
#include "support/console.h"
#include "support/file_system.h"
#include "support/local_date.h"
#include "support/path_form.h"
#include "support/user_rights.h"

namespace {

constexpr int kRefused = 1;  // as a usage error: nothing was written
constexpr const char* kPage = "index.html";

struct Arguments {
  bool quiet = false;
  int year = 0;
  std::string directory;
};

// The year and the directory must be the last two arguments, and --quiet counts only when it comes
// first; anything else returns false. Fields of `out` set before the failure stay set.
bool ReadArguments(int argc, char** argv, Arguments* out) {
  int at = 1;
  if (at < argc && std::strcmp(argv[at], "--quiet") == 0) {
    out->quiet = true;
    ++at;
  }
  if (argc - at != 2) return false;
  char* end = nullptr;
  const long year = std::strtol(argv[at], &end, 10);
  // Refuses an empty year, trailing characters as in "2026x", and negative numbers. A number too
  // large for long comes back from strtol as LONG_MAX, which the upper bound refuses before the
  // cast to int.
  if (end == argv[at] || *end != '\0' || year < 0 || year > kLastYear) return false;
  out->year = static_cast<int>(year);
  out->directory = argv[at + 1];
  return true;
}

// The user whose rights the gallery writes with: "user root, who started it".
std::string WhoStartedIt(FileSystem& fs) {
  return "user " + RightsOf(fs).NameOfUser(static_cast<unsigned>(geteuid())) + ", who started it";
}

std::string Counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The pictures of the gallery's screens, in their order; an empty one for a screen that
// cannot be read or drawn.
std::vector<Picture> DrawScreens(const YearGallery& gallery) {
  std::vector<Picture> pictures;
  for (const GalleryScreen& screen : gallery.screens) {
    pictures.push_back(screen.problem.empty() ? DrawScreen(screen.art, DrawingOptionsOf(screen.sauce)) : Picture{});
  }
  return pictures;
}

// Writes the pictures (their bytes are let go as each is written) and the page into the
// directory `path`. Returns 0, or the status of a gallery not written, after its
// diagnostic.
int WriteGallery(FileSystem& fs, const std::string& path, const YearGallery& gallery, std::vector<Picture>& pictures,
                 Diagnostics& diagnostics) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < gallery.screens.size(); ++i) {
    if (!pictures[i].png.empty()) names.push_back(gallery.screens[i].picture);
  }
  names.push_back(kPage);

  // The board was read with the rights a run has on it; the gallery's directory, which
  // the command line names, is written as a welcome screen is: with the rights of whoever
  // started the gallery.
  const CallerRights caller(fs);
  const std::string acting = "; the gallery writes as " + WhoStartedIt(fs);
  GalleryDirectory directory;
  std::string failed = directory.Open(fs, path);
  if (!failed.empty()) failed += acting;
  if (failed.empty()) failed = directory.Refusal(names);
  if (!failed.empty()) {
    diagnostics.Unavailable("the gallery is not written", failed);
    return kRefused;
  }
  failed = directory.Claim(names);
  for (std::size_t i = 0; i < gallery.screens.size() && failed.empty(); ++i) {
    if (pictures[i].png.empty()) continue;
    failed = directory.Write(gallery.screens[i].picture, pictures[i].png);
    pictures[i].png.clear();
  }
  if (failed.empty()) failed = directory.Write(kPage, GalleryPage(gallery, pictures));
  if (failed.empty()) failed = directory.Finish(names);
  if (!failed.empty()) {
    diagnostics.Unavailable("the gallery is not written whole", failed + acting);
    return static_cast<int>(DosCode::kDiskWriteError);
  }
  return 0;
}

// The screens not drawn, each with why, and then what the page in `path` shows.
void TellWhatIsShown(Console& output, const std::string& path, const YearGallery& gallery,
                     const std::vector<Picture>& pictures) {
  std::size_t drawn = 0;
  for (std::size_t i = 0; i < gallery.screens.size(); ++i) {
    if (pictures[i].width > 0) {
      ++drawn;
      continue;
    }
    const GalleryScreen& screen = gallery.screens[i];
    output.Write("not drawn: ");
    output.WriteName(screen.name);
    output.Write(": " + (screen.problem.empty() ? pictures[i].problem : screen.problem));
    output.EndLine();
  }
  const std::string page = JoinPath(path, kPage, HostPathForm());
  output.WriteName(page);
  output.Write(": the welcome screens of " + std::to_string(gallery.calendar.year) + ", " +
               Counted(gallery.lists.size(), "list", "lists") + ", " +
               Counted(gallery.screens.size(), "screen", "screens") + ", " + Counted(drawn, "picture", "pictures"));
  output.EndLine();
}

int MakeGallery(const Arguments& arguments, Console& output, Diagnostics& diagnostics) {
  FileSystem& fs = HostFileSystem();
  const Date today = Today();
  YearGallery gallery;
  try {
    gallery = CollectYearGallery(fs, today, arguments.year != 0 ? arguments.year : today.year);
  } catch (const IoFailure& failure) {
    diagnostics.Failure(failure);
    return static_cast<int>(failure.code);
  }
  std::vector<Picture> pictures = DrawScreens(gallery);
  if (const int status = WriteGallery(fs, arguments.directory, gallery, pictures, diagnostics); status != 0) {
    return status;
  }
  TellWhatIsShown(output, arguments.directory, gallery, pictures);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool output_open = ProtectStandardStreams();
  Console errors = Console::ForStandardError();
  Diagnostics diagnostics(errors, false);
  Arguments arguments;
  int status = kRefused;
  if (!ReadArguments(argc, argv, &arguments)) {
    diagnostics.Unavailable("kestravo-gallery is started by kestravo", "kestravo --gallery[=YEAR] DIR");
  } else {
    // MakeGallery reports in the same way either way; --quiet only changes the console it is
    // handed.
    Console output = output_open && !arguments.quiet ? Console::ForStandardOutput() : Console::Nowhere();
    status = MakeGallery(arguments, output, diagnostics);
    output.Flush();
  }
  errors.Flush();
  return status;
}

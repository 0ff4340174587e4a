// Runs rehearsed in memory. Each rehearsal calls exactly what a run calls, SelectListFile,
// FileExists and RotateList, over a file system that keeps their writes in memory, and
// reads the screen as CopyScreen does; so the marker moves as a run moves it, whatever
// the rules for it are.
#include "rotation/preview.h"

#include <string_view>

#include "rotation/date_schedule.h"
#include "rotation/screen_list.h"
#include "support/console.h"
#include "support/dos_name.h"
#include "support/dos_text_file.h"
#include "support/overlay_file_system.h"

namespace {

std::vector<std::string_view> Entries(FileSystem& fs, const std::string& name, std::string& text) {
  DosTextFile file(fs, FileRole::kScreenList, name);
  file.OpenForReading();
  std::vector<std::string_view> entries;
  file.ReadAllLines(text, entries);
  file.Close();
  return entries;
}

bool Marked(std::string_view entry) { return !entry.empty() && entry.front() == kMarker; }

}  // namespace

std::size_t ListLength(FileSystem& fs, const std::string& name) {
  try {
    std::string text;
    return Entries(fs, name, text).size();
  } catch (const IoFailure&) {
    return 0;
  }
}

namespace {

// One run's rotation of `list_name` and its read of the screen, on `copy`.
void Rotate(OverlayFileSystem& copy, PreviewRun& run) {
  Console nowhere = Console::Nowhere();
  try {
    DosTextFile list(copy, FileRole::kScreenList, run.list_name);
    run.screen_name = RotateList(list, nowhere);
    // The entry installed is the marked one that bears the name returned; should
    // several marked entries bear it, the last of them is named.
    std::string after;
    const std::vector<std::string_view> entries = Entries(copy, run.list_name, after);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!Marked(entries[i])) continue;
      if (entries[i].substr(1) == run.screen_name) run.entry = i + 1;
    }
  } catch (const IoFailure& failure) {
    run.failure = failure;
    return;
  }
  if (const FileSystem::ReplaceCheck* rewrite = copy.LastRewrite(run.list_name);
      rewrite != nullptr && rewrite->in_place && rewrite->directory_error != 0) {
    run.rewritten_in_place = IoStatus{DosCode::kAccessDenied, rewrite->directory_error};
  }
  try {
    std::optional<DosTextFile> screen;
    OpenForReadingAsDos(screen, copy, FileRole::kScreen, run.screen_name);
    std::vector<std::string_view> lines;
    screen->ReadAllLines(run.screen, lines);
    screen->Close();
  } catch (const IoFailure& failure) {
    run.failure = failure;  // the list has moved on all the same
  }
}

}  // namespace

PreviewRun PreviewListRun(FileSystem& fs, const std::string& list_name) {
  OverlayFileSystem copy(fs);
  PreviewRun run;
  run.list_name = list_name;
  Rotate(copy, run);
  return run;
}

std::vector<PreviewRun> PreviewRuns(FileSystem& fs, const Date& today, std::size_t count) {
  OverlayFileSystem copy(fs);
  std::vector<PreviewRun> runs;
  Console nowhere = Console::Nowhere();
  for (std::size_t n = 0; n < count; ++n) {
    PreviewRun& run = runs.emplace_back();
    try {
      run.list_name = SelectListFile(copy, nowhere, [&] { return today; });
    } catch (const IoFailure& failure) {
      run.failure = failure;
      break;
    }
    if (!FileExistsAsDos(copy, &run.list_name)) {
      run.list_missing = true;
      break;
    }
    Rotate(copy, run);
    if (run.failure && run.entry == 0) break;  // the list could not be rotated
  }
  return runs;
}

// Runs rehearsed in memory. Each rehearsal makes the run's own steps (InstallNextScreen)
// over a file system that keeps their writes in memory, so that the list's marker moves
// and the welcome screen is written exactly as a run moves and writes them, whatever the
// rules for them are. A rehearsal never waits (its file system refuses locks, and nothing
// holds a file in memory open), so it has a clock of its own, whose time moves only by its
// pauses: nothing of it reads the machine's clock.
#include "inspect/preview.h"

#include <algorithm>
#include <string_view>

#include "rotation/install_next_screen.h"
#include "support/board_rights.h"
#include "support/clock.h"
#include "support/console.h"
#include "support/overlay_file_system.h"

namespace {

// The welcome screen of a rehearsal that was given none. The NUL byte keeps it from
// naming any file on disk.
const std::string kStandInWelcome("\0welcome screen", 15);

// The clock of a rehearsal: a wait on it, should one ever begin, is rehearsed to its end
// at once instead of being waited out.
class RehearsalClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point SteadyNow() override {
    return std::chrono::steady_clock::time_point{} + paused_;
  }
  std::int64_t SecondsNow() override { return std::chrono::duration_cast<std::chrono::seconds>(paused_).count(); }
  void Pause(std::chrono::milliseconds pause) override { paused_ += pause; }

 private:
  std::chrono::milliseconds paused_{0};
};

// What the run recorded in `progress` did on `copy`, and the failure it ended with; the
// screen it wrote to `welcome` only when `welcome` is given.
PreviewRun Outcome(OverlayFileSystem& copy, const RunProgress& progress, const std::string* welcome,
                   const std::optional<IoFailure>& failure) {
  PreviewRun run;
  run.list_name = progress.list_name;
  run.rotated = progress.rotated;
  run.entry = progress.entry;
  run.list_length = progress.list_length;
  run.screen_name = progress.screen_name;
  if (const ModeFiles::ReplaceCheck* rewrite = copy.LastRewrite(run.list_name);
      rewrite != nullptr && rewrite->in_place && rewrite->directory_error != 0) {
    run.rewritten_in_place = IoStatus{DosCode::kAccessDenied, rewrite->directory_error};
  }
  run.failure = failure;
  // After a failure the welcome screen in memory is an earlier run's.
  if (welcome == nullptr || failure) return run;
  if (const std::string* written = copy.Written(*welcome)) run.screen = *written;
  return run;
}

// A rehearsal's file system: reads from `fs`.
void Prepare(OverlayFileSystem& copy, const std::string& welcome, bool stand_in, bool keep_screen) {
  if (stand_in) copy.KeepInMemory(welcome);
  if (!keep_screen) copy.SendWritesTo(welcome, {});
}

}  // namespace

PreviewRun PreviewListRun(FileSystem& fs, const std::string& list_name) {
  OverlayFileSystem copy(fs);
  Prepare(copy, kStandInWelcome, true, false);
  // Nothing reads what this one run writes: it holds no second copy of its list.
  copy.DropWritesExcept(kStandInWelcome);
  Console nowhere = Console::Nowhere();
  RunProgress progress;
  progress.list_name = list_name;
  std::optional<IoFailure> failure;
  try {
    RehearsalClock clock;
    BoardRights rights(copy);
    rights.AdmitCurrentDirectory();
    InstallFromList(copy, nowhere, clock, list_name, {}, kStandInWelcome, progress, rights);
  } catch (const IoFailure& failed) {
    failure = failed;
  }
  return Outcome(copy, progress, nullptr, failure);
}

std::vector<PreviewRun> PreviewRuns(FileSystem& fs, const Date& today, std::size_t count,
                                    const PreviewOptions& options) {
  OverlayFileSystem copy(fs);
  const std::string& welcome = options.welcome_path != nullptr ? *options.welcome_path : kStandInWelcome;
  Prepare(copy, welcome, options.welcome_path == nullptr, options.keep_screen);
  Console nowhere = Console::Nowhere();
  std::vector<PreviewRun> runs;
  RunProgress progress;
  if (options.screen_pieces) {
    copy.SendWritesTo(welcome, [&](std::string_view piece) {
      PreviewRun so_far = Outcome(copy, progress, nullptr, std::nullopt);
      so_far.number = runs.size() + 1;
      options.screen_pieces(so_far, piece);
    });
  }
  for (std::size_t n = 0; n < count; ++n) {
    // No later run reads what the last one writes: it holds no second copy of its list.
    if (n + 1 == count) copy.DropWritesExcept(welcome);
    progress = RunProgress{};
    std::optional<IoFailure> failure;
    RunEnd end = RunEnd::kInstalled;
    try {
      RehearsalClock clock;
      end = InstallNextScreen(
          copy, nowhere, [&] { return today; }, clock, &welcome, progress);
    } catch (const IoFailure& failed) {
      failure = failed;
    }
    PreviewRun& run = runs.emplace_back(Outcome(copy, progress, &welcome, failure));
    run.number = n + 1;
    run.list_missing = end == RunEnd::kMissingList;
    run.parameter_missing = end == RunEnd::kMissingParameter;
    if (options.after_run) options.after_run(run);
    if (run.EndedBeforeRotating()) break;
    if (n == 0 && options.one_round) {
      const std::size_t round = std::max<std::size_t>(1, run.list_length);
      if (count > round) count = round + 1;
    }
  }
  return runs;
}

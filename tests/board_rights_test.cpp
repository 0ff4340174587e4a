// Whose rights a run as root has, decided once from the board's directory, SCREENS.PCK and
// the list it rotates: one table of setups (who owns them, their modes, a sticky bit),
// each made the same way and tried three ways, as a run, as --check and as --preview. In
// every setup the list's next entry names a file only root may read, kept in a directory
// only root may enter, so that each row shows whose rights the screens were read with.
// The BBS user is `nobody`, as in the other tests of runs as root.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/expected_output.h"
#include "tests/run_program.h"
#include "tests/scratch_dir.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr uid_t kDaemon = 1;
const std::string kSecret = "root's secret\r\n";

// What one way of running shows: its exit status and a part of its standard output
// (`shows`), and whether the secret may appear anywhere (only where root decides).
struct Outcome {
  int status;
  std::string shows;
};

struct Case {
  const char* label;
  uid_t directory_owner;
  mode_t directory_mode;  // the sticky bit included
  uid_t list_owner;
  mode_t list_mode;
  // Extra setup in the board's directory `bbs`, given the secret's full path.
  std::function<void(const std::string& bbs, const std::string& secret)> setup;
  bool secret_shown;  // root's own board: root chose the file, and it is shown as today
  Outcome run, check, preview;
  std::string never_shown = "";  // nor this, on either stream
};

void Own(const std::string& path, uid_t owner, mode_t mode) {
  ASSERT_EQ(chown(path.c_str(), owner, owner), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void Put(const std::string& path, const std::string& bytes, uid_t owner, mode_t mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())) << path;
  close(fd);
  Own(path, owner, mode);
}

const auto kNothingMore = [](const std::string&, const std::string&) {};

TEST(BoardRightsTest, ARunAsRootHasTheRightsOfTheOneUserWhoControlsTheBoard) {
  if (geteuid() != 0) GTEST_SKIP() << "the decision of rights is made by runs as root only";
  const Outcome kInstalled{0, ""};
  const Outcome kScreenRefused{5, "Runtime error 005 at 0002:0010"};
  const Outcome kCheckedUnreadable{1, "Permission denied to user nobody (65534)"};
  const Outcome kPreviewUnreadable{1, "the run ends with Runtime error 005 at 0002:0010"};
  const auto refused = [](const char* location, const char* reason) {
    return std::vector<Outcome>{{5, std::string("Runtime error 005 at ") + location},
                                {1, std::string("error: runs end with Runtime error 005 at ") + location +
                                        " and change nothing: " + reason},
                                {1, std::string("the run ends with Runtime error 005 at ") + location}};
  };
  const auto by_directory = refused("0005:0013", "");
  const auto by_list = refused("0001:0013", "");
  const auto by_schedule =
      refused("0004:0013", "it belongs to user daemon (1), and the current directory to user nobody");
  // clang-format off
  const Case cases[] = {
      // Only root controls the board: root's rights, as before.
      {"root's directory and list", 0, 0755, 0, 0644, kNothingMore, true, kInstalled, {0, "next run: SCREENS.LST entry 2"},
       {0, kSecret}},
      // One user other than root controls it: that user's rights.
      {"the BBS user's directory and list", kNobody, 0755, kNobody, 0644, kNothingMore, false, kScreenRefused,
       kCheckedUnreadable, kPreviewUnreadable},
      {"the BBS user's directory, a list root's run made there", kNobody, 0755, 0, 0644, kNothingMore, false,
       {5, "Runtime error 005 at 0001:0030"}, {1, "error"}, {1, "the run ends with Runtime error 005 at 0001:0030"}},
      {"root's directory, the BBS user's list", 0, 0755, kNobody, 0644, kNothingMore, false, kScreenRefused,
       kCheckedUnreadable, kPreviewUnreadable},
      // Root may write any file; the BBS user may not write this one, and so nor may the run.
      {"the BBS user's directory and read-only list", kNobody, 0755, kNobody, 0444, kNothingMore, false,
       {5, "Runtime error 005 at 0001:0030"}, {1, "error"}, {1, "the run ends with Runtime error 005 at 0001:0030"}},
      {"the BBS user's schedule choosing root's file as the list", kNobody, 0755, kNobody, 0644,
       [](const std::string& bbs, const std::string& secret) {
         Put(bbs + "/SCREENS.PCK", "01-01 " + secret + " 12-31\r\n", kNobody, 0644);
       },
       false, {0, "SCREENS.LST not in current directory"}, {1, "Permission denied to user nobody (65534)"},
       {1, "SCREENS.LST not in current directory"}},
      {"the BBS user's list naming root's file in another case", kNobody, 0755, kNobody, 0644,
       [](const std::string& bbs, const std::string& secret) {
         // Two spellings in root's directory: finding one would list them both.
         Put(secret.substr(0, secret.size() - 6) + "Shadow", kSecret, 0, 0640);
         Put(bbs + "/SCREENS.LST", kMarkerText + "A.ANS\r\n" + secret.substr(0, secret.size() - 6) + "SHADOW\r\n",
             kNobody, 0644);
       },
       false, kScreenRefused, {1, "error"}, {1, "the run ends with Runtime error 005 at 0002:0010"}, "Shadow"},
      {"the BBS user's list is a pipe", kNobody, 0755, kNobody, 0644,
       [](const std::string& bbs, const std::string&) {
         unlink((bbs + "/SCREENS.LST").c_str());
         ASSERT_EQ(mkfifo((bbs + "/SCREENS.LST").c_str(), 0644), 0);
         Own(bbs + "/SCREENS.LST", kNobody, 0644);
       },
       false, {5, "Runtime error 005 at 0001:0010"}, {1, "it is a named pipe (FIFO), not a file"},
       {1, "the run ends with Runtime error 005 at 0001:0010"}},
      // Others may change it: refused before anything is read.
      {"root's directory that its group may write", 0, 0775, 0, 0644, kNothingMore, false, by_directory[0],
       by_directory[1], by_directory[2]},
      {"root's directory that every user may write", 0, 0777, 0, 0644, kNothingMore, false, by_directory[0],
       by_directory[1], by_directory[2]},
      {"root's shared sticky directory", 0, 01777, 0, 0644, kNothingMore, false, by_directory[0], by_directory[1],
       by_directory[2]},
      {"root's shared sticky directory, the BBS user's schedule", 0, 01777, 0, 0644,
       [](const std::string& bbs, const std::string& secret) {
         Put(bbs + "/SCREENS.PCK", "01-01 " + secret + " 12-31\r\n", kNobody, 0644);
       },
       false, by_directory[0], by_directory[1], by_directory[2]},
      {"the BBS user's sticky directory that every user may write", kNobody, 01777, kNobody, 0644, kNothingMore,
       false, by_directory[0], by_directory[1], by_directory[2]},
      {"root's list that its group may write", 0, 0755, 0, 0664, kNothingMore, false, by_list[0], by_list[1],
       by_list[2]},
      {"root's list that every user may write", 0, 0755, 0, 0666, kNothingMore, false, by_list[0], by_list[1],
       by_list[2]},
      {"two users: the BBS user's directory, another user's schedule", kNobody, 0755, kNobody, 0644,
       [](const std::string& bbs, const std::string&) {
         Put(bbs + "/SCREENS.PCK", "01-01 SCREENS.LST 12-31\r\n", kDaemon, 0644);
       },
       false, by_schedule[0], by_schedule[1], by_schedule[2]},
      {"two users: root's directory, the BBS user's list, another user's schedule", 0, 0755, kNobody, 0644,
       [](const std::string& bbs, const std::string&) {
         Put(bbs + "/SCREENS.PCK", "01-01 SCREENS.LST 12-31\r\n", kDaemon, 0644);
       },
       false, refused("0001:0013", "")[0], refused("0001:0013", "")[1], refused("0001:0013", "")[2]},
  };
  // clang-format on
  for (const Case& c : cases) {
    const struct {
      const char* mode;
      std::vector<std::string> args;  // "@" stands for the welcome screen
      const Outcome& expected;
    } ways[] = {
        {"run", {"@"}, c.run},
        {"--check", {"--check", "@"}, c.check},
        {"--preview", {"--preview", "1"}, c.preview},
    };
    for (const auto& way : ways) {
      // The same setup for each way of running it, fresh.
      ScratchDir dir;
      chmod(dir.path().c_str(), 0755);
      const std::string secret_dir = dir / "root", secret = secret_dir + "/shadow", bbs = dir / "bbs";
      const std::string welcome = dir / "W.ANS";
      ASSERT_EQ(mkdir(secret_dir.c_str(), 0700), 0);
      Put(secret, kSecret, 0, 0640);
      ASSERT_EQ(mkdir(bbs.c_str(), 0755), 0);
      Put(bbs + "/SCREENS.LST", kMarkerText + "A.ANS\r\n" + secret + "\r\n", c.list_owner, c.list_mode);
      Put(bbs + "/A.ANS", "screen A\r\n", c.directory_owner, 0644);
      c.setup(bbs, secret);
      Own(bbs, c.directory_owner, c.directory_mode);
      Put(welcome, "old welcome\r\n", 0, 0644);
      std::vector<std::string> args = way.args;
      for (std::string& arg : args) arg = arg == "@" ? welcome : arg;
      const RunResult r = RunProgram(KESTRAVO_BINARY, args, bbs);
      const std::string where = std::string(c.label) + ", " + way.mode;
      EXPECT_EQ(r.status, way.expected.status) << where << "\n" << r.output << r.errors;
      EXPECT_NE(r.output.find(way.expected.shows), std::string::npos)
          << where << ": no '" << way.expected.shows << "' in\n"
          << r.output << r.errors;
      if (!c.secret_shown) {
        EXPECT_EQ(r.output.find("root's secret"), std::string::npos) << where << ": root's file shown";
        EXPECT_EQ(r.errors.find("root's secret"), std::string::npos) << where << ": root's file shown";
        EXPECT_EQ(dir.Get("W.ANS"), "old welcome\r\n") << where << ": the welcome screen changed";
      }
      if (!c.never_shown.empty()) {
        EXPECT_EQ((r.output + r.errors).find(c.never_shown), std::string::npos)
            << where << ": " << r.output << r.errors;
      }
      EXPECT_EQ(dir.Get("root/shadow"), kSecret) << where << ": root's file changed";
    }
  }
}

}  // namespace

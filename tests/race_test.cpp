// A BBS user who owns a directory on the welcome screen's path may swap names in it
// while a run as root writes the welcome screen. Whatever the names lead to from one
// moment to the next, the run may write only where its rule for links lets it: a file
// only root may write is never replaced, and nothing is left in root's directories.
// Each test runs a few hundred runs as root against a second process, running as user
// nobody, that swaps two names in a loop with renameat2(RENAME_EXCHANGE).
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/expected_output.h"
#include "tests/run_program.h"
#include "tests/scratch_dir.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kRuns = 300;
const std::string kSecret = "root:only root may write this\n";

// The second process: user nobody, exchanging `a` and `b` until it is killed, and
// calling `between` (when given) after every 64 exchanges.
class NameSwapper {
 public:
  NameSwapper(const std::string& a, const std::string& b, const std::function<void()>& between = {}) {
    pid_ = fork();
    if (pid_ == 0) {
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
      for (unsigned i = 1;; ++i) {
        renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        if (between && i % 64 == 0) between();
      }
    }
  }
  ~NameSwapper() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Whether it swaps at all: still running after a moment (it ends at once when it may not).
  bool Running() const {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
  }

 private:
  pid_t pid_ = -1;
};

// A caller's session reading the pipe `path`: it keeps the pipe open and drains it for
// as long as it lives, so a run can always open it to write.
class PipeReader {
 public:
  explicit PipeReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ < 0) return;
    drain_ = std::thread([this] {
      char buffer[4096];
      while (!done_) {
        if (read(fd_, buffer, sizeof buffer) <= 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  ~PipeReader() {
    done_ = true;
    if (drain_.joinable()) drain_.join();
    if (fd_ >= 0) close(fd_);
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  bool open() const { return fd_ >= 0; }

 private:
  const int fd_;
  std::atomic<bool> done_{false};
  std::thread drain_;
};

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `step` as user nobody in a child of its own; true when it returned true.
bool AsNobody(const std::function<bool()>& step) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    _exit(step() ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// fs.protected_hardlinks decides whether a user may hard-link a file of root's into a
// directory of their own. Each value the machine lets this process set is tried in turn
// (the one it had is put back afterwards); `body` gets the value, and whether the BBS
// user may make such links then.
void ForEachProtectedHardlinks(const std::function<void(int value)>& body) {
  const char* const kSetting = "/proc/sys/fs/protected_hardlinks";
  const std::string before = Read(kSetting);
  const auto set = [&](const std::string& value) {
    std::ofstream out(kSetting);
    out << value << "\n";
    out.close();
    return static_cast<bool>(out) && Read(kSetting) == value + "\n";
  };
  for (const int value : {0, 1}) {
    if (!set(std::to_string(value))) {
      std::cout << "fs.protected_hardlinks cannot be set to " << value << " here: that round is left out\n";
      continue;
    }
    body(value);
  }
  if (!before.empty()) set(before.substr(0, before.find('\n')));
}

void PutList(const ScratchDir& dir) {
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("A.ANS", "screen A\r\n");
  dir.Put("B.ANS", "screen B\r\n");
}

// The BBS user's text/ holds the welcome screen W.ANS and swaps it, again and again,
// between a pipe that a caller's session reads and a link to root's own file: in a
// directory of the BBS user's, and in a shared root-owned 1777 one.
TEST(RaceTest, AWelcomeScreenSwappedBetweenAPipeAndALinkNeverReplacesRootsFile) {
  if (geteuid() != 0) GTEST_SKIP() << "the race is one against a run as root";
  struct Case {
    const char* label;
    uid_t text_owner;
    mode_t text_mode;
  };
  const Case cases[] = {
      {"text/ of the BBS user's", kNobody, 0755},
      {"text/ of root's, shared with mode 1777", 0, 01777},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    chmod(dir.path().c_str(), 0755);
    PutList(dir);
    dir.Put("secret.conf", kSecret);
    chmod((dir / "secret.conf").c_str(), 0600);
    const std::string text = dir / "text";
    mkdir(text.c_str(), 0755);
    ASSERT_EQ(mkfifo((text + "/W.ANS").c_str(), 0666), 0);
    ASSERT_EQ(symlink((dir / "secret.conf").c_str(), (text + "/other").c_str()), 0);
    ASSERT_EQ(lchown((text + "/other").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(lchown((text + "/W.ANS").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(text.c_str(), c.text_owner, c.text_owner), 0);
    ASSERT_EQ(chmod(text.c_str(), c.text_mode), 0);
    const PipeReader reader(text + "/W.ANS");
    ASSERT_TRUE(reader.open()) << c.label;
    int installed = 0;
    {
      NameSwapper swapper(text + "/W.ANS", text + "/other");
      EXPECT_TRUE(swapper.Running()) << c.label << ": user nobody cannot swap the names";
      for (int i = 0; i < kRuns; ++i) {
        installed += RunProgram(KESTRAVO_BINARY, {text + "/W.ANS"}, dir.path()).status == 0;
      }
    }
    EXPECT_EQ(Read(dir / "secret.conf"), kSecret) << c.label << ": root's file was replaced";
    EXPECT_EQ(NamesIn(text), (std::vector<std::string>{"W.ANS", "other"})) << c.label << ": nothing left in text/";
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"A.ANS", "B.ANS", "SCREENS.LST", "secret.conf", "text"}))
        << c.label;
    std::cout << c.label << ": " << installed << " of " << kRuns << " runs wrote into the pipe\n";
  }
}

// A directory on the welcome screen's way, bbs/text in the BBS user's bbs/, is swapped
// again and again with a link to root's own 0700 directory.
TEST(RaceTest, ADirectorySwappedWithALinkToRootsDirectoryNeverLetsARunWriteThere) {
  if (geteuid() != 0) GTEST_SKIP() << "the race is one against a run as root";
  ScratchDir dir;
  chmod(dir.path().c_str(), 0755);
  PutList(dir);
  const std::string rootdir = dir / "rootdir", bbs = dir / "bbs";
  mkdir(rootdir.c_str(), 0700);
  dir.Put("rootdir/WELCOME.ANS", kSecret);
  mkdir(bbs.c_str(), 0755);
  mkdir((bbs + "/text").c_str(), 0755);
  dir.Put("bbs/text/WELCOME.ANS", "old welcome\r\n");
  ASSERT_EQ(symlink(rootdir.c_str(), (bbs + "/link").c_str()), 0);
  for (const std::string& name : {bbs + "/text/WELCOME.ANS", bbs + "/text", bbs + "/link", bbs}) {
    ASSERT_EQ(lchown(name.c_str(), kNobody, kNobody), 0) << name;
  }
  int installed = 0;
  {
    NameSwapper swapper(bbs + "/text", bbs + "/link");
    ASSERT_TRUE(swapper.Running()) << "user nobody cannot swap the names";
    for (int i = 0; i < kRuns; ++i) {
      installed += RunProgram(KESTRAVO_BINARY, {bbs + "/text/WELCOME.ANS"}, dir.path()).status == 0;
    }
  }
  EXPECT_EQ(Read(rootdir + "/WELCOME.ANS"), kSecret) << "root's file was replaced";
  EXPECT_EQ(NamesIn(rootdir), std::vector<std::string>{"WELCOME.ANS"}) << "nothing left in root's directory";
  const std::string real_text = std::filesystem::is_symlink(bbs + "/text") ? bbs + "/link" : bbs + "/text";
  EXPECT_EQ(NamesIn(real_text), std::vector<std::string>{"WELCOME.ANS"}) << "nothing left in bbs/text";
  std::cout << installed << " of " << kRuns << " runs installed a screen in bbs/text\n";
}

// The BBS user swaps its list, again and again, with a link to a file only root may read
// (finding it by name after the lock would read root's file into the list the run writes
// back). Whatever the run reads, it reads through the one open of the list, with the BBS
// user's rights: no file the run leaves, and nothing it prints, holds root's text. In the
// BBS user's own directory, and in its directory that root's schedule chooses a list from.
TEST(RaceTest, AListSwappedWithALinkToRootsFileNeverShowsIt) {
  if (geteuid() != 0) GTEST_SKIP() << "the race is one against a run as root";
  struct Case {
    const char* label;
    const char* list;  // as the run names it, from the board's directory
    bool root_schedule;
  };
  const Case cases[] = {
      {"SCREENS.LST of the BBS user's directory", "SCREENS.LST", false},
      {"a list in the BBS user's directory, chosen by root's schedule", "bbs/SCREENS.LST", true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    chmod(dir.path().c_str(), 0755);
    const std::string bbs = dir / "bbs", secret = dir / "secret.conf";
    dir.Put("secret.conf", kSecret);
    chmod(secret.c_str(), 0600);
    mkdir(bbs.c_str(), 0755);
    dir.Put("bbs/SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
    dir.Put("bbs/A.ANS", "screen A\r\n");
    dir.Put("bbs/B.ANS", "screen B\r\n");
    ASSERT_EQ(symlink(secret.c_str(), (bbs + "/other").c_str()), 0);
    for (const char* name : {"SCREENS.LST", "A.ANS", "B.ANS", "other", ""}) {
      ASSERT_EQ(lchown((bbs + "/" + name).c_str(), kNobody, kNobody), 0) << name;
    }
    const std::string board = c.root_schedule ? dir.path() : bbs;
    if (c.root_schedule) dir.Put("SCREENS.PCK", "01-01 bbs/SCREENS.LST 12-31\r\n");
    int shown = 0;
    {
      NameSwapper swapper(bbs + "/SCREENS.LST", bbs + "/other");
      ASSERT_TRUE(swapper.Running()) << c.label << ": user nobody cannot swap the names";
      for (int i = 0; i < kRuns; ++i) {
        const RunResult r = RunProgram(KESTRAVO_BINARY, {dir / "W.ANS"}, board);
        shown += r.output.find("root:only") != std::string::npos || r.errors.find("root:only") != std::string::npos;
      }
    }
    EXPECT_EQ(shown, 0) << c.label << ": runs that printed root's text";
    EXPECT_EQ(Read(secret), kSecret) << c.label << ": root's file was changed";
    for (const std::string& name : NamesIn(bbs)) {
      EXPECT_EQ(Read(bbs + "/" + name).find("root:only"), std::string::npos)
          << c.label << ": " << name << " holds root's text";
    }
    EXPECT_EQ(Read(dir / "W.ANS").find("root:only"), std::string::npos) << c.label << ": the welcome screen";
  }
}

// The BBS user swaps its welcome screen, again and again, between a pipe and a hard link
// of its own to root's set-user-ID program (which fs.protected_hardlinks=0 lets it make).
// The run rewrites a pipe in place; it must write into nothing but what it looked at: the
// program keeps its bytes and its bits, however the names stand when the run opens one.
TEST(RaceTest, AWelcomeScreenSwappedBetweenAPipeAndAHardLinkNeverRewritesRootsProgram) {
  if (geteuid() != 0) GTEST_SKIP() << "the race is one against a run as root";
  const std::string kProgram =
      "\x7f"
      "ELF root's set-user-ID program\n";
  ForEachProtectedHardlinks([&](int protect) {
    ScratchDir dir;
    chmod(dir.path().c_str(), 0755);
    PutList(dir);
    const std::string program = dir / "program", text = dir / "text";
    dir.Put("program", kProgram);
    ASSERT_EQ(chmod(program.c_str(), 04755), 0);
    mkdir(text.c_str(), 0755);
    ASSERT_EQ(chown(text.c_str(), kNobody, kNobody), 0);
    const bool linked = AsNobody([&] {
      return mkfifo((text + "/W.ANS").c_str(), 0666) == 0 && link(program.c_str(), (text + "/other").c_str()) == 0;
    });
    EXPECT_EQ(linked, protect == 0) << "fs.protected_hardlinks=" << protect;
    if (!linked) return;
    const PipeReader reader(text + "/W.ANS");
    ASSERT_TRUE(reader.open());
    int installed = 0;
    {
      NameSwapper swapper(text + "/W.ANS", text + "/other");
      EXPECT_TRUE(swapper.Running()) << "user nobody cannot swap the names";
      for (int i = 0; i < kRuns; ++i) {
        installed += RunProgram(KESTRAVO_BINARY, {"-q", text + "/W.ANS"}, dir.path()).status == 0;
      }
    }
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0);
    EXPECT_EQ(Read(program), kProgram) << "root's program was rewritten";
    EXPECT_EQ(st.st_mode & 07777, 04755u) << "root's program lost its bits";
    std::cout << "fs.protected_hardlinks=" << protect << ": " << installed << " of " << kRuns
              << " runs installed a screen\n";
  });
}

// Root's schedule chooses a list in the BBS user's directory. The user hard-links a file
// that only root may read under the list's name and swaps it, again and again, with a
// file of their own. Whatever the run reads as the list, its new version takes the owner
// and the bits of the file the run read, never those of whatever the name shows a moment
// later: root's text never reaches a file the BBS user may read.
TEST(RaceTest, AListSwappedWithAnotherUsersFileKeepsTheOwnerOfTheFileRead) {
  if (geteuid() != 0) GTEST_SKIP() << "the race is one against a run as root";
  std::string kSecretList;  // long enough for the names to move while the run reads it
  for (int line = 0; line < 4000; ++line) kSecretList += "ROOT-SECRET-LINE-" + std::to_string(line) + "\r\n";
  ForEachProtectedHardlinks([&](int protect) {
    ScratchDir dir;
    chmod(dir.path().c_str(), 0755);
    const std::string bbs = dir / "bbs", secret = dir / "secret.conf";
    dir.Put("secret.conf", kSecretList);
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    dir.Put("SCREENS.PCK", "01-01 bbs/X.LST 12-31\r\n");
    mkdir(bbs.c_str(), 0755);
    ASSERT_EQ(chown(bbs.c_str(), kNobody, kNobody), 0);
    // The user keeps one name on a file of root's (linking root's file again when runs
    // have replaced both) and the other on a list of their own (made again when runs have
    // left both to root's files).
    const auto owner_of = [](const std::string& name) {
      struct stat st;
      return lstat(name.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
    };
    const auto own_list = [&](const std::string& name) {
      const std::string made = bbs + "/made";
      std::ofstream(made) << kMarkerText << "A.ANS\r\nB.ANS\r\n";
      return chmod(made.c_str(), 0644) == 0 && rename(made.c_str(), name.c_str()) == 0;
    };
    const auto roots_file = [&](const std::string& name) {
      const std::string made = bbs + "/linked";
      unlink(made.c_str());
      return link(secret.c_str(), made.c_str()) == 0 && rename(made.c_str(), name.c_str()) == 0;
    };
    const bool linked = AsNobody([&] { return own_list(bbs + "/other") && roots_file(bbs + "/X.LST"); });
    EXPECT_EQ(linked, protect == 0) << "fs.protected_hardlinks=" << protect;
    if (!linked) return;
    int exposed = 0;
    {
      NameSwapper swapper(bbs + "/X.LST", bbs + "/other", [&] {
        const uid_t a = owner_of(bbs + "/X.LST"), b = owner_of(bbs + "/other");
        if (a != 0 && b != 0) roots_file(bbs + "/X.LST");
        if (a != kNobody && b != kNobody) own_list(bbs + "/other");
      });
      ASSERT_TRUE(swapper.Running()) << "user nobody cannot swap the names";
      // Looked at after each run, while the names still move: each file through one
      // descriptor, its owner and bits with its bytes.
      for (int i = 0; i < kRuns; ++i) {
        RunProgram(KESTRAVO_BINARY, {"-q", dir / "W.ANS"}, dir.path());
        bool open_to_others = false;
        for (const char* name : {"/X.LST", "/other"}) {
          const int fd = open((bbs + name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
          struct stat st;
          if (fd < 0 || fstat(fd, &st) != 0) {
            if (fd >= 0) close(fd);
            continue;
          }
          char start[32] = {};
          const ssize_t n = read(fd, start, sizeof start - 1);
          close(fd);
          const bool secret_text =
              n > 0 && std::string(start, static_cast<std::size_t>(n)).find("ROOT-SECRET") != std::string::npos;
          if (secret_text && (st.st_uid != 0 || (st.st_mode & 077) != 0)) open_to_others = true;
        }
        exposed += open_to_others;
      }
    }
    EXPECT_EQ(exposed, 0) << "runs after which root's text was in a file others may read";
    EXPECT_EQ(Read(secret), kSecretList) << "root's file was changed";
    std::cout << "fs.protected_hardlinks=" << protect << ": root's text was open to others after " << exposed << " of "
              << kRuns << " runs\n";
  });
}

}  // namespace

// The gallery's own files in a directory the sysop may share with other files (a web
// site's). The manifest is what tells them apart: a name the gallery would write that is
// there already is replaced only when the manifest names it. Every file is written under
// a temporary name and renamed over the old one, so a browser or a web server never reads
// half a picture or half a page, and a killed gallery leaves the old files whole.
#include "gallery/gallery_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "support/checked_io.h"
#include "support/mode_files.h"
#include "support/path_form.h"

namespace {

// The manifest's first line, which no file of anyone else starts with by chance.
constexpr std::string_view kManifestHead = "kestravo gallery: files written by kestravo --gallery, replaced by it";
constexpr std::size_t kLargestManifest = 1 << 20;

std::string Reason(int err) { return std::strerror(err); }

// The temporary name a new version of `name` is written under: it starts with "." as no
// picture's name does, so it is never one of the gallery's files.
std::string TemporaryName(const std::string& name) { return "." + name + ".kestravo-new"; }

}  // namespace

std::string GalleryDirectory::Quoted(const std::string& name) const {
  std::string quoted(1, '\'');
  quoted += JoinPath(path_, name, HostPathForm());
  quoted += '\'';
  return quoted;
}

GalleryDirectory::~GalleryDirectory() {
  if (dir_ >= 0) close(dir_);
}

std::string GalleryDirectory::Open(FileSystem& fs, const std::string& path) {
  if (path.empty()) return "the directory name is empty";
  // Failures name the directory by its full path: a relative one is taken from the
  // board's directory (-C), which the sysop may not have in mind.
  path_ = path;
  if (!IsAbsolutePath(path, HostPathForm())) {
    std::string here(PATH_MAX, '\0');
    if (getcwd(here.data(), here.size()) != nullptr) path_ = JoinPath(here.c_str(), path, HostPathForm());
  }
  ModeFiles* host = ModeFilesOf(fs);
  if (const IoStatus opened =
          host != nullptr ? host->OpenDirectoryToWrite(path, &dir_) : IoStatus{DosCode::kAccessDenied, 0};
      !opened.ok()) {
    dir_ = -1;
    return "'" + path_ + "' cannot be made or opened as a directory: " + FailureReason(opened);
  }
  const int fd = openat(dir_, kGalleryManifest, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return "";
    return Quoted(kGalleryManifest) + " cannot be read: " + Reason(errno);
  }
  struct stat st;
  std::string text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kLargestManifest) {
    text.resize(static_cast<std::size_t>(st.st_size));
    const ssize_t got = read(fd, text.data(), text.size());
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  close(fd);
  if (text.compare(0, kManifestHead.size(), kManifestHead) != 0 || text.size() == kManifestHead.size() ||
      text[kManifestHead.size()] != '\n') {
    return Quoted(kGalleryManifest) +
           " is not a list of the gallery's files; the directory holds files "
           "of something else: choose another directory";
  }
  std::size_t at = kManifestHead.size() + 1;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // Only a plain name of this directory counts: the manifest must never lead elsewhere.
    const std::string name = text.substr(at, end - at);
    if (!name.empty() && name.front() != '.' && name.find('/') == std::string::npos) own_.insert(name);
    at = end + 1;
  }
  return "";
}

std::string GalleryDirectory::Refusal(const std::vector<std::string>& names) const {
  for (const std::string& name : names) {
    struct stat st;
    if (fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return Quoted(name) + " cannot be looked at: " + Reason(errno);
    }
    if (own_.count(name) == 0 || !S_ISREG(st.st_mode)) {
      return Quoted(name) + " is there already and the gallery did not write it (" + kGalleryManifest +
             " does not name it): move it away or choose another directory";
    }
  }
  return "";
}

std::string GalleryDirectory::Claim(const std::vector<std::string>& names) {
  std::set<std::string> claimed = own_;
  claimed.insert(names.begin(), names.end());
  return WriteManifest(claimed);
}

std::string GalleryDirectory::Write(const std::string& name, std::string_view bytes) {
  const std::string temporary = TemporaryName(name);
  int fd = openat(dir_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    // A gallery that was killed while writing left it; the name is the gallery's alone.
    unlinkat(dir_, temporary.c_str(), 0);
    fd = openat(dir_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  if (fd < 0) return Quoted(temporary) + " cannot be created: " + Reason(errno);
  std::string failure;
  while (!bytes.empty() && failure.empty()) {
    const ssize_t wrote = write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      failure = Reason(wrote < 0 ? errno : ENOSPC);
    } else {
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
  }
  if (failure.empty() && fsync(fd) != 0) failure = Reason(errno);
  if (close(fd) != 0 && failure.empty()) failure = Reason(errno);
  if (failure.empty() && renameat(dir_, temporary.c_str(), dir_, name.c_str()) != 0) failure = Reason(errno);
  if (failure.empty()) return "";
  unlinkat(dir_, temporary.c_str(), 0);
  return Quoted(name) + " cannot be written: " + failure;
}

std::string GalleryDirectory::Finish(const std::vector<std::string>& names) {
  const std::set<std::string> now(names.begin(), names.end());
  if (std::string failed = WriteManifest(now); !failed.empty()) return failed;
  for (const std::string& old : own_) {
    if (now.count(old) != 0) continue;
    struct stat st;
    if (fstatat(dir_, old.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      unlinkat(dir_, old.c_str(), 0);
    }
  }
  own_ = now;
  return "";
}

std::string GalleryDirectory::WriteManifest(const std::set<std::string>& names) {
  std::string text(kManifestHead);
  text += '\n';
  for (const std::string& name : names) text += name + "\n";
  if (std::string failed = Write(kGalleryManifest, text); !failed.empty()) return failed;
  own_.insert(names.begin(), names.end());
  return "";
}

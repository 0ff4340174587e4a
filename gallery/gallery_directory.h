#ifndef KESTRAVO_GALLERY_GALLERY_DIRECTORY_H_
#define KESTRAVO_GALLERY_GALLERY_DIRECTORY_H_

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_system.h"

/// The file in the gallery's directory that names the files the gallery wrote there.
inline constexpr const char* kGalleryManifest = ".kestravo-gallery";

/// The directory a gallery is written to. The gallery replaces only files it wrote
/// itself, which it knows by the manifest it keeps beside them; any other file that has
/// a name it would write stops it before it writes anything. Works on the directory it
/// opened, by descriptor, so that a name changed under it cannot send a file elsewhere.
/// Each method returns "" on success, else why it failed, in words.
class GalleryDirectory {
 public:
  GalleryDirectory() = default;
  ~GalleryDirectory();
  GalleryDirectory(const GalleryDirectory&) = delete;
  GalleryDirectory& operator=(const GalleryDirectory&) = delete;

  /// Opens the directory `path` through `fs` (ModeFiles::OpenDirectoryToWrite: walked
  /// as a welcome screen's path, made when it is missing, never through another user's
  /// link), with the rights `fs` has now, and reads its manifest. A relative `path` is
  /// taken from the current directory; failures name it by its full path.
  std::string Open(FileSystem& fs, const std::string& path);
  /// Why one of `names` may not be written: the first that is there and is not one of
  /// the gallery's own files.
  std::string Refusal(const std::vector<std::string>& names) const;
  /// Lists `names` in the manifest with the files it names already, before any is written.
  std::string Claim(const std::vector<std::string>& names);
  /// Writes `bytes` as the file `name`, whole: a new version renamed over the old one.
  std::string Write(const std::string& name, std::string_view bytes);
  /// Leaves `names` in the manifest, and removes the earlier gallery's files that are
  /// not among them.
  std::string Finish(const std::vector<std::string>& names);

 private:
  std::string WriteManifest(const std::set<std::string>& names);
  // The file `name` of the directory, quoted, under the directory's full path.
  std::string Quoted(const std::string& name) const;

  int dir_ = -1;
  std::string path_;
  std::set<std::string> own_;  // the manifest's names
};

#endif  // KESTRAVO_GALLERY_GALLERY_DIRECTORY_H_

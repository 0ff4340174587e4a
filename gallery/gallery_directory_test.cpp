#include "gallery/gallery_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/scratch_dir.h"

namespace {

// Writes `files` (name, bytes) into `path` as a gallery does; "" or the first failure.
std::string WriteGallery(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files) {
  GalleryDirectory directory;
  std::vector<std::string> names;
  for (const auto& file : files) names.push_back(file.first);
  std::string failed = directory.Open(HostFileSystem(), path);
  if (failed.empty()) failed = directory.Refusal(names);
  if (failed.empty()) failed = directory.Claim(names);
  for (const auto& [name, bytes] : files) {
    if (failed.empty()) failed = directory.Write(name, bytes);
  }
  if (failed.empty()) failed = directory.Finish(names);
  return failed;
}

TEST(GalleryDirectoryTest, AMissingDirectoryIsCreatedWithTheManifest) {
  ScratchDir scratch;
  ASSERT_EQ(WriteGallery(scratch / "www", {{"A.png", "a"}, {"index.html", "page"}}), "");
  EXPECT_EQ(scratch.Get("www/A.png"), "a");
  EXPECT_EQ(scratch.Get("www/index.html"), "page");
  EXPECT_NE(scratch.Get(std::string("www/") + kGalleryManifest).find("\nA.png\nindex.html\n"), std::string::npos);
}

TEST(GalleryDirectoryTest, ItsOwnFilesAreReplacedAndThoseNoLongerWantedRemoved) {
  ScratchDir scratch;
  ASSERT_EQ(WriteGallery(scratch.path(), {{"A.png", "a"}, {"B.png", "b"}, {"index.html", "1"}}), "");
  scratch.Put("notes.txt", "the sysop's own");
  ASSERT_EQ(WriteGallery(scratch.path(), {{"A.png", "a2"}, {"index.html", "2"}}), "");
  EXPECT_EQ(scratch.Get("A.png"), "a2");
  EXPECT_EQ(scratch.Get("index.html"), "2");
  EXPECT_FALSE(scratch.Has("B.png"));
  EXPECT_EQ(scratch.Get("notes.txt"), "the sysop's own");
  // No temporary file is left behind.
  EXPECT_EQ(scratch.Names(), (std::vector<std::string>{kGalleryManifest, "A.png", "index.html", "notes.txt"}));
}

TEST(GalleryDirectoryTest, AFileItDidNotWriteStopsItBeforeAnythingIsWritten) {
  struct Row {
    const char* label;
    std::string manifest;  // "" for none
  };
  const Row rows[] = {
      {"no manifest", ""},
      {"a manifest that does not name it",
       "kestravo gallery: files written by kestravo --gallery, replaced by it\nA.png\n"},
  };
  for (const Row& row : rows) {
    ScratchDir scratch;
    scratch.Put("index.html", "the board's own home page");
    if (!row.manifest.empty()) scratch.Put(kGalleryManifest, row.manifest);
    const std::string failed = WriteGallery(scratch.path(), {{"A.png", "a"}, {"index.html", "gallery"}});
    EXPECT_NE(failed.find("/index.html' is there already and the gallery did not write it"), std::string::npos)
        << row.label << ": " << failed;
    EXPECT_EQ(scratch.Get("index.html"), "the board's own home page") << row.label;
    EXPECT_EQ(scratch.Has("A.png"), false) << row.label;
  }
}

TEST(GalleryDirectoryTest, AManifestOfSomethingElseOrALinkIsNotTheGallerys) {
  {
    ScratchDir scratch;
    scratch.Put(kGalleryManifest, "some other tool's file\nindex.html\n");
    EXPECT_NE(WriteGallery(scratch.path(), {{"index.html", "x"}}).find("is not a list of the gallery's files"),
              std::string::npos);
    EXPECT_FALSE(scratch.Has("index.html"));
  }
  {
    // A name the manifest lists that is now a link is not replaced through the link.
    ScratchDir scratch;
    ASSERT_EQ(WriteGallery(scratch.path(), {{"index.html", "1"}}), "");
    scratch.Put("target", "elsewhere");
    ASSERT_EQ(unlink((scratch / "index.html").c_str()), 0);
    ASSERT_EQ(symlink("target", (scratch / "index.html").c_str()), 0);
    EXPECT_NE(WriteGallery(scratch.path(), {{"index.html", "2"}}).find("the gallery did not write it"),
              std::string::npos);
    EXPECT_EQ(scratch.Get("target"), "elsewhere");
  }
  {
    // A manifest's name that leads out of the directory is never removed.
    ScratchDir scratch;
    scratch.Put("outside", "keep");
    ASSERT_EQ(mkdir((scratch / "www").c_str(), 0755), 0);
    scratch.Put(std::string("www/") + kGalleryManifest,
                "kestravo gallery: files written by kestravo --gallery, replaced by it\n../outside\n");
    EXPECT_EQ(WriteGallery(scratch / "www", {{"index.html", "x"}}), "");
    EXPECT_EQ(scratch.Get("outside"), "keep");
  }
}

// A file is named as the sysop wrote the directory, with one "/" before the file's name,
// as the gallery's last line names its page.
TEST(GalleryDirectoryTest, AFileIsNamedFromTheDirectoryAsTheSysopWroteIt) {
  for (const std::string end : {"", "/"}) {
    ScratchDir scratch;
    scratch.Put("index.html", "the board's own home page");
    const std::string failed = WriteGallery(scratch.path() + end, {{"index.html", "gallery"}});
    EXPECT_EQ(failed.rfind("'" + scratch.path() + "/index.html' is there already", 0), 0u) << failed;
  }
}

TEST(GalleryDirectoryTest, ADirectoryThatCannotBeMadeIsSaid) {
  ScratchDir scratch;
  scratch.Put("file", "");
  struct Case {
    std::string path;
    std::string failure;  // after the quoted path, "" for a failure that names none
  };
  const Case cases[] = {
      {scratch / "missing/www", " cannot be made or opened as a directory: No such file or directory"},
      {scratch / "file", " cannot be made or opened as a directory: Not a directory"},
      {"", "the directory name is empty"},
  };
  for (const Case& c : cases) {
    const std::string quoted = c.path.empty() ? std::string() : std::string("'").append(c.path).append("'");
    EXPECT_EQ(WriteGallery(c.path, {{"index.html", "x"}}), quoted + c.failure) << c.path;
  }
}

}  // namespace

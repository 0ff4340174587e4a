#include "support/mode_files.h"

ModeFiles* ModeFilesOf(FileSystem& fs) { return dynamic_cast<ModeFiles*>(&fs); }

ModeFiles::ReplaceCheck CheckReplaceable(FileSystem& fs, const std::string& name) {
  ModeFiles* host = ModeFilesOf(fs);
  return host != nullptr ? host->CheckReplaceable(name) : ModeFiles::ReplaceCheck{};
}

FileKind KindOf(FileSystem& fs, const std::string& name) {
  FileFacts facts;
  const IoStatus looked = fs.Look(name, &facts);
  if (looked.code == DosCode::kFileNotFound || looked.code == DosCode::kPathNotFound) return FileKind::kMissing;
  if (!looked.ok()) return FileKind::kUnknown;
  switch (facts.kind) {
    case FileFacts::Kind::kRegular: return FileKind::kRegular;
    case FileFacts::Kind::kDirectory: return FileKind::kDirectory;
    case FileFacts::Kind::kFifo: return FileKind::kFifo;
    case FileFacts::Kind::kDevice: return FileKind::kDevice;
    case FileFacts::Kind::kOther: return FileKind::kOther;
  }
  return FileKind::kUnknown;
}

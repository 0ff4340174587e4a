/*
 * Finds by a run-time cast whether the file system object itself also handles rights, else hands
 * out a stateless fallback.
 */
#include "support/user_rights.h"

namespace {

// The rights of a process that acts for nobody but itself.
class OwnRightsOnly final : public UserRights {
 public:
  bool MayActAsOthers() override { return false; }
  IoStatus UseRightsOf(unsigned, unsigned) override { return IoStatus{}; }
  std::string NameOfUser(unsigned user) override { return std::to_string(user); }
  void UseCallerRights(bool) override {}
  bool UsingCallerRights() const override { return false; }
  // `*user` stays unwritten here, so callers may read it only after true.
  bool BoardUser(unsigned*) const override { return false; }
};

}  // namespace

UserRights& RightsOf(FileSystem& fs) {
  if (auto* rights = dynamic_cast<UserRights*>(&fs)) return *rights;
  // Static, so the returned reference outlives the call; file systems without rights share it.
  static OwnRightsOnly own;
  return own;
}

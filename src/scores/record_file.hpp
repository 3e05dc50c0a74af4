// The file operations a safe save needs and the standard library lacks: a lock that serialises
// the saves of several games in one folder, and a replacement that never leaves a torn file.
#pragma once

#include <filesystem>
#include <string_view>

namespace scores {

// An advisory lock on "<file>.lock", taken when made and released when destroyed or when the
// process ends, however it ends, so a killed game never blocks later saves. It waits while
// another game holds it. Where the lock file can't be made (a read-only folder), no lock is held
// and the save goes on; its store will fail there anyway.
class RecordLock {
 public:
  explicit RecordLock(const std::filesystem::path& file);
  ~RecordLock();
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

 private:
  int handle_ = -1;
};

// Writes `contents` to "<file>.new", pushes it to the disk and renames it over `file`, so the
// file holds either the old contents or the new, never a mix. On any failure the temporary file
// is removed, `file` is untouched, and the result is false.
bool replace_file(const std::filesystem::path& file, std::string_view contents);

}  // namespace scores

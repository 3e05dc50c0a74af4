// The file operations a safe save needs and the standard library lacks: a bounded read that can't
// block, a lock that serialises the saves of several games, and a replacement that never leaves a
// torn file. Every operating-system call they make can be failed on purpose by a fault plan, so
// that tests and the fuzzer reach the branches a healthy disk never takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace scores {

// The operating-system calls a fault plan can fail, by what they do.
enum class FileCall {
  inspect,  // look at a file's type, or follow a symbolic link
  open,     // open an existing file or folder
  create,   // create the temporary file of a save
  read,
  write,
  sync,  // push written data to the disk
  close,
  rename,
  lock,
  permissions,  // give the new file the record's permissions
  list,         // read the next name of a folder
  remove,       // remove a file
};

// Decides, before each call is made, whether it fails instead: the error number it fails with, or
// 0 to make the call.
class FileFaults {
 public:
  virtual ~FileFaults() = default;
  virtual int error_for(FileCall call) = 0;
};

// The plan of a real game: no call is failed on purpose.
inline FileFaults& no_faults() {
  class None final : public FileFaults {
   public:
    int error_for(FileCall /*call*/) override { return 0; }
  };
  static None none;
  return none;
}

// Where the record lives, and the fault plan its calls go through.
struct ScoreFile {
  ScoreFile(std::filesystem::path file, FileFaults& plan = no_faults())
      : path(std::move(file)), faults(&plan) {}
  ScoreFile(const char* file) : ScoreFile(std::filesystem::path(file)) {}

  std::filesystem::path path;
  FileFaults* faults;
};

// A record is three short values; anything past this many bytes is treated as absent.
inline constexpr std::size_t MAX_RECORD_BYTES = 4096;

struct RecordText {
  enum class Found {
    absent,      // no such file
    unreadable,  // it exists but could not be read, or is no regular file (a folder, a FIFO)
    read,
  };
  Found found = Found::absent;
  std::string text;  // at most MAX_RECORD_BYTES; empty unless found is read
};

// Reads the start of the file without ever blocking: only a regular file is opened.
RecordText read_record(const ScoreFile& file);

// An exclusive lock on the folder that holds the record (the folder of the file that a symbolic
// link named like the record leads to), taken when made and released when destroyed or when the
// process ends, however it ends, so a killed game never blocks later saves. It waits while another
// game holds it. It needs no file of its own, so nothing another user left behind can stand in
// its way. held() is false when the folder can't be locked; nothing may be stored then.
//
// The record's path is followed once, when the lock is taken: what is read and written under the
// lock is the file in the folder locked, whatever happens to the path meanwhile.
class RecordLock {
 public:
  explicit RecordLock(const ScoreFile& file);
  ~RecordLock();
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

  bool held() const { return handle_ != NOT_HELD; }

  // For the platform's file operations: the record as named, the lock (the locked folder's
  // descriptor, or a mutex on Windows) and, on POSIX, the record's name in that folder.
  const ScoreFile& file() const { return file_; }
  std::intptr_t handle() const { return handle_; }
  const std::string& name() const { return name_; }

 private:
  static constexpr std::intptr_t NOT_HELD = -1;
  ScoreFile file_;
  std::intptr_t handle_ = NOT_HELD;
  std::string name_;
};

// Reads the record that `lock` holds, as read_record does; unreadable when the lock is not held.
RecordText read_record(const RecordLock& lock);

// Replaces the record that `lock` holds with `contents`. When the record is a symbolic link, the
// file it leads to is replaced and the link stays. The new contents go to a temporary file of this
// save's own, created beside the record, pushed to the disk and renamed over it, so the record
// holds either the old contents or the new, never a mix. Fails, leaving everything as it was, when
// the lock is not held, when the record is anything but a regular file or absent, or when any step
// fails.
bool replace_file(const RecordLock& lock, std::string_view contents);

}  // namespace scores

#include "scores/record_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <string>

namespace scores {

namespace {

// Makes a call unless the fault plan fails it first, and makes it again when a signal interrupted
// it.
template <typename Call>
auto make(FileFaults& faults, FileCall which, Call call) {
  for (;;) {
    decltype(call()) result = -1;
    if (const int error = faults.error_for(which); error != 0) {
      errno = error;
    } else {
      result = call();
    }
    if (result >= 0 || errno != EINTR) {
      return result;
    }
  }
}

// Longer chains of symbolic links are loops, as the kernel judges them.
constexpr int MAX_LINKS = 40;

std::filesystem::path folder_of(const std::filesystem::path& file) {
  return file.parent_path().empty() ? "." : file.parent_path();
}

// The kernel's own rule for links in a shared folder (sticky and writable by all, like /tmp),
// which a link followed by hand would otherwise escape: such a link is followed only when it
// belongs to the player or to the folder's owner, so that nobody else can point a save at a file
// of the player's.
bool may_follow(FileFaults& faults, const std::filesystem::path& link, const struct stat& info) {
  struct stat folder {};
  if (make(faults, FileCall::inspect, [&] { return stat(folder_of(link).c_str(), &folder); }) !=
      0) {
    return false;
  }
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || info.st_uid == geteuid() || info.st_uid == folder.st_uid;
}

// The file a save replaces, and what is there now (none: nothing yet).
struct Target {
  std::filesystem::path path;
  std::optional<struct stat> info;
};

// The file that `file` names once every symbolic link on the way is followed. Empty when a link
// can't be read or followed, or the chain loops.
std::optional<Target> final_target(const ScoreFile& file) {
  std::filesystem::path current = file.path;
  for (int link = 0; link <= MAX_LINKS; ++link) {
    struct stat info {};
    if (make(*file.faults, FileCall::inspect, [&] { return lstat(current.c_str(), &info); }) != 0) {
      if (errno == ENOENT) {
        return Target{current, std::nullopt};
      }
      return std::nullopt;
    }
    if (!S_ISLNK(info.st_mode)) {
      return Target{current, info};
    }
    if (!may_follow(*file.faults, current, info)) {
      return std::nullopt;
    }
    std::string target(4096, '\0');
    const ssize_t size = make(*file.faults, FileCall::inspect, [&] {
      return readlink(current.c_str(), target.data(), target.size());
    });
    if (size <= 0 || static_cast<std::size_t>(size) == target.size()) {
      return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(size));
    // A relative link is relative to the folder that holds it.
    current = current.parent_path() / target;
  }
  return std::nullopt;
}

// Pushes what was written to `fd` to the disk. On macOS fsync leaves it in the drive's own cache,
// and only F_FULLFSYNC writes it through; where the file system refuses that, fsync is the most
// that can be done.
int sync_to_disk(int fd) {
#ifdef F_FULLFSYNC
  if (fcntl(fd, F_FULLFSYNC) == 0) {
    return 0;
  }
#endif
  return fsync(fd);
}

bool write_all(FileFaults& faults, int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t written =
        make(faults, FileCall::write, [&] { return write(fd, contents.data(), contents.size()); });
    if (written <= 0) {
      return false;
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The name of a save's own temporary file: the record's name, the process id, a number.
std::string temporary_name(const std::string& record, pid_t process, int attempt) {
  return record + "." + std::to_string(process) + "-" + std::to_string(attempt) + ".new";
}

// Whether `entry` is named as a save of any process names its temporary file for `record`.
bool is_temporary_name(std::string_view entry, std::string_view record) {
  constexpr std::string_view END = ".new";
  if (!entry.starts_with(record) || !entry.ends_with(END) ||
      entry.size() < record.size() + 1 + END.size()) {
    return false;
  }
  entry = entry.substr(record.size(), entry.size() - record.size() - END.size());
  if (entry.front() != '.') {
    return false;
  }
  entry.remove_prefix(1);
  const std::size_t dash = entry.find('-');
  const auto digits = [](std::string_view text) {
    return !text.empty() && text.size() <= 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return dash != std::string_view::npos && digits(entry.substr(0, dash)) &&
         digits(entry.substr(dash + 1));
}

// False when the listing itself says that `entry` is no regular file (a link, a FIFO, a folder):
// such a name can't be a leftover, and needs no look of its own. Some systems and file systems
// don't say, and then only a look tells.
bool may_be_regular(const dirent& entry) {
#ifdef DT_UNKNOWN
  return entry.d_type == DT_REG || entry.d_type == DT_UNKNOWN;
#else
  (void)entry;
  return true;
#endif
}

// At most this many leftovers are removed by one save; the player's own, if there are more, go a
// few saves later. Only files the save may remove count: names of another user's (or links, or
// FIFOs) shaped like leftovers can be planted in a shared folder by the thousand, and if they
// counted, those listed first would shield the player's own from every save.
constexpr int MAX_LEFTOVERS_REMOVED = 256;

// Removes the temporary files that earlier saves of the record left when they were killed: only
// regular files of the player's, never a link, a FIFO or anything else. Under the lock no other
// save in this folder is under way, so none of these is still being written. The whole folder is
// listed, but a name costs a look of its own only when it is shaped like a leftover and, where the
// listing tells, names a regular file.
void remove_leftovers(FileFaults& faults, int folder, const std::string& record) {
  const int listing = make(faults, FileCall::open, [&] {
    return openat(folder, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  });
  if (listing < 0) {
    return;  // they stay, as they would have without this
  }
  DIR* entries = fdopendir(listing);
  if (entries == nullptr) {
    close(listing);
    return;
  }
  const uid_t player = geteuid();
  for (int removed = 0; removed < MAX_LEFTOVERS_REMOVED;) {
    const dirent* entry = nullptr;
    const int listed = make(faults, FileCall::list, [&] {
      errno = 0;
      entry = readdir(entries);
      return entry != nullptr ? 1 : errno == 0 ? 0 : -1;
    });
    if (listed <= 0) {
      break;
    }
    if (!is_temporary_name(entry->d_name, record) || !may_be_regular(*entry)) {
      continue;
    }
    struct stat info {};
    if (make(faults, FileCall::inspect,
             [&] { return fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW); }) == 0 &&
        S_ISREG(info.st_mode) && info.st_uid == player) {
      ++removed;
      make(faults, FileCall::remove, [&] { return unlinkat(folder, entry->d_name, 0); });
    }
  }
  closedir(entries);
}

// Creates a file of this save's own beside the record, never opening anything that is already
// there (a link, a FIFO, another game's file). Its descriptor is returned and `name` set; -1 on
// failure.
int create_temporary(FileFaults& faults, int folder, const std::string& record, std::string& name) {
  // A name taken by anything that can't be removed is passed over.
  constexpr int ATTEMPTS = 100;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    name = temporary_name(record, getpid(), attempt);
    const int fd = make(faults, FileCall::create, [&] {
      return openat(folder, name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                    0666);
    });
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  return -1;
}

bool write_durably(FileFaults& faults, int folder, const std::string& record,
                   const std::optional<mode_t>& mode, std::string_view contents) {
  std::string temporary;
  const int fd = create_temporary(faults, folder, record, temporary);
  if (fd < 0) {
    return false;
  }
  // The record keeps the permissions it had: a record shared with others stays shared.
  bool written =
      (!mode || make(faults, FileCall::permissions, [&] { return fchmod(fd, *mode); }) == 0) &&
      write_all(faults, fd, contents) &&
      make(faults, FileCall::sync, [&] { return sync_to_disk(fd); }) == 0;
  written = make(faults, FileCall::close, [&] { return close(fd); }) == 0 && written;
  written = written && make(faults, FileCall::rename, [&] {
                         return renameat(folder, temporary.c_str(), folder, record.c_str());
                       }) == 0;
  if (written) {
    // The rename lasts too. Some systems and file systems can't sync a folder (EINVAL, ENOTSUP,
    // EBADF); the rename has happened all the same, so this is done on a best-effort basis.
    make(faults, FileCall::sync, [&] { return sync_to_disk(folder); });
  } else {
    unlinkat(folder, temporary.c_str(), 0);
  }
  return written;
}

// While it lives, the signals that end the game wait (but for those that mean a fault of the
// game's own, which can't), so that none ends it between the creation of a save's file and its
// rename or removal. It lives for those few calls alone, so that Ctrl-C is answered at once
// whatever else is in the folder. SIGXFSZ is ignored instead: past a file-size limit a write would
// otherwise end the game, and here it only fails.
class StoreGuard {
 public:
  StoreGuard() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &file_size_);
    sigset_t held;
    sigfillset(&held);
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT, SIGXFSZ}) {
      sigdelset(&held, sig);
    }
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~StoreGuard() {
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
    sigaction(SIGXFSZ, &file_size_, nullptr);
  }
  StoreGuard(const StoreGuard&) = delete;
  StoreGuard& operator=(const StoreGuard&) = delete;

 private:
  struct sigaction file_size_ {};
  sigset_t previous_{};
};

// Opens a file of the locked folder without ever blocking or following a link, as read_record
// opens the record.
template <typename Open>
RecordText read_open(FileFaults& faults, Open open_file) {
  using Found = RecordText::Found;
  // Non-blocking, so that a FIFO in the record's place can't hold the game; it is not read.
  const int fd = make(faults, FileCall::open, open_file);
  if (fd < 0) {
    return {errno == ENOENT || errno == ENOTDIR ? Found::absent : Found::unreadable, {}};
  }
  RecordText record{Found::unreadable, {}};
  struct stat info {};
  if (make(faults, FileCall::inspect, [&] { return fstat(fd, &info); }) == 0 &&
      S_ISREG(info.st_mode)) {
    const auto size = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
    std::string text(std::min(size, MAX_RECORD_BYTES), '\0');
    std::size_t got = 0;
    ssize_t n = 1;
    while (got < text.size() && n > 0) {
      n = make(faults, FileCall::read,
               [&] { return read(fd, text.data() + got, text.size() - got); });
      got += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    if (n >= 0) {
      text.resize(got);
      record = {Found::read, std::move(text)};
    }
  }
  close(fd);
  return record;
}

constexpr int READ_FLAGS = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

RecordText read_record(const ScoreFile& file) {
  return read_open(*file.faults, [&] { return open(file.path.c_str(), READ_FLAGS); });
}

RecordText read_record(const RecordLock& lock) {
  if (!lock.held()) {
    return {RecordText::Found::unreadable, {}};
  }
  const int folder = static_cast<int>(lock.handle());
  // The file the lock found, not a link that took its place since.
  return read_open(*lock.file().faults,
                   [&] { return openat(folder, lock.name().c_str(), READ_FLAGS | O_NOFOLLOW); });
}

RecordLock::RecordLock(const ScoreFile& file) : file_(file) {
  const auto target = final_target(file);
  if (!target) {
    return;
  }
  const std::string name = target->path.filename().string();
  if (name.empty() || name == "." || name == "..") {
    return;  // a folder, not a file in one
  }
  const std::filesystem::path folder = folder_of(target->path);
  const int fd = make(*file.faults, FileCall::open, [&] {
    return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  });
  if (fd < 0) {
    return;
  }
  if (make(*file.faults, FileCall::lock, [&] { return flock(fd, LOCK_EX); }) != 0) {
    close(fd);
    return;
  }
  handle_ = fd;
  name_ = name;
}

RecordLock::~RecordLock() {
  if (held()) {
    close(static_cast<int>(handle_));  // releases the lock
  }
}

bool replace_file(const RecordLock& lock, std::string_view contents) {
  if (!lock.held()) {
    return false;
  }
  FileFaults& faults = *lock.file().faults;
  const int folder = static_cast<int>(lock.handle());
  struct stat info {};
  std::optional<mode_t> mode;
  if (make(faults, FileCall::inspect,
           [&] { return fstatat(folder, lock.name().c_str(), &info, AT_SYMLINK_NOFOLLOW); }) == 0) {
    if (!S_ISREG(info.st_mode)) {
      return false;  // a folder, a FIFO, a device, or a link put there since the lock was taken
    }
    mode = static_cast<mode_t>(info.st_mode & 0777);
  } else if (errno != ENOENT) {
    return false;
  }

  // Under the lock, so that no other save's file is taken for a leftover, but outside the hold:
  // a removal cut short by a signal leaves nothing half done.
  remove_leftovers(faults, folder, lock.name());
  const StoreGuard guard;
  return write_durably(faults, folder, lock.name(), mode, contents);
}

}  // namespace scores

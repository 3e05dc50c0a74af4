#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <string>

#include "scores/record_file.hpp"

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

// Creates a file of this save's own beside `target`, never opening anything that is already there
// (a link, a FIFO, another game's file). Its descriptor is returned and `name` set; -1 on failure.
int create_temporary(FileFaults& faults, const std::filesystem::path& target,
                     std::filesystem::path& name) {
  // A name taken by a file that a killed game left behind, or by anything else, is passed over.
  constexpr int ATTEMPTS = 100;
  const std::string stem = target.filename().string() + "." + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    name = target.parent_path() / (stem + std::to_string(attempt) + ".new");
    const int fd = make(faults, FileCall::create, [&] {
      return open(name.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                  0666);
    });
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  return -1;
}

// Makes a rename in the folder durable too. Some file systems can't sync a folder; the rename
// has happened all the same, so this is done on a best-effort basis.
void sync_folder(FileFaults& faults, const std::filesystem::path& folder) {
  const int fd = make(faults, FileCall::open, [&] {
    return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  });
  if (fd >= 0) {
    make(faults, FileCall::sync, [&] { return fsync(fd); });
    close(fd);
  }
}

bool write_durably(FileFaults& faults, const std::filesystem::path& target,
                   const std::optional<mode_t>& mode, std::string_view contents) {
  std::filesystem::path temporary;
  const int fd = create_temporary(faults, target, temporary);
  if (fd < 0) {
    return false;
  }
  if (mode) {
    // The record keeps the permissions it had: a record shared with others stays shared.
    fchmod(fd, *mode);
  }
  bool written = write_all(faults, fd, contents) &&
                 make(faults, FileCall::sync, [&] { return fsync(fd); }) == 0;
  written = make(faults, FileCall::close, [&] { return close(fd); }) == 0 && written;
  written = written && make(faults, FileCall::rename,
                            [&] { return rename(temporary.c_str(), target.c_str()); }) == 0;
  if (!written) {
    unlink(temporary.c_str());
  }
  return written;
}

}  // namespace

RecordText read_record(const ScoreFile& file) {
  using Found = RecordText::Found;
  FileFaults& faults = *file.faults;
  // Non-blocking, so that a FIFO in the record's place can't hold the game; it is not read.
  const int fd = make(faults, FileCall::open, [&] {
    return open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  });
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

RecordLock::RecordLock(const ScoreFile& file) {
  const auto target = final_target(file);
  if (!target) {
    return;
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
}

RecordLock::~RecordLock() {
  if (held()) {
    close(static_cast<int>(handle_));  // releases the lock
  }
}

bool replace_file(const ScoreFile& file, std::string_view contents) {
  const auto target = final_target(file);
  if (!target) {
    return false;
  }
  std::optional<mode_t> mode;
  if (target->info) {
    if (!S_ISREG(target->info->st_mode)) {
      return false;  // a folder, a FIFO or a device is never replaced
    }
    mode = static_cast<mode_t>(target->info->st_mode & 0777);
  }

  // Past a file-size limit a write would otherwise kill the game; here it only fails.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &previous);

  const bool replaced = write_durably(*file.faults, target->path, mode, contents);
  if (replaced) {
    sync_folder(*file.faults, folder_of(target->path));
  }

  sigaction(SIGXFSZ, &previous, nullptr);
  return replaced;
}

}  // namespace scores

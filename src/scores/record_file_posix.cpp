#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "scores/record_file.hpp"

namespace scores {

namespace {

// Retries a call that a signal interrupted.
template <typename Call>
auto retry(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) {
      return result;
    }
  }
}

bool write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t written = retry([&] { return write(fd, contents.data(), contents.size()); });
    if (written <= 0) {
      return false;
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool write_durably(const std::filesystem::path& file, std::string_view contents) {
  const int fd =
      retry([&] { return open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
  if (fd < 0) {
    return false;
  }
  const bool written = write_all(fd, contents) && fsync(fd) == 0;
  return close(fd) == 0 && written;
}

// Makes a rename in the folder durable too. Some file systems can't sync a folder; the rename
// has happened all the same, so this is done on a best-effort basis.
void sync_folder(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  const int fd = retry([&] { return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

}  // namespace

RecordLock::RecordLock(const std::filesystem::path& file) {
  std::filesystem::path lock = file;
  lock += ".lock";
  handle_ = retry([&] { return open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666); });
  if (handle_ >= 0 && retry([&] { return flock(handle_, LOCK_EX); }) != 0) {
    close(handle_);
    handle_ = -1;
  }
}

RecordLock::~RecordLock() {
  if (handle_ >= 0) {
    close(handle_);  // releases the lock
  }
}

bool replace_file(const std::filesystem::path& file, std::string_view contents) {
  // Past a file-size limit a write would otherwise kill the game; here it only fails.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &previous);

  std::filesystem::path temporary = file;
  temporary += ".new";
  bool replaced = write_durably(temporary, contents) &&
                  retry([&] { return rename(temporary.c_str(), file.c_str()); }) == 0;
  if (replaced) {
    sync_folder(file);
  } else {
    unlink(temporary.c_str());
  }

  sigaction(SIGXFSZ, &previous, nullptr);
  return replaced;
}

}  // namespace scores

// The record's file operations on Windows. Paths go to the system as wide strings, so a folder
// named in any language works.
//
// The lock is a named mutex of the session, named after the folder that holds the record, so
// that, as on POSIX, no file of its own stands in the folder, and a game that is killed while
// holding it releases it: the next game is handed the abandoned mutex and goes on.
#include "scores/record_file.hpp"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

namespace scores {

namespace {

// The system's error for an error number a fault plan gives.
DWORD system_error(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
      return ERROR_ACCESS_DENIED;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// Makes a call, which returns whether it succeeded, unless the fault plan fails it first. A plan's
// interruption is made again, as an interrupted call is on POSIX.
template <typename Call>
bool make(FileFaults& faults, FileCall which, Call call) {
  for (;;) {
    const int error = faults.error_for(which);
    if (error == EINTR) {
      continue;
    }
    if (error != 0) {
      SetLastError(system_error(error));
      return false;
    }
    return call();
  }
}

class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  void reset(HANDLE handle) {
    close();
    handle_ = handle;
  }
  HANDLE release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void close() {
    if (valid()) {
      CloseHandle(handle_);
    }
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

bool not_found(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::filesystem::path folder_of(const std::filesystem::path& file) {
  return file.parent_path().empty() ? "." : file.parent_path();
}

// Whether the reparse point at `path` is a link: a symbolic link or a junction. Other reparse
// points stand on ordinary files, such as those of a folder kept in step with the cloud.
bool is_link(const std::filesystem::path& path) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return true;  // can't be told: taken as a link, never replaced
  }
  FindClose(search);
  return found.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
         found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

// What stands at the record's path: nothing yet, or its attributes. Empty when that can't be
// told, or when it is a link, which a save would replace by a file.
std::optional<std::optional<DWORD>> look_at(const ScoreFile& file) {
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  if (!make(*file.faults, FileCall::inspect, [&] {
        attributes = GetFileAttributesW(file.path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES;
      })) {
    if (not_found(GetLastError())) {
      return std::optional<DWORD>();
    }
    return std::nullopt;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && is_link(file.path)) {
    return std::nullopt;
  }
  return std::optional<DWORD>(attributes);
}

// The folder's own name for itself, whatever path led to it, in one case; empty when it can't be
// opened.
std::wstring canonical_folder(FileFaults& faults, const std::filesystem::path& folder) {
  Handle handle;
  if (!make(faults, FileCall::open, [&] {
        handle.reset(CreateFileW(folder.c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        return handle.valid();
      })) {
    return {};
  }
  std::wstring name(32768, L'\0');
  const DWORD size = GetFinalPathNameByHandleW(
      handle.get(), name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
  if (size == 0 || size >= name.size()) {
    return {};
  }
  name.resize(size);
  CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
  return name;
}

// A mutex name can't hold a path of any length, so it holds the path's 64-bit FNV-1a hash.
std::wstring lock_name(const std::wstring& folder) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const wchar_t c : folder) {
    hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
  }
  wchar_t digits[17];
  for (int i = 15; i >= 0; --i) {
    digits[i] = L"0123456789abcdef"[hash & 0xf];
    hash >>= 4;
  }
  digits[16] = L'\0';
  return std::wstring(L"Local\\stockgame-record-") + digits;
}

bool write_all(FileFaults& faults, HANDLE file, std::string_view contents) {
  while (!contents.empty()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(contents.size(), 1u << 20));
    if (!make(faults, FileCall::write,
              [&] { return WriteFile(file, contents.data(), size, &written, nullptr) != 0; }) ||
        written == 0) {
      return false;
    }
    contents.remove_prefix(written);
  }
  return true;
}

// Creates a file of this save's own beside `target`, never opening anything that is already
// there, with the `attributes` the record had. Its handle is returned and `name` set.
bool create_temporary(FileFaults& faults, const std::filesystem::path& target, DWORD attributes,
                      std::filesystem::path& name, Handle& file) {
  // A name taken by a file that a killed game left behind, or by anything else, is passed over.
  constexpr int ATTEMPTS = 100;
  const std::wstring stem =
      target.filename().wstring() + L"." + std::to_wstring(GetCurrentProcessId()) + L"-";
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    name = target.parent_path() / (stem + std::to_wstring(attempt) + L".new");
    if (make(faults, FileCall::create, [&] {
          file.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes,
                                 nullptr));
          return file.valid();
        })) {
      return true;
    }
    const DWORD error = GetLastError();
    const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                       (error == ERROR_ACCESS_DENIED &&
                        GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES);
    if (!taken) {
      return false;
    }
  }
  return false;
}

// Whether a refused move may go through if tried again: the record is open in another program
// (a reader, a virus scanner), or it was deleted while another program still holds it open, and
// stays in the way until that program lets go. Any other refusal is for good.
bool may_pass(DWORD error, const std::filesystem::path& to) {
  if (error == ERROR_SHARING_VIOLATION) {
    return true;
  }
  if (error != ERROR_ACCESS_DENIED) {
    return false;
  }
  // Access is denied both for those reasons and for want of rights: ask the file itself.
  const Handle probe(CreateFileW(to.c_str(), DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (probe.valid()) {
    return true;  // whoever had it has let go
  }
  const DWORD why = GetLastError();
  if (why == ERROR_SHARING_VIOLATION) {
    return true;  // open elsewhere, and not to be deleted meanwhile
  }
  if (why == ERROR_FILE_NOT_FOUND) {
    return true;  // deleted, and let go of since the move was refused: nothing is in the way now
  }
  // A file waiting to be deleted can't even be looked at, while one we have no rights to can.
  return why == ERROR_ACCESS_DENIED && GetFileAttributesW(to.c_str()) == INVALID_FILE_ATTRIBUTES &&
         GetLastError() == ERROR_ACCESS_DENIED;
}

// Moves the new record over the old, trying again for about a second while the refusal may pass.
bool move_over(FileFaults& faults, const std::filesystem::path& from,
               const std::filesystem::path& to) {
  constexpr ULONGLONG PATIENCE_MS = 1000;
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    if (make(faults, FileCall::rename, [&] {
          return MoveFileExW(from.c_str(), to.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        })) {
      return true;
    }
    if (!may_pass(GetLastError(), to) || GetTickCount64() - start >= PATIENCE_MS) {
      return false;
    }
    Sleep(5);
  }
}

}  // namespace

RecordText read_record(const ScoreFile& file) {
  using Found = RecordText::Found;
  FileFaults& faults = *file.faults;
  Handle handle;
  // Others may read, write, rename or delete it meanwhile; a folder is not opened at all.
  if (!make(faults, FileCall::open, [&] {
        handle.reset(CreateFileW(file.path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return handle.valid();
      })) {
    return {not_found(GetLastError()) ? Found::absent : Found::unreadable, {}};
  }
  LARGE_INTEGER size{};
  if (!make(faults, FileCall::inspect, [&] {
        return GetFileType(handle.get()) == FILE_TYPE_DISK &&
               GetFileSizeEx(handle.get(), &size) != 0;
      })) {
    return {Found::unreadable, {}};
  }
  std::string text(static_cast<std::size_t>(std::clamp<LONGLONG>(
                       size.QuadPart, 0, static_cast<LONGLONG>(MAX_RECORD_BYTES))),
                   '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    DWORD n = 0;
    if (!make(faults, FileCall::read, [&] {
          return ReadFile(handle.get(), text.data() + got, static_cast<DWORD>(text.size() - got),
                          &n, nullptr) != 0;
        })) {
      return {Found::unreadable, {}};
    }
    if (n == 0) {
      break;
    }
    got += n;
  }
  text.resize(got);
  return {Found::read, std::move(text)};
}

RecordLock::RecordLock(const ScoreFile& file) : file_(file) {
  if (!look_at(file)) {
    return;
  }
  const std::wstring folder = canonical_folder(*file.faults, folder_of(file.path));
  if (folder.empty()) {
    return;
  }
  HANDLE mutex = nullptr;
  if (!make(*file.faults, FileCall::lock, [&] {
        mutex = CreateMutexW(nullptr, FALSE, lock_name(folder).c_str());
        if (mutex == nullptr) {
          return false;
        }
        const DWORD waited = WaitForSingleObject(mutex, INFINITE);
        // Abandoned: the game that held it was killed, and its save never finished.
        return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
      })) {
    if (mutex != nullptr) {
      CloseHandle(mutex);
    }
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(mutex);
}

RecordLock::~RecordLock() {
  if (held()) {
    const auto mutex = reinterpret_cast<HANDLE>(handle_);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
}

RecordText read_record(const RecordLock& lock) {
  if (!lock.held()) {
    return {RecordText::Found::unreadable, {}};
  }
  return read_record(lock.file());
}

bool replace_file(const RecordLock& lock, std::string_view contents) {
  if (!lock.held()) {
    return false;
  }
  const ScoreFile& file = lock.file();
  const auto found = look_at(file);
  if (!found) {
    return false;
  }
  // A folder or a device is never replaced; nor is a read-only record, as Windows itself
  // refuses to replace it.
  if (*found && (**found & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE |
                            FILE_ATTRIBUTE_READONLY)) != 0) {
    return false;
  }
  // The new record keeps what the old one was (hidden, for one), as a save on POSIX keeps the
  // permissions.
  constexpr DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD attributes = *found ? (**found & KEPT_ATTRIBUTES) : 0;
  FileFaults& faults = *file.faults;
  std::filesystem::path temporary;
  Handle handle;
  if (!create_temporary(faults, file.path, attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes,
                        temporary, handle)) {
    return false;
  }
  bool written = write_all(faults, handle.get(), contents) &&
                 make(faults, FileCall::sync, [&] { return FlushFileBuffers(handle.get()) != 0; });
  // A close that reports failure has still closed the file, so that it can be removed.
  written =
      make(faults, FileCall::close, [&] { return CloseHandle(handle.release()) != 0; }) && written;
  handle.close();
  written = written && move_over(faults, temporary, file.path);
  if (!written) {
    DeleteFileW(temporary.c_str());
  }
  return written;
}

}  // namespace scores

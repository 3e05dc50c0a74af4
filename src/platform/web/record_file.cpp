// The record in the browser (or, under Node, in a file), through the host's storage
// (web/main.js, web/host_node.js): the bytes of `scores.txt` kept under its name, read whole and
// replaced whole, and a lock that games in other tabs of the same site wait for. Where the
// browser gives no storage or no lock (a page on plain http from another host, storage blocked
// or full), every save fails with the failure line.
#include "scores/record_file.hpp"

#include <emscripten.h>

#include <string>

// clang-format off
// The record's bytes, at most `size` of them: their count, -1 when there is no record, -2 when
// it can't be read.
EM_ASYNC_JS(int, host_record_read, (const char* name, char* into, int size), {
  const found = await Module.host.record.read(UTF8ToString(name));
  if (found === 'absent') {
    return -1;
  }
  if (!(found instanceof Uint8Array)) {
    return -2;
  }
  const n = Math.min(found.length, size);
  HEAPU8.set(found.subarray(0, n), into);
  return n;
});

// A lock's number once it is held; 0 when it can't be had.
EM_ASYNC_JS(int, host_record_lock, (const char* name), {
  return await Module.host.record.lock(UTF8ToString(name));
});

EM_JS(void, host_record_unlock, (int lock), { Module.host.record.unlock(lock); });

// 1 when the record is replaced whole, 0 when it is left as it was.
EM_ASYNC_JS(int, host_record_write, (const char* name, const char* bytes, int size), {
  return (await Module.host.record.write(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size)))
      ? 1 : 0;
});
// clang-format on

namespace scores {

RecordText read_record(const ScoreFile& file) {
  using Found = RecordText::Found;
  if (file.faults->error_for(FileCall::open) != 0) {
    return {Found::unreadable, {}};
  }
  std::string text(MAX_RECORD_BYTES, '\0');
  const int got =
      host_record_read(file.path.string().c_str(), text.data(), static_cast<int>(text.size()));
  if (got == -1) {
    return {Found::absent, {}};
  }
  if (got < 0 || file.faults->error_for(FileCall::read) != 0) {
    return {Found::unreadable, {}};
  }
  text.resize(static_cast<std::size_t>(got));
  return {Found::read, std::move(text)};
}

RecordText read_record(const RecordLock& lock) {
  if (!lock.held()) {
    return {RecordText::Found::unreadable, {}};
  }
  return read_record(lock.file());
}

RecordLock::RecordLock(const ScoreFile& file) : file_(file), name_(file.path.string()) {
  if (file.faults->error_for(FileCall::lock) != 0) {
    return;
  }
  const int lock = host_record_lock(name_.c_str());
  if (lock > 0) {
    handle_ = lock;
  }
}

RecordLock::~RecordLock() {
  if (held()) {
    host_record_unlock(static_cast<int>(handle_));
  }
}

bool replace_file(const RecordLock& lock, std::string_view contents) {
  if (!lock.held() || lock.file().faults->error_for(FileCall::write) != 0) {
    return false;
  }
  const std::string bytes(contents);
  return host_record_write(lock.name().c_str(), bytes.data(), static_cast<int>(bytes.size())) == 1;
}

}  // namespace scores

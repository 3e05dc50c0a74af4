// UTF-8, as far as the game needs it: where a character ends, so that none is split or shown
// broken.
#pragma once

#include <cstddef>
#include <string_view>

namespace console {

// The length of the well-formed UTF-8 character that `text` starts with, or 0 when it starts
// with none (a stray continuation byte, an overlong form, a surrogate, a cut-off sequence).
inline std::size_t utf8_length(std::string_view text) {
  const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.empty()) {
    return 0;
  }
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte, narrower after some leads
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : low;
    high = lead == 0xED ? 0x9F : high;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : low;
    high = lead == 0xF4 ? 0x8F : high;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) {
      return 0;
    }
  }
  return length;
}

// How many bytes at the end of `bytes` begin a character that the next bytes may complete: they
// wait for those, so that a character split between two writes is converted whole. 0 when the
// bytes end with a whole character or with bytes that no continuation could mend.
inline std::size_t unfinished_utf8_tail(std::string_view bytes) {
  std::size_t tail = 0;
  while (tail < 3 && tail < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - 1 - tail]);
    ++tail;
    if ((c & 0xC0) == 0x80) {
      continue;  // a continuation byte: look further back for its lead
    }
    const std::size_t needed = c >= 0xC2 && c <= 0xDF   ? 2
                               : c >= 0xE0 && c <= 0xEF ? 3
                               : c >= 0xF0 && c <= 0xF4 ? 4
                                                        : 0;
    return tail < needed ? tail : 0;
  }
  return 0;
}

}  // namespace console

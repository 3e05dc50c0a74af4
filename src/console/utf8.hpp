// UTF-8, as far as the game needs it: where a character ends, so that none is split or shown
// broken.
#pragma once

#include <cstddef>
#include <string_view>

namespace console {

// How many bytes the character that `lead` begins has: 1 for ASCII, 2 to 4 for a lead byte, 0
// for a byte that begins no character (a continuation byte, or none of UTF-8 at all).
constexpr std::size_t utf8_sequence_length(unsigned char lead) {
  return lead < 0x80                    ? 1
         : lead >= 0xC2 && lead <= 0xDF ? 2
         : lead >= 0xE0 && lead <= 0xEF ? 3
         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                        : 0;
}

// The length of the well-formed UTF-8 character that `text` starts with, or 0 when it starts
// with none (a stray continuation byte, an overlong form, a surrogate, a cut-off sequence).
inline std::size_t utf8_length(std::string_view text) {
  const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.empty()) {
    return 0;
  }
  const unsigned char lead = byte(0);
  const std::size_t length = utf8_sequence_length(lead);
  if (length <= 1) {
    return length;
  }
  // The range of the second byte, narrower after some leads: no overlong form, no surrogate,
  // nothing past U+10FFFF.
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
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
    return tail < utf8_sequence_length(c) ? tail : 0;
  }
  return 0;
}

}  // namespace console

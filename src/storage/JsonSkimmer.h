#pragma once

#include <QByteArray>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

// A cursor over JSON text that steps over values without decoding them (TopLevelJsonMembers, SideBySideJsonParse).
class JsonSkimmer {
 public:
  explicit JsonSkimmer(const QByteArray& text)
      : m_begin(text.constData()), m_at(m_begin), m_end(m_begin + text.size()) {}

  qsizetype offset() const { return m_at - m_begin; }
  void seek(qsizetype offset) { m_at = m_begin + offset; }
  // The character at the cursor; a NUL at the end.
  char peek() const { return m_at < m_end ? *m_at : '\0'; }
  bool atEnd() const { return m_at >= m_end; }

  void space() {
    while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t')) ++m_at;
  }
  bool take(char c) {
    if (m_at >= m_end || *m_at != c) return false;
    ++m_at;
    return true;
  }
  // A string at the cursor, the cursor left after its closing quote.
  bool string(bool* escaped = nullptr) {
    if (!take('"')) return false;
    while (true) {
      const void* quote = std::memchr(m_at, '"', static_cast<std::size_t>(m_end - m_at));
      if (quote == nullptr) return false;
      const char* at = static_cast<const char*>(quote);
      // The quote closes the string unless an odd number of backslashes escapes it.
      const char* back = at;
      while (back > m_at && back[-1] == '\\') --back;
      if (escaped && std::memchr(m_at, '\\', static_cast<std::size_t>(at - m_at)) != nullptr) *escaped = true;
      m_at = at + 1;
      if ((at - back) % 2 == 0) return true;
    }
  }
  // One value at the cursor; the cursor is left after its last character.
  bool value() {
    if (m_at >= m_end) return false;
    if (*m_at == '"') return string();
    if (*m_at != '{' && *m_at != '[') {
      const char* start = m_at;
      while (m_at < m_end && *m_at != ',' && *m_at != '}' && *m_at != ']' && *m_at != ' ' && *m_at != '\n' &&
             *m_at != '\r' && *m_at != '\t') {
        ++m_at;
      }
      return m_at > start;
    }
    return container();
  }

 private:
  // Steps over the object or array that opens at the cursor. Most of a document lies in its values, so they are
  // looked at sixteen bytes at a time: where those hold no backslash, only their quotes and brackets matter, and the
  // masks of both give them in order; a stretch with a backslash is stepped through byte by byte.
  bool container() {
    int depth = 0;
    bool inString = false;
    while (m_at < m_end) {
#if defined(__SSE2__)
      if (m_end - m_at >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_at));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))) == 0) {
          // '[' and ']' differ from '{' and '}' only in the 0x20 bit.
          const __m128i folded = _mm_or_si128(chunk, _mm_set1_epi8(0x20));
          const __m128i marks = _mm_or_si128(
              _mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')),
              _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')), _mm_cmpeq_epi8(folded, _mm_set1_epi8('}'))));
          auto events = static_cast<unsigned>(_mm_movemask_epi8(marks));
          while (events != 0) {
            const int at = __builtin_ctz(events);
            events &= events - 1;
            if (step(m_at[at], depth, inString)) {
              m_at += at + 1;
              return true;
            }
          }
          m_at += 16;
          continue;
        }
      }
#endif
      const char c = *m_at++;
      if (inString && c == '\\') {
        // The escaped character is part of the string, whatever it is.
        if (m_at >= m_end) return false;
        ++m_at;
        continue;
      }
      if (step(c, depth, inString)) return true;
    }
    return false;
  }
  // One quote or bracket (anything else is passed over); true when it closes the container.
  static bool step(char c, int& depth, bool& inString) {
    if (c == '"') {
      inString = !inString;
    } else if (!inString) {
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        return --depth == 0;
      }
    }
    return false;
  }

  const char* m_begin;
  const char* m_at;
  const char* m_end;
};

}  // namespace vorn

#include "storage/TopLevelJsonMembers.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

namespace {

// A cursor over JSON text that steps over values without decoding them.
class JsonSkimmer {
 public:
  explicit JsonSkimmer(const QByteArray& text)
      : m_begin(text.constData()), m_at(m_begin), m_end(m_begin + text.size()) {}

  qsizetype offset() const { return m_at - m_begin; }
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

// Names in the order the document writer sorts them: the written names byte by byte, quotes included.
bool sortsBefore(QByteArrayView a, QByteArrayView b) {
  const qsizetype common = std::min(a.size(), b.size());
  const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), static_cast<std::size_t>(common));
  if (order != 0) return order < 0;
  if (a.size() == b.size()) return false;
  // The shorter name's closing quote meets the longer one's next character.
  if (a.size() < b.size()) return '"' < static_cast<unsigned char>(b[common]);
  return static_cast<unsigned char>(a[common]) < '"';
}

}  // namespace

std::optional<QList<TopLevelJsonMembers::Member>> TopLevelJsonMembers::skim(const QByteArray& text,
                                                                            qsizetype* objectEnd) {
  QList<Member> members;
  JsonSkimmer at(text);
  at.space();
  if (!at.take('{')) return std::nullopt;
  at.space();
  if (!at.take('}')) {
    while (true) {
      Member member;
      member.nameStart = at.offset();
      bool escaped = false;
      if (!at.string(&escaped) || escaped) return std::nullopt;
      member.name = QByteArrayView(text.constData() + member.nameStart + 1, at.offset() - member.nameStart - 2);
      at.space();
      if (!at.take(':')) return std::nullopt;
      at.space();
      member.valueStart = at.offset();
      if (!at.value()) return std::nullopt;
      member.valueEnd = at.offset();
      members.append(member);
      at.space();
      if (at.take('}')) break;
      if (!at.take(',')) return std::nullopt;
      at.space();
    }
  }
  if (objectEnd) *objectEnd = at.offset();
  return members;
}

std::optional<QList<TopLevelJsonMembers::Element>> TopLevelJsonMembers::skimArray(const QByteArray& text,
                                                                                  qsizetype* arrayEnd) {
  QList<Element> elements;
  JsonSkimmer at(text);
  at.space();
  if (!at.take('[')) return std::nullopt;
  at.space();
  if (!at.take(']')) {
    while (true) {
      Element element;
      element.start = at.offset();
      if (!at.value()) return std::nullopt;
      element.end = at.offset();
      elements.append(element);
      at.space();
      if (at.take(']')) break;
      if (!at.take(',')) return std::nullopt;
      at.space();
    }
  }
  if (arrayEnd) *arrayEnd = at.offset();
  return elements;
}

std::optional<std::optional<double>> TopLevelJsonMembers::largestNumber(const QByteArray& text, QByteArrayView name) {
  const std::optional<QList<Member>> members = skim(text);
  if (!members) return std::nullopt;
  std::optional<double> found;
  for (const Member& member : *members) {
    if (member.name != name) continue;
    const QByteArrayView value(text.constData() + member.valueStart, member.valueEnd - member.valueStart);
    if (value.isEmpty() || !(value.front() == '-' || (value.front() >= '0' && value.front() <= '9'))) {
      return std::nullopt;
    }
    bool ok = false;
    const double number = value.toByteArray().toDouble(&ok);
    if (!ok) return std::nullopt;
    found = found ? std::max(*found, number) : number;
  }
  return found;
}

std::optional<QByteArray> TopLevelJsonMembers::withMember(const QByteArray& text, QByteArrayView name,
                                                          QByteArrayView valueText) {
  qsizetype objectEnd = 0;
  const std::optional<QList<Member>> members = skim(text, &objectEnd);
  if (!members || members->isEmpty()) return std::nullopt;
  // The writer's layout: the object is the whole text, and each member sits on its own line, two spaces in.
  const QByteArrayView kFirstLead("{\n  ");
  const QByteArrayView kLead(",\n  ");
  const QByteArrayView kClose("\n}\n");
  if (members->front().nameStart != kFirstLead.size() || !QByteArrayView(text).startsWith(kFirstLead) ||
      !QByteArrayView(text).endsWith(kClose) || objectEnd != text.size() - 1 ||
      members->back().valueEnd != text.size() - kClose.size()) {
    return std::nullopt;
  }
  const Member* same = nullptr;
  const Member* following = nullptr;
  for (qsizetype i = 0; i < members->size(); ++i) {
    const Member& member = members->at(i);
    if (i > 0) {
      const qsizetype leadStart = members->at(i - 1).valueEnd;
      if (member.nameStart - leadStart != kLead.size() ||
          QByteArrayView(text.constData() + leadStart, kLead.size()) != kLead) {
        return std::nullopt;
      }
    }
    if (member.name == name) {
      if (same) return std::nullopt;
      same = &member;
    } else if (!following && sortsBefore(name, member.name)) {
      following = &member;
    }
  }
  QByteArray changed;
  if (same) {
    changed.reserve(text.size() - (same->valueEnd - same->valueStart) + valueText.size());
    changed.append(text.constData(), same->valueStart);
    changed.append(valueText);
    changed.append(text.constData() + same->valueEnd, text.size() - same->valueEnd);
    return changed;
  }
  const QByteArray member = '"' + name.toByteArray() + "\": " + valueText.toByteArray();
  changed.reserve(text.size() + member.size() + kLead.size());
  if (following) {
    changed.append(text.constData(), following->nameStart);
    changed.append(member);
    changed.append(kLead);
    changed.append(text.constData() + following->nameStart, text.size() - following->nameStart);
  } else {
    const qsizetype end = members->back().valueEnd;
    changed.append(text.constData(), end);
    changed.append(kLead);
    changed.append(member);
    changed.append(text.constData() + end, text.size() - end);
  }
  return changed;
}

}  // namespace vorn

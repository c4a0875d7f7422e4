/*
 * Finds the top-level members of a JSON object as byte offsets and works on the text through them.
 * The number lookup and the member change both start with a skim, then cut pieces straight out of
 * the text by offset, so untouched bytes stay as they were. Member names are views into the
 * caller's text, so a member list is good only while that text lives unchanged. An empty result
 * means the text has a form this code does not handle, not that it is invalid JSON.
 */
#include "storage/TopLevelJsonMembers.h"

#include "storage/JsonSkimmer.h"

#include <algorithm>
#include <cstring>

namespace vorn {

namespace {

// Names in the order the document writer sorts them: the written names byte by byte, quotes included.
bool sortsBefore(QByteArrayView a, QByteArrayView b) {
  const qsizetype common = std::min(a.size(), b.size());
  // memcmp compares bytes as unsigned, so UTF-8 names sort by their written bytes. An empty name
  // skips the call, since its data pointer may be null.
  const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), static_cast<std::size_t>(common));
  if (order != 0) return order < 0;
  if (a.size() == b.size()) return false;
  // The shorter name's closing quote meets the longer one's next character.
  if (a.size() < b.size()) return '"' < static_cast<unsigned char>(b[common]);
  // Here `b` is the shorter name. Its closing quote (0x22) sorts after a space or '!' (0x21), so
  // "a!" comes before "a", while "ab" comes after it.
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
      // Names are compared as raw bytes later, and an escaped spelling would miss its plain twin,
      // so such a text is refused.
      if (!at.string(&escaped) || escaped) return std::nullopt;
      // The offsets include both quotes: a name "ab" that starts at 4 ends at 8, and 8 - 4 - 2
      // leaves 2 bytes.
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
  // Written only on success; an empty object also gets here, with an empty list.
  if (objectEnd) *objectEnd = at.offset();
  return members;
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
  // An empty `found` still fills the outer optional, which tells "no such member" apart from the
  // failures above.
  return found;
}

std::optional<QByteArray> TopLevelJsonMembers::withMember(const QByteArray& text, QByteArrayView name,
                                                          QByteArrayView valueText) {
  qsizetype objectEnd = 0;
  const std::optional<QList<Member>> members = skim(text, &objectEnd);
  // The layout checks below need a first and a last member, so an empty object is refused as well.
  if (!members || members->isEmpty()) return std::nullopt;
  // The writer's layout: the object is the whole text, and each member sits on its own line, two spaces in.
  const QByteArrayView kFirstLead("{\n  ");
  const QByteArrayView kLead(",\n  ");
  const QByteArrayView kClose("\n}\n");
  // For the 13 bytes of {\n  "a": 1\n}\n the name starts at 4, the value ends at 10 = 13 - 3 and
  // the object ends at 12 = 13 - 1.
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
      // The first member that sorts after the new name marks the place to insert. The loop still
      // runs on, to check the layout of the rest and to find a member of the same name further
      // down.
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
  // The name goes in unescaped, so it must already be in its written form.
  const QByteArray member = '"' + name.toByteArray() + "\": " + valueText.toByteArray();
  changed.reserve(text.size() + member.size() + kLead.size());
  if (following) {
    // The lead in front of `following` now serves the new member, and a fresh lead is put between
    // the two.
    changed.append(text.constData(), following->nameStart);
    changed.append(member);
    changed.append(kLead);
    changed.append(text.constData() + following->nameStart, text.size() - following->nameStart);
  } else {
    // No member sorts after the name, so it goes behind the last value and ahead of the closing
    // lines.
    const qsizetype end = members->back().valueEnd;
    changed.append(text.constData(), end);
    changed.append(kLead);
    changed.append(member);
    changed.append(text.constData() + end, text.size() - end);
  }
  return changed;
}

}  // namespace vorn

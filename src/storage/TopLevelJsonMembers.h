#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace vorn {

// Where the members of a JSON text's top-level object lie, found by skimming the text without decoding it. A save
// looks at the stored document's version every time and recording a pushed revision changes one member of a
// document of many megabytes: both would otherwise decode the whole of it. ProjectDocumentIO uses it.
class TopLevelJsonMembers {
 public:
  struct Member {
    QByteArrayView name;      // as written, without its quotes
    qsizetype nameStart = 0;  // the opening quote of the name
    qsizetype valueStart = 0;
    qsizetype valueEnd = 0;  // after the value's last character (trailing spaces excluded)
  };

  // The members in text order; none when the text does not begin with the plain object this expects (a member
  // name spelled with escapes, broken nesting): such a text is left to the decoder. Only the top level is checked:
  // the values are skipped, not validated, and what follows the object is not looked at. `objectEnd`, when given,
  // receives the offset after the object's closing brace.
  static std::optional<QList<Member>> skim(const QByteArray& text, qsizetype* objectEnd = nullptr);

  // The largest number given for `name` (a document that repeats the member counts by its highest claim). The outer
  // optional: whether the text could be skimmed (a value of the member that is no number cannot); the inner: none
  // when no member has the name.
  static std::optional<std::optional<double>> largestNumber(const QByteArray& text, QByteArrayView name);

  // The text with the value of the member `name` replaced by `valueText` or, when there is no such member, the member
  // added where sorted names put it, laid out as the document writer lays out a top-level member (two spaces of
  // indent, one member a line). None when that cannot be done without decoding: the text cannot be skimmed, the
  // name is repeated, or the text is not laid out in that form. `valueText` must be one JSON value without line
  // breaks.
  static std::optional<QByteArray> withMember(const QByteArray& text, QByteArrayView name, QByteArrayView valueText);
};

}  // namespace vorn

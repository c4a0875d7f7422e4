#pragma once

#include "projects/fcpxml/FCPXMLDocument.h"

#include <QString>

#include <optional>

namespace vorn {

// Reads an FCPXML file into an FCPXMLDocument for the project list's import. It understands eight
// element names, compared exactly as written (a namespace prefix is part of the name), and a fixed set
// of their attributes; everything else is skipped without error, so files of any FCPXML version load as
// far as that subset reaches. Stateless; each call reads the whole file on the calling thread.
class FCPXMLParser {
 public:
  // Throws FCPXMLImportError: unreadable when the file cannot be opened, malformedXML (with the XML
  // reader's own message) when it is not well formed. The document may have no project.
  static FCPXMLDocument parse(const QString& path);

  // One FCPXML time value in seconds: "3600s", "1001/30000s", "10"; none for an empty or malformed
  // text or a zero denominator.
  static std::optional<double> parseTime(const std::optional<QString>& text);
  // A whole decimal number with an optional sign and nothing else, within 64 bits.
  static std::optional<qint64> parseInteger(const std::optional<QString>& text);
  // A C-locale floating-point number that takes up the whole text (no white space on either side).
  static std::optional<double> parseDouble(QStringView text);
};

}  // namespace vorn

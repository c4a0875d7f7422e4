/*
 * Decodes legal documents, builds their display lines, and picks out of a received list the two
 * versions that are sent back as accepted.
 */
#include "backend/records/LegalRecords.h"

#include "backend/VornError.h"

namespace vorn {

void AcceptedLegalDTO::toJson(JsonObjectWriter& writer) const {
  writer.put("terms", terms);
  writer.put("privacy", privacy);
}

QString LegalDocumentDTO::title() const {
  if (kind == QLatin1String("terms")) return QStringLiteral("Terms of Service");
  if (kind == QLatin1String("privacy")) return QStringLiteral("Privacy Policy");
  if (kind == QLatin1String("subprocessors")) return QStringLiteral("Subprocessors");
  QString result;
  result.reserve(kind.size());
  // Starts true to capitalise the first letter. Each character that is neither letter nor digit
  // stays in the text and starts a new word, so "data_USE-policy" becomes "Data_Use-Policy".
  bool wordStart = true;
  for (const QChar c : kind) {
    result += wordStart ? c.toUpper() : c.toLower();
    wordStart = !c.isLetterOrNumber();
  }
  return result;
}

QString LegalDocumentDTO::subtitle() const {
  QString line = QStringLiteral("Version ") + version;
  if (effectiveDate && !effectiveDate->isEmpty()) line += QStringLiteral(" · Effective ") + *effectiveDate;
  return line;
}

LegalDocumentDTO LegalDocumentDTO::fromJson(const JsonObjectReader& reader) {
  LegalDocumentDTO document;
  document.kind = reader.get<QString>("kind");
  document.version = reader.get<QString>("version");
  document.effectiveDate = reader.getOptional<QString>("effectiveDate");
  document.url = reader.get<QString>("url");
  return document;
}

std::optional<LegalDocumentDTO> LegalDocumentsResponse::document(QStringView kind) const {
  for (const LegalDocumentDTO& document : documents) {
    if (document.kind == kind) return document;
  }
  return std::nullopt;
}

AcceptedLegalDTO LegalDocumentsResponse::acceptedLegal() const {
  const std::optional<LegalDocumentDTO> terms = document(u"terms");
  const std::optional<LegalDocumentDTO> privacy = document(u"privacy");
  // Tested before the dereferences below, which are undefined on an empty optional. Only presence
  // counts here; an empty version text passes.
  if (!terms || !privacy)
    throw VornError::configuration(QStringLiteral("Legal documents response missing terms/privacy versions"));
  // Filled by position, terms before privacy. Both are strings, so reordering the struct's members
  // would swap them without a compile error.
  return {terms->version, privacy->version};
}

}  // namespace vorn

/*
 * Builds the two lines of text that present a legal document from its stored fields.
 */
#include "backend/LegalDocumentDTO.h"

namespace vorn {

QString LegalDocumentDTO::title() const {
  if (kind == QLatin1String("terms")) return QStringLiteral("Terms of Service");
  if (kind == QLatin1String("privacy")) return QStringLiteral("Privacy Policy");
  if (kind == QLatin1String("subprocessors")) return QStringLiteral("Subprocessors");
  QString result;
  result.reserve(kind.size());
  bool wordStart = true;
  for (const QChar c : kind) {
    result += wordStart ? c.toUpper() : c.toLower();
    // Any character that is neither letter nor digit starts a new word and is itself kept, so
    // "data-USE" becomes "Data-Use" and "v2beta" becomes "V2beta".
    wordStart = !c.isLetterOrNumber();
  }
  return result;
}

QString LegalDocumentDTO::subtitle() const {
  QString line = QStringLiteral("Version ") + version;
  if (!effectiveDate.isEmpty()) line += QStringLiteral(" · Effective ") + effectiveDate;
  return line;
}

}  // namespace vorn

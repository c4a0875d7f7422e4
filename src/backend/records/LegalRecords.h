#pragma once

#include "model/JsonCoding.h"

#include <QList>
#include <QString>

#include <optional>

namespace vorn {

// The versions of the terms and the privacy policy a user accepted, sent with the registration and the sign-in
// exchanges. Only encoded; both members always written.
struct AcceptedLegalDTO {
  QString terms;
  QString privacy;

  void toJson(JsonObjectWriter& writer) const;
  friend bool operator==(const AcceptedLegalDTO&, const AcceptedLegalDTO&) = default;
};

// One of the back end's legal documents (terms, privacy policy, subprocessors, or a kind added later), as GET
// "/v1/legal" lists it. Only decoded.
struct LegalDocumentDTO {
  QString kind;
  // Sent back verbatim on acceptance.
  QString version;
  // Display text, never parsed as a date; absent or null is none.
  std::optional<QString> effectiveDate;
  QString url;  // the document's page, absolute or relative to the web host

  friend bool operator==(const LegalDocumentDTO&, const LegalDocumentDTO&) = default;

  // The display title: fixed names for the known kinds, else the kind with each word capitalised.
  QString title() const;
  // The version line: "Version <version>", followed by " · Effective <date>" when the date is known and not empty.
  QString subtitle() const;

  static LegalDocumentDTO fromJson(const JsonObjectReader& reader);
};

// The answer of GET "/v1/legal": a bare JSON array of documents, in the order received. An answer that is not an
// array, or one document that does not decode, fails the whole answer.
struct LegalDocumentsResponse {
  QList<LegalDocumentDTO> documents;

  // The first document of this kind (compared exactly, case-sensitive), or none.
  std::optional<LegalDocumentDTO> document(QStringView kind) const;
  // The versions of the first "terms" and the first "privacy" document. Throws VornError::configuration "Legal
  // documents response missing terms/privacy versions" when either is missing.
  AcceptedLegalDTO acceptedLegal() const;

  friend bool operator==(const LegalDocumentsResponse&, const LegalDocumentsResponse&) = default;
};

template <>
struct JsonCoding<LegalDocumentsResponse> {
  static LegalDocumentsResponse read(const JsonReader& r) { return {r.readList<LegalDocumentDTO>()}; }
};

}  // namespace vorn

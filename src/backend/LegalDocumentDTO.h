#pragma once

#include <QString>

namespace vorn {

// One of the back end's legal documents (terms, privacy policy, subprocessors, or a kind added later).
struct LegalDocumentDTO {
  QString kind;
  QString version;
  QString effectiveDate;  // display text; empty when unknown
  QString url;            // the document's page, absolute or relative to the web host

  friend bool operator==(const LegalDocumentDTO&, const LegalDocumentDTO&) = default;

  // The display title: fixed names for the known kinds, else the kind with each word capitalised.
  QString title() const;
  // "Version <version>", followed by " · Effective <date>" when the date is known.
  QString subtitle() const;
};

}  // namespace vorn

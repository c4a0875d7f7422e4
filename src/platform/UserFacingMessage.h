#pragma once

#include <QString>

#include <optional>

namespace vorn {

// The operation during which a failure happened; it picks the sentence shown when the failure's own
// text cannot be shown. (`export_` because `export` is a keyword.)
enum class ErrorMessageContext {
  auth,
  account,
  generation,
  export_,
  projectLoad,
  library,
  billing,
  creditHistory,
  general,
};

// These turn failure texts into the one short sentence a user is shown, never technical text (error
// domains, identifiers, internal codes, type names). Pure; callable from any thread.

// "Export failed. Please try again." and the like, by context.
QString fallbackMessage(ErrorMessageContext context);
// Whether an already trimmed text looks like something only a developer should read.
bool isTechnicalText(const QString& trimmed);
// The text trimmed, when that leaves something that is not technical.
std::optional<QString> usableText(const QString& text);
// The raw text when usable, else the context's fallback.
QString sanitizedMessage(const std::optional<QString>& text, ErrorMessageContext context);

// The sentence for a back-end failure given as its fields: the error code and message the server
// sent, the HTTP status and the retry delay. Known codes and statuses get fixed sentences; the
// server's own message is shown only where it is usable. A failed generation job passes its error
// text as both code and message.
QString backendErrorMessage(const std::optional<QString>& code, const std::optional<QString>& message,
                            std::optional<int> statusCode, std::optional<qint64> retryAfterSeconds,
                            ErrorMessageContext context);

// Where the account texts send the user for help; set when the build is configured.
QString supportEmailAddress();

}  // namespace vorn

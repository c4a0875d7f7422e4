#include "platform/UserFacingMessage.h"

#include <QRegularExpression>

namespace vorn {

QString fallbackMessage(ErrorMessageContext context) {
  switch (context) {
    case ErrorMessageContext::auth:
      return QStringLiteral("Authentication failed. Please try again.");
    case ErrorMessageContext::account:
      return QStringLiteral("Account request failed. Please try again.");
    case ErrorMessageContext::generation:
      return QStringLiteral("Generation failed. Please try again.");
    case ErrorMessageContext::export_:
      return QStringLiteral("Export failed. Please try again.");
    case ErrorMessageContext::projectLoad:
      return QStringLiteral("Couldn't load this project. The project file may be damaged or unsupported.");
    case ErrorMessageContext::library:
      return QStringLiteral("Could not update the Library. Please try again.");
    case ErrorMessageContext::billing:
      return QStringLiteral("Could not refresh billing status.");
    case ErrorMessageContext::creditHistory:
      return QStringLiteral("Could not load credit history.");
    case ErrorMessageContext::general:
      return QStringLiteral("Something went wrong. Please try again.");
  }
  return QStringLiteral("Something went wrong. Please try again.");
}

bool isTechnicalText(const QString& trimmed) {
  // Raw exception texts name the standard library's types with its namespace qualifier.
  for (const char* marker : {";", "AUTH_", "Error Domain=", "NSCocoaErrorDomain", "NSURLErrorDomain", "std::"}) {
    if (trimmed.contains(QLatin1String(marker))) return true;
  }
  const QString lower = trimmed.toLower();
  for (const char* marker :
       {"localizeddescription", "urlerror", "token ", "token-", "invalid credentials", "email already registered"}) {
    if (lower.contains(QLatin1String(marker))) return true;
  }
  static const QRegularExpression uuid(
      QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"));
  static const QRegularExpression codeHead(QStringLiteral("^[A-Z0-9_:-]{6,}"));
  if (uuid.match(trimmed).hasMatch() || codeHead.match(trimmed).hasMatch()) return true;
  return lower.contains(QLatin1String("opened")) && lower.contains(QLatin1String("correct format"));
}

std::optional<QString> usableText(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || isTechnicalText(trimmed)) return std::nullopt;
  return trimmed;
}

QString sanitizedMessage(const std::optional<QString>& text, ErrorMessageContext context) {
  if (text) {
    if (auto usable = usableText(*text)) return *usable;
  }
  return fallbackMessage(context);
}

}  // namespace vorn

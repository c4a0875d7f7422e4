/*
 * Turns what a failed request reports (a code, a message, an HTTP status) into one sentence to
 * show. backendErrorMessage() tries its rules in order and the first match wins: codes and telling
 * phrases come before the broader status rules, then the server's own message, then the context's
 * fallback. Server text is shown only after usableText() has trimmed it and found nothing
 * technical in it. A helper that answers none means "no rule here", and the search goes on.
 */
#include "platform/UserFacingMessage.h"

#include <QRegularExpression>

#ifndef VORN_SUPPORT_EMAIL
// A build that defines this itself must give a string literal, because supportEmailAddress() wraps
// it in QStringLiteral.
#define VORN_SUPPORT_EMAIL "support@vorn.studio"
#endif

namespace vorn {

QString fallbackMessage(ErrorMessageContext context) {
  // The switch has no default, so a compiler that checks enum switches can point out a context
  // without a sentence; the return after it answers a value that matches no case.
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

// Expects text without leading blanks: the code pattern below is anchored to the start, and a
// space there would hide a code from it.
bool isTechnicalText(const QString& trimmed) {
  // Raw exception texts name the standard library's types with its namespace qualifier.
  for (const char* marker : {";", "AUTH_", "Error Domain=", "NSCocoaErrorDomain", "NSURLErrorDomain", "std::"}) {
    // Matched as spelled, and one hit anywhere is enough: "Upload failed; retry" is technical
    // because of its semicolon.
    if (trimmed.contains(QLatin1String(marker))) return true;
  }
  const QString lower = trimmed.toLower();
  for (const char* marker :
       {"localizeddescription", "urlerror", "token ", "token-", "invalid credentials", "email already registered"}) {
    // The blank or hyphen that ends the token markers matters: "Token expired" matches, while "All
    // tokens used" does not.
    if (lower.contains(QLatin1String(marker))) return true;
  }
  static const QRegularExpression uuid(
      QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"));
  // Six or more capitals, digits or code punctuation at the very start read as an error code:
  // "E_1234 failed" matches, while "HTTP 500" stops at four characters and "Could not save" at
  // one.
  static const QRegularExpression codeHead(QStringLiteral("^[A-Z0-9_:-]{6,}"));
  if (uuid.match(trimmed).hasMatch() || codeHead.match(trimmed).hasMatch()) return true;
  // Both phrases are needed, so a text that merely says something could not be opened stays
  // usable.
  return lower.contains(QLatin1String("opened")) && lower.contains(QLatin1String("correct format"));
}

// The gate for text from outside: none when it is blank or technical, otherwise the trimmed text
// with its case kept.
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

namespace {

// The address follows the lead directly, so the lead must end with a space.
QString accountHelpText(const char* lead) {
  return QString::fromUtf8(lead) + supportEmailAddress() + QStringLiteral(" for help.");
}

// The sentences for the codes the back end names; INVALID_INPUT only means the prompt in a generation.
std::optional<QString> codeTableMessage(const QString& code, ErrorMessageContext context) {
  struct Row {
    const char* code;
    const char* text;
  };
  // Codes are compared exactly, so a new row must be spelled in the normalized form, upper case
  // with underscores. The texts are read as UTF-8.
  static const Row rows[] = {
      {"LEGAL_ACCEPTANCE_REQUIRED",
       "Our Terms of Service or Privacy Policy have been updated. Please review and accept them to continue."},
      {"AUTH_EMAIL_UNVERIFIED",
       "Please verify your email before continuing. Check your inbox for the verification link."},
      {"EARLY_ACCESS_REQUIRED",
       "That email is not approved for early access yet. Request access from the Vorn Studio signup page."},
      {"FORBIDDEN", "You don't have access to this feature."},
      {"AUTH_REFRESH_REUSE_DETECTED", "Your session is no longer valid. Please sign in again."},
      {"AUTH_REFRESH_INVALID", "Your session is no longer valid. Please sign in again."},
      {"AUTH_PASSWORD_TOO_SHORT", "Password must be at least 8 characters."},
      {"AUTH_USE_OAUTH", "This email is registered with a different sign-in method. Please use the matching provider."},
      {"AUTH_OAUTH_PROVIDER_MISMATCH", "This email is registered with a different OAuth provider."},
      {"AUTH_USER_DELETED", "This account no longer exists."},
      {"MODEL_UNAVAILABLE", "This model is no longer available. Use Refine to pick a current model."},
      // An unknown model is refused with a 404, which would otherwise read as a lost job.
      {"MODEL_NOT_FOUND", "This model is no longer available. Use Refine to pick a current model."},
      {"INSUFFICIENT_CREDITS", "Not enough credits to run this generation. Upgrade your plan or buy more credits."},
      {"BILLING_ALREADY_SUBSCRIBED", "You're already subscribed to this plan. Manage your subscription in Billing."},
      {"BILLING_NO_SUBSCRIPTION", "No active subscription found. Pick a plan to continue."},
      {"BILLING_NO_CUSTOMER", "We couldn't find your billing account. Start a subscription to set one up."},
      {"BILLING_SAME_TIER", "You're already on this plan. Refresh plans to see the latest subscription state."},
      {"TIER_NOT_FOUND", "That plan is no longer available. Refresh plans and choose another."},
      {"BILLING_STRIPE_ERROR", "Stripe couldn't update your plan. Your current plan is unchanged; please try again."},
  };
  // These two sentences contain the support address, which is put in at run time, so they cannot
  // be rows of the constant table.
  if (code == QLatin1String("AUTH_USER_SUSPENDED")) {
    return accountHelpText("This account has been suspended. Please contact ");
  }
  if (code == QLatin1String("FLAG_BLOCKED")) {
    return accountHelpText("Your account is temporarily restricted. Please contact ");
  }
  if (code == QLatin1String("INVALID_INPUT")) {
    // None here lets the caller go on to its later rules, so the same code outside a generation
    // can still be answered from the status or the message.
    if (context != ErrorMessageContext::generation) return std::nullopt;
    return QStringLiteral(
        "The model couldn't use this prompt. Adjust the prompt and try again — your credits were refunded.");
  }
  for (const Row& row : rows) {
    if (code == QLatin1String(row.code)) return QString::fromUtf8(row.text);
  }
  return std::nullopt;
}

// The sentence for an HTTP status, worded for the context where that helps; none for a status
// without a rule.
std::optional<QString> statusMessage(int status, const std::optional<QString>& rawMessage,
                                     ErrorMessageContext context) {
  using C = ErrorMessageContext;
  switch (status) {
    case 401:
      return QStringLiteral("Your session expired. Please sign in again.");
    case 403:
      if (context == C::generation) return QStringLiteral("You don't have access to this generation feature yet.");
      if (context == C::auth) return QStringLiteral("You don't have access to this account yet.");
      return QStringLiteral("You don't have permission to do that.");
    case 404:
      if (context == C::generation) return QStringLiteral("Generation job not found. Please try again.");
      if (context == C::library) return QStringLiteral("Library item not found.");
      if (context == C::projectLoad) return QStringLiteral("Project not found.");
      return QStringLiteral("The requested item could not be found.");
    case 409:
      if (context == C::projectLoad) return QStringLiteral("This project changed elsewhere. Refresh and try again.");
      if (context == C::auth) return QStringLiteral("This account already exists. Sign in instead.");
      return QStringLiteral("This changed elsewhere. Refresh and try again.");
    case 422:
      // Of the statuses here, only 422 prefers the server's text, which can say which input was
      // refused; a blank or technical one gives way to the context's sentence.
      if (rawMessage) {
        if (auto usable = usableText(*rawMessage)) return usable;
      }
      if (context == C::projectLoad) return QStringLiteral("Check the project details and try again.");
      if (context == C::generation) return QStringLiteral("Check the generation settings and try again.");
      if (context == C::auth) return QStringLiteral("Check your account details and try again.");
      return QStringLiteral("Check the details and try again.");
    default:
      break;
  }
  // A server error's own text is never shown: it is about the server, not about what the user did.
  if (status >= 500 && status <= 599) return fallbackMessage(context);
  // A 400, for example, ends here, and the caller then tries the server's message.
  return std::nullopt;
}

}  // namespace

QString supportEmailAddress() { return QStringLiteral(VORN_SUPPORT_EMAIL); }

QString backendErrorMessage(const std::optional<QString>& code, const std::optional<QString>& message,
                            std::optional<int> statusCode, std::optional<qint64> retryAfterSeconds,
                            ErrorMessageContext context) {
  // The server spells its codes loosely ("auth-invalid-credentials", "Email Taken"); the rules see
  // one form. Messages are matched in lower case but shown as sent.
  std::optional<QString> normalizedCode;
  // A blank code counts as no code. Trimming comes before the replacement, or outer spaces would
  // turn into underscores: " Email Taken " becomes EMAIL_TAKEN.
  if (code) {
    const QString trimmed = code->trimmed();
    if (!trimmed.isEmpty()) {
      normalizedCode = QString(trimmed)
                           .replace(QLatin1Char('-'), QLatin1Char('_'))
                           .replace(QLatin1Char(' '), QLatin1Char('_'))
                           .toUpper();
    }
  }
  // A missing message becomes an empty string, in which none of the phrases below is found, so the
  // rules need no check for it.
  const QString lowerMessage = message ? message->trimmed().toLower() : QString();
  const QString codeText = normalizedCode.value_or(QString());
  auto codeIs = [&codeText](std::initializer_list<const char*> names) {
    for (const char* name : names) {
      if (codeText == QLatin1String(name)) return true;
    }
    return false;
  };
  auto messageHas = [&lowerMessage](const char* part) { return lowerMessage.contains(QLatin1String(part)); };

  // Must come before the status rules: a refused sign-in that arrives with a 401 would otherwise
  // be told that its session expired.
  if (codeIs({"AUTH_INVALID_CREDENTIALS", "INVALID_CREDENTIALS"}) || messageHas("invalid credentials")) {
    return QStringLiteral("Email or password is incorrect. Please try again.");
  }
  // The table outranks the status, so FORBIDDEN with a 403 gets the table's sentence. A code it
  // does not know falls through to the rules below.
  if (normalizedCode) {
    if (auto text = codeTableMessage(*normalizedCode, context)) return *text;
  }
  // An absent status compares unequal to any number, so this is simply skipped without one.
  // Standing after the table, it leaves a 402 that carries a known billing code its more exact
  // sentence.
  if (statusCode == 402) {
    return QStringLiteral("Not enough credits to run this generation. Upgrade your plan or buy more credits.");
  }
  // Recognised here because usableText() rejects "email already registered" as technical, and a
  // 409 outside sign-in would only say that something changed elsewhere.
  if (codeIs({"AUTH_EMAIL_TAKEN", "EMAIL_TAKEN"}) || messageHas("email already registered") ||
      messageHas("email already exists")) {
    return QStringLiteral("An account already exists for this email. Sign in instead.");
  }
  const bool concernsSecondFactor =
      codeText.contains(QLatin1String("MFA")) || messageHas("totp") || messageHas("authenticator");
  // The code and the message may each supply half of the match. MFA_INVALID is enough alone;
  // MFA_REQUIRED with no message names the second factor but nothing wrong, and goes on. Placed
  // before the status rules so that a 401 for a mistyped code does not read as an expired session.
  const bool saysWrong = codeText.contains(QLatin1String("INVALID")) || codeText.contains(QLatin1String("INCORRECT")) ||
                         messageHas("invalid") || messageHas("incorrect");
  if (concernsSecondFactor && saysWrong) return QStringLiteral("That code didn't work. Check it and try again.");
  if (codeIs({"VALIDATION_FAILED", "BAD_REQUEST"}) || codeText.contains(QLatin1String("VALIDATION"))) {
    // With no usable message a validation code decides nothing, and the status or the fallback
    // answers.
    if (message) {
      if (auto usable = usableText(*message)) return *usable;
    }
  }
  if (statusCode == 429 || codeIs({"RATE_LIMITED", "TOO_MANY_REQUESTS"})) {
    // A missing, zero or negative delay gets the sentence without a number; 30 gives "Try again in
    // 30 seconds."
    if (retryAfterSeconds && *retryAfterSeconds >= 1) {
      return QStringLiteral("Too many requests. Try again in %1 seconds.").arg(*retryAfterSeconds);
    }
    return QStringLiteral("Too many requests. Wait a moment, then try again.");
  }
  if (statusCode) {
    if (auto text = statusMessage(*statusCode, message, context)) return *text;
  }
  // Reached without a status or with one that has no rule: a 400 saying "Name is too long" is
  // shown as sent.
  if (message) {
    if (auto usable = usableText(*message)) return *usable;
  }
  return fallbackMessage(context);
}

}  // namespace vorn

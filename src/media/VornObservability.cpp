/*
 * Turns typed events and breadcrumbs into flat maps of text and hands them to the crash reporter.
 * A call enters through VornObservability on the main thread, a visitor picks the name, level or
 * category and the attributes for the variant's type, and the shared sink copies the result into
 * the reporter's own structures. An event may carry an exception, whose attributes are merged over
 * the event's own. The user's id and a few account tags are set on the reporter separately and
 * replaced or cleared on each change of user.
 */
#include "media/VornObservability.h"

#include "backend/VornError.h"
#include "platform/CrashReporter.h"
#include "platform/MainThread.h"

#include <QHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace vorn {

namespace {

using namespace observability;

// Writes attributes under the value rules every payload shares.
class AttributeWriter {
 public:
  // Keeps a reference, so the map must outlive the writer.
  explicit AttributeWriter(ObservabilityAttributes& into) : m_into(into) {}

  // Writes the key even when the value is empty; use optionalText where an empty value should
  // leave no key.
  void text(const char* key, const QString& value) { m_into.insert(QLatin1String(key), value); }
  // A missing value and an empty one are treated alike: the key is left out.
  void optionalText(const char* key, const std::optional<QString>& value) {
    if (value && !value->isEmpty()) text(key, *value);
  }
  void integer(const char* key, std::int64_t value) { text(key, QString::number(value)); }
  // Zero is a value here and is written as "0"; just a missing number leaves the key out. This
  // differs from optionalText, which drops empty text.
  void optionalInteger(const char* key, const std::optional<std::int64_t>& value) {
    if (value) integer(key, *value);
  }
  void flag(const char* key, bool value) { text(key, value ? QStringLiteral("true") : QStringLiteral("false")); }
  // Keeps three states apart: "true", "false", and no key when the answer is not known.
  void optionalFlag(const char* key, const std::optional<bool>& value) {
    if (value) flag(key, *value);
  }
  // Gives the bare hyphenated form in capitals, so the same id must be searched for in capitals
  // and without braces.
  void uuid(const char* key, const QUuid& value) { text(key, value.toString(QUuid::WithoutBraces).toUpper()); }
  void optionalReal(const char* key, const std::optional<double>& value) {
    if (!value) return;
    // to_chars gives the shortest text that reads back as the same double, independent of the
    // locale. That is at most 24 characters, so the buffer has room for every value. No
    // terminating zero is written, which is why the length is taken from written.ptr.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, *value);
    QString number = QString::fromLatin1(buffer, written.ptr - buffer);
    // A whole number gets ".0" so that it still reads as a real: 12 becomes "12.0", while 12.5 and
    // 1e+30 stay as they are. The isfinite test is needed because "inf" and "nan" contain neither
    // a point nor an "e" and would otherwise become "inf.0" and "nan.0".
    const bool plain = !number.contains(QLatin1Char('.')) && !number.contains(QLatin1Char('e'));
    if (std::isfinite(*value) && plain) number += QStringLiteral(".0");
    text(key, number);
  }
  // The list is taken by value, so sorting leaves the caller's order alone. Duplicates are kept,
  // and an empty list writes the key with empty text.
  void sortedList(const char* key, QStringList values) {
    // Plain code-point order, so upper-case letters sort first.
    std::sort(values.begin(), values.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    text(key, values.join(QLatin1Char(',')));
  }

 private:
  ObservabilityAttributes& m_into;
};

// Holds a payload under construction and two writers into it. The writers refer to this object's
// own payload, so payload must stay declared before them, and a copied builder would still write
// into the one it was copied from. Callers therefore fill the builder in place and return just the
// payload.
struct EventBuilder {
  VornObservabilityEventPayload payload;
  AttributeWriter tags{payload.tags};
  AttributeWriter extras{payload.extras};

  EventBuilder(const char* name, VornObservabilityLevel level) {
    payload.name = QLatin1String(name);
    payload.level = level;
  }
};

// Short names for the two levels events are raised at; no event below uses info.
constexpr auto kEventLevelError = VornObservabilityLevel::error;
constexpr auto kEventLevelWarning = VornObservabilityLevel::warning;

// Maps each event type to its name, level and attributes. Names and keys are plain text that
// leaves the process, so renaming one splits its data from what was sent before. What goes to tags
// ends up in the reporter's tags, and what goes to extras in a separate context, so moving a key
// between them changes where it is found.
VornObservabilityEventPayload eventPayload(const VornObservabilityEvent& event) {
  return std::visit(
      [](const auto& e) -> VornObservabilityEventPayload {
        using T = std::decay_t<decltype(e)>;
        // The chain is resolved at compile time, so each branch may read fields that the other
        // event types do not have.
        if constexpr (std::is_same_v<T, AuthSignInFailed>) {
          EventBuilder b("auth_sign_in_failed", kEventLevelError);
          b.tags.text("auth_provider", e.provider);
          return b.payload;
        } else if constexpr (std::is_same_v<T, AuthSessionInvalidated>) {
          EventBuilder b("auth_session_invalidated", kEventLevelError);
          b.tags.optionalText("reason", e.reason);
          return b.payload;
        } else if constexpr (std::is_same_v<T, AuthTokenPersistenceFailed>) {
          EventBuilder b("auth_token_persistence_failed", kEventLevelError);
          b.tags.text("token_kind", e.tokenKind);
          return b.payload;
        } else if constexpr (std::is_same_v<T, ProjectOpenFailed>) {
          EventBuilder b("project_open_failed", kEventLevelError);
          b.tags.optionalText("project_id", e.projectID);
          b.tags.optionalText("file_extension", e.fileExtension);
          return b.payload;
        } else if constexpr (std::is_same_v<T, ProjectAutosaveFailed>) {
          EventBuilder b("project_autosave_failed", kEventLevelError);
          b.tags.text("project_id", e.projectID);
          b.tags.text("save_kind", e.saveKind);
          // The file name goes to the extras, while the project id and the save kind are tags.
          b.extras.optionalText("file_name", e.fileName);
          return b.payload;
        } else if constexpr (std::is_same_v<T, ProjectAssetIntegrityFailed>) {
          EventBuilder b("project_asset_integrity_failed", kEventLevelError);
          b.tags.text("project_id", e.projectID);
          b.extras.integer("missing_count", e.missingCount);
          return b.payload;
        } else if constexpr (std::is_same_v<T, GenerationSubmitFailed>) {
          EventBuilder b("generation_submit_failed", kEventLevelError);
          b.tags.text("kind", e.kind);
          b.tags.optionalText("model_id", e.modelID);
          b.extras.integer("reference_count", e.referenceCount);
          b.extras.integer("file_input_count", e.fileInputCount);
          return b.payload;
        } else if constexpr (std::is_same_v<T, GenerationJobFailed>) {
          EventBuilder b("generation_job_failed", kEventLevelError);
          b.tags.text("job_id", e.jobID);
          b.tags.optionalText("kind", e.kind);
          b.tags.optionalText("model_id", e.modelID);
          b.extras.optionalInteger("estimate_credits", e.estimateCredits);
          b.extras.optionalInteger("settled_credits", e.settledCredits);
          return b.payload;
        } else if constexpr (std::is_same_v<T, GenerationOutputImportFailed>) {
          EventBuilder b("generation_output_import_failed", kEventLevelError);
          b.tags.text("job_id", e.jobID);
          b.tags.optionalText("kind", e.kind);
          b.tags.optionalText("mime", e.mime);
          b.extras.integer("output_count", e.outputCount);
          return b.payload;
        } else if constexpr (std::is_same_v<T, GenerationSSEStreamUnhealthy>) {
          EventBuilder b("generation_sse_stream_unhealthy", kEventLevelWarning);
          b.tags.text("job_id", e.jobID);
          // An error passed along with this event may carry a status_code of its own, which then
          // replaces this one in observabilityEventPayload.
          b.tags.optionalInteger("status_code", e.statusCode);
          b.extras.integer("consecutive_failures", e.consecutiveFailures);
          b.extras.optionalText("last_event_id", e.lastEventID);
          return b.payload;
        } else if constexpr (std::is_same_v<T, GenerationGateBlocked>) {
          EventBuilder b("generation_gate_blocked", kEventLevelWarning);
          b.tags.text("reason", e.reason);
          b.tags.optionalText("tier_key", e.tierKey);
          // Each of the three amounts is written on its own, so a reader must expect any of them
          // to be missing. An amount of 0 is present as "0".
          b.extras.optionalInteger("limit", e.limit);
          b.extras.optionalInteger("needed", e.needed);
          b.extras.optionalInteger("available", e.available);
          return b.payload;
        } else if constexpr (std::is_same_v<T, ModelCatalogFetchFailed>) {
          EventBuilder b("model_catalog_fetch_failed", kEventLevelWarning);
          // Written in both cases, so "false" means there was no previous catalog and not that the
          // answer is unknown.
          b.tags.flag("had_previous_catalog", e.hadPreviousCatalog);
          return b.payload;
        } else if constexpr (std::is_same_v<T, MediaImportFailed>) {
          EventBuilder b("media_import_failed", kEventLevelWarning);
          b.tags.text("source", e.source);
          b.extras.integer("input_count", e.inputCount);
          b.extras.integer("imported_count", e.importedCount);
          // Sorting makes the text independent of the order of import: "mov" and "MP4" give
          // "MP4,mov" whichever came first.
          b.extras.sortedList("extensions", e.extensions);
          return b.payload;
        } else if constexpr (std::is_same_v<T, ExportFailed>) {
          EventBuilder b("export_failed", kEventLevelError);
          b.tags.text("output_type", e.outputType);
          b.tags.optionalText("codec", e.codec);
          b.tags.optionalText("container", e.container);
          b.tags.optionalText("resolution", e.resolution);
          b.tags.optionalText("backend", e.backend);
          // A length of 90 seconds is sent as "90.0".
          b.extras.optionalReal("duration_sec", e.durationSeconds);
          return b.payload;
        } else if constexpr (std::is_same_v<T, BillingPaymentReconcileFailed>) {
          EventBuilder b("billing_payment_reconcile_failed", kEventLevelError);
          b.tags.text("destination", e.destination);
          // Tells whether a session id was there without sending the id itself.
          b.tags.flag("session_id_present", e.sessionIDPresent);
          return b.payload;
        } else if constexpr (std::is_same_v<T, BillingCheckoutFailed>) {
          EventBuilder b("billing_checkout_failed", kEventLevelError);
          b.tags.text("checkout_type", e.checkoutType);
          b.tags.optionalText("checkout_key", e.checkoutKey);
          return b.payload;
        } else if constexpr (std::is_same_v<T, CreditsRefreshFailed>) {
          EventBuilder b("credits_refresh_failed", kEventLevelWarning);
          b.tags.text("surface", e.surface);
          b.tags.flag("auth_expired", e.authExpired);
          b.extras.optionalInteger("attempts", e.attempts);
          return b.payload;
        } else if constexpr (std::is_same_v<T, AssetPackInstallFailed>) {
          EventBuilder b("asset_pack_install_failed", kEventLevelError);
          b.tags.optionalText("pack_id", e.packID);
          b.tags.optionalText("pack_version", e.packVersion);
          b.tags.optionalText("failure_stage", e.failureStage);
          b.extras.optionalInteger("attempts", e.attempts);
          // No key means the event did not say whether the hash matched, which is different from
          // "false".
          b.extras.optionalFlag("hash_mismatch", e.hashMismatch);
          return b.payload;
        } else if constexpr (std::is_same_v<T, LibraryPersistenceFailed>) {
          EventBuilder b("library_persistence_failed", kEventLevelError);
          b.tags.text("operation", e.operation);
          b.tags.optionalText("item_kind", e.itemKind);
          b.tags.optionalText("origin", e.origin);
          return b.payload;
        } else {
          // Catches the one type left over. A new event type added to the variant without a branch
          // above lands here and stops the build, instead of being reported under this name.
          static_assert(std::is_same_v<T, BillingEntitlementCheckFailed>);
          EventBuilder b("billing_entitlement_check_failed", kEventLevelError);
          // The route is fixed text, since nothing is read from the event itself.
          b.tags.text("route", QStringLiteral("auth_gate"));
          return b.payload;
        }
      },
      event);
}

// The breadcrumb counterpart of EventBuilder, with the same tie between the writer and its own
// payload. It sets no level, so a breadcrumb keeps the payload type's default.
struct BreadcrumbBuilder {
  VornObservabilityBreadcrumbPayload payload;
  AttributeWriter data{payload.data};

  BreadcrumbBuilder(const char* message, const char* category) {
    payload.message = QLatin1String(message);
    payload.category = QLatin1String(category);
  }
};

// The type's name as the compiler spells it, demangled, without its namespaces.
QString unqualifiedTypeName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns a buffer from malloc, so it must be released with free and not delete.
  // On failure it returns null, and the mangled name is used below.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : type.name());
  // Cut at the last "::" outside template arguments.
  int depth = 0;
  // The start moves past each "::" found at depth 0, so the last one wins: "std::runtime_error"
  // gives "runtime_error". In "a::Box<b::C>" the start stops at 3, as the second "::" is at depth
  // 1, and the result is "Box<b::C>".
  qsizetype start = 0;
  // The bound leaves room for reading the character at i + 1, and an empty name skips the loop.
  for (qsizetype i = 0; i + 1 < name.size(); ++i) {
    const QChar c = name.at(i);
    if (c == QLatin1Char('<')) ++depth;
    if (c == QLatin1Char('>')) --depth;
    if (depth == 0 && c == QLatin1Char(':') && name.at(i + 1) == QLatin1Char(':')) start = i + 2;
  }
  return name.mid(start);
}

// Gives the dynamic type of the exception held, or an empty string for a null pointer.
QString exceptionTypeName(const std::exception_ptr& error) {
  if (!error) return QString();
  try {
    // The type can be asked for just while an exception is being handled, so the stored one is
    // thrown again and caught at once. Rethrowing a null exception_ptr is undefined, hence the
    // check above.
    std::rethrow_exception(error);
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    // The runtime has no type to give for an exception that did not come from C++, and returns
    // null for it.
    return type ? unqualifiedTypeName(*type) : QStringLiteral("unknown");
  }
}

void writeErrorBodyAttributes(const std::optional<ErrorResponseBody>& body, ObservabilityAttributes& tags,
                              ObservabilityAttributes& extras) {
  if (!body) return;
  // The code is inserted without a check for empty text, unlike the request id below.
  tags.insert(QStringLiteral("backend_error_code"), body->error.code);
  if (body->error.requestId && !body->error.requestId->isEmpty()) {
    tags.insert(QStringLiteral("backend_request_id"), *body->error.requestId);
  }
  if (body->retryAfterSeconds) {
    // Replaces a delay the caller has already put in extras, so callers that have one of their own
    // must insert it before calling this.
    extras.insert(QStringLiteral("retry_after_seconds"), QString::number(*body->retryAfterSeconds));
  }
}

// Returns the tags first and the extras second. Both have the same type, so a mix-up would compile
// without complaint.
std::pair<ObservabilityAttributes, ObservabilityAttributes> vornErrorAttributes(const VornError& error) {
  ObservabilityAttributes tags;
  ObservabilityAttributes extras;
  const auto kind = [&tags](const char* text) { tags.insert(QStringLiteral("error_kind"), QLatin1String(text)); };
  // There is no default case. A kind added to the enum without a case here would be returned
  // without an error_kind.
  switch (error.kind()) {
    case VornError::Kind::http:
      kind("http");
      tags.insert(QStringLiteral("status_code"), QString::number(error.statusCode()));
      writeErrorBodyAttributes(error.body(), tags, extras);
      break;
    case VornError::Kind::decoding:
      kind("decoding");
      break;
    case VornError::Kind::network:
      kind("network");
      // Only the type of the underlying error is sent, not its message. With no underlying error
      // the key is still there, with empty text.
      extras.insert(QStringLiteral("underlying_error"), exceptionTypeName(error.underlying()));
      break;
    case VornError::Kind::configuration:
      kind("configuration");
      break;
    case VornError::Kind::persistence:
      kind("persistence");
      extras.insert(QStringLiteral("underlying_error"), exceptionTypeName(error.underlying()));
      break;
    case VornError::Kind::idempotentReplay:
      kind("idempotent_replay");
      break;
    case VornError::Kind::mfaRequired:
      kind("mfa_required");
      writeErrorBodyAttributes(error.body(), tags, extras);
      break;
    case VornError::Kind::rateLimited:
      kind("rate_limited");
      // This delay stands when there is no body or the body has none. With 30 here and 60 in the
      // body, "60" is sent.
      if (error.retryAfterSeconds()) {
        extras.insert(QStringLiteral("retry_after_seconds"), QString::number(*error.retryAfterSeconds()));
      }
      // The body's own delay, when it has one, wins.
      writeErrorBodyAttributes(error.body(), tags, extras);
      break;
    case VornError::Kind::legalAcceptanceRequired:
      kind("legal_acceptance_required");
      writeErrorBodyAttributes(error.body(), tags, extras);
      break;
    case VornError::Kind::sessionInvalidated:
      kind("session_invalidated");
      tags.insert(QStringLiteral("session_invalidated_reason"), error.text());
      writeErrorBodyAttributes(error.body(), tags, extras);
      break;
    case VornError::Kind::cloudflareAccessChallenge:
      kind("cloudflare_access_challenge");
      break;
    case VornError::Kind::notAuthenticated:
      kind("not_authenticated");
      break;
    case VornError::Kind::authExpired:
      kind("auth_expired");
      break;
  }
  return {tags, extras};
}

// Works on the enumerators' numeric values, so reordering VornObservabilityLevel or adding a level
// in its middle changes what the reporter is told.
int reporterLevel(VornObservabilityLevel level) { return static_cast<int>(level) + 2; }

// Copies the attributes into the container the reporter takes. Any order they had is lost.
QHash<QString, QString> attributesAsHash(const ObservabilityAttributes& attributes) {
  QHash<QString, QString> hash;
  for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) hash.insert(it.key(), it.value());
  return hash;
}

}  // namespace

QString toText(VornObservabilityLevel level) {
  switch (level) {
    case VornObservabilityLevel::info:
      return QStringLiteral("info");
    case VornObservabilityLevel::warning:
      return QStringLiteral("warning");
    case VornObservabilityLevel::error:
      return QStringLiteral("error");
  }
  // Reached just by a value outside the enumerators, such as one cast from an integer; it is named
  // as the most severe level.
  return QStringLiteral("error");
}

std::optional<VornObservabilityLevel> observabilityLevelFromText(const QString& text) {
  // Compares with what toText writes, so the two directions cannot drift apart. The match is
  // exact: "warning" is found, "Warning" is not. A new level must be added to this list too, or
  // its text will not be read back.
  for (const auto level :
       {VornObservabilityLevel::info, VornObservabilityLevel::warning, VornObservabilityLevel::error}) {
    if (toText(level) == text) return level;
  }
  return std::nullopt;
}

std::pair<ObservabilityAttributes, ObservabilityAttributes> observabilityErrorAttributes(
    const std::exception_ptr& error) {
  // No error gives two empty maps, so merging them changes nothing.
  if (!error) return {};
  try {
    // Throwing the error again lets the catch clauses sort it by its dynamic type. Both clauses
    // together take every exception, so none escapes from here.
    std::rethrow_exception(error);
  } catch (const VornError& vornError) {
    return vornErrorAttributes(vornError);
  } catch (...) {
    // For other exceptions the type's name takes the place of the fixed word: a std::bad_alloc
    // gives "bad_alloc" under error_kind.
    return {{{QStringLiteral("error_kind"), exceptionTypeName(error)}}, {}};
  }
}

VornObservabilityEventPayload observabilityEventPayload(const VornObservabilityEvent& event,
                                                        const std::exception_ptr& error) {
  VornObservabilityEventPayload payload = eventPayload(event);
  const auto [tags, extras] = observabilityErrorAttributes(error);
  // The error's attributes go in after the event's and replace those with the same key. If an
  // unhealthy stream event has status_code 502 and its http error has 503, "503" is sent.
  for (auto it = tags.cbegin(); it != tags.cend(); ++it) payload.tags.insert(it.key(), it.value());
  for (auto it = extras.cbegin(); it != extras.cend(); ++it) payload.extras.insert(it.key(), it.value());
  return payload;
}

// Maps each breadcrumb type to its message, category and data, in the same way eventPayload does
// for events. There is one map and no error to merge.
VornObservabilityBreadcrumbPayload observabilityBreadcrumbPayload(const VornObservabilityBreadcrumb& breadcrumb) {
  return std::visit(
      [](const auto& c) -> VornObservabilityBreadcrumbPayload {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, AppDeepLinkReceived>) {
          BreadcrumbBuilder b("app_deeplink_received", "app");
          b.data.text("kind", c.kind);
          return b.payload;
        } else if constexpr (std::is_same_v<T, AppDeepLinkFailed>) {
          BreadcrumbBuilder b("app_deeplink_failed", "app");
          b.data.optionalText("kind", c.kind);
          b.data.text("reason", c.reason);
          return b.payload;
        } else if constexpr (std::is_same_v<T, ProjectSelected>) {
          BreadcrumbBuilder b("project_selected", "project");
          b.data.optionalText("project_id", c.projectID);
          return b.payload;
        } else if constexpr (std::is_same_v<T, ProjectClosed>) {
          BreadcrumbBuilder b("project_closed", "project");
          b.data.optionalText("project_id", c.projectID);
          return b.payload;
        } else if constexpr (std::is_same_v<T, GenerationStarted>) {
          BreadcrumbBuilder b("generation_started", "generation");
          b.data.uuid("card_id", c.cardID);
          b.data.text("kind", c.kind);
          b.data.optionalText("model_id", c.modelID);
          return b.payload;
        } else if constexpr (std::is_same_v<T, GenerationRegenerationRequested>) {
          BreadcrumbBuilder b("generation_regeneration_requested", "generation");
          b.data.uuid("source_card_id", c.sourceCardID);
          // card_id is the new card here, and the card it was made from has a key of its own. The
          // breadcrumbs for a started or cancelled generation use card_id as well, so one id can
          // be followed through them.
          b.data.uuid("card_id", c.newCardID);
          return b.payload;
        } else if constexpr (std::is_same_v<T, GenerationCancelRequested>) {
          BreadcrumbBuilder b("generation_cancel_requested", "generation");
          b.data.uuid("card_id", c.cardID);
          b.data.optionalText("job_id", c.jobID);
          return b.payload;
        } else if constexpr (std::is_same_v<T, GenerationCompleted>) {
          BreadcrumbBuilder b("generation_completed", "generation");
          b.data.text("job_id", c.jobID);
          b.data.optionalText("kind", c.kind);
          b.data.optionalText("model_id", c.modelID);
          b.data.integer("output_count", c.outputCount);
          b.data.optionalInteger("settled_credits", c.settledCredits);
          return b.payload;
        } else if constexpr (std::is_same_v<T, ExportStarted>) {
          BreadcrumbBuilder b("export_started", "export");
          b.data.text("output_type", c.outputType);
          b.data.optionalText("codec", c.codec);
          b.data.optionalText("container", c.container);
          return b.payload;
        } else if constexpr (std::is_same_v<T, ExportCancelled>) {
          BreadcrumbBuilder b("export_cancelled", "export");
          b.data.optionalText("output_type", c.outputType);
          return b.payload;
        } else if constexpr (std::is_same_v<T, ExportCompleted>) {
          BreadcrumbBuilder b("export_completed", "export");
          b.data.text("output_type", c.outputType);
          b.data.optionalText("codec", c.codec);
          b.data.optionalText("container", c.container);
          b.data.optionalInteger("elapsed_ms", c.elapsedMilliseconds);
          return b.payload;
        } else if constexpr (std::is_same_v<T, BillingCheckoutStarted>) {
          BreadcrumbBuilder b("billing_checkout_started", "billing");
          b.data.text("checkout_type", c.checkoutType);
          // The field is called key, but it is sent as checkout_key, as in the
          // billing_checkout_failed event, so the two can be matched.
          b.data.optionalText("checkout_key", c.key);
          return b.payload;
        } else if constexpr (std::is_same_v<T, AssetPackInstallStarted>) {
          BreadcrumbBuilder b("asset_pack_install_started", "asset_pack");
          b.data.optionalText("pack_id", c.packID);
          b.data.optionalText("pack_version", c.packVersion);
          return b.payload;
        } else {
          // As with the events, a breadcrumb type without a branch stops the build here. This one
          // carries no data.
          static_assert(std::is_same_v<T, SparkleUpdateCheckRequested>);
          return BreadcrumbBuilder("sparkle_update_check_requested", "updates").payload;
        }
      },
      breadcrumb);
}

CrashReporterObservabilitySink& CrashReporterObservabilitySink::shared() {
  // Checked on each call and not just the first, since every capture, breadcrumb and change of
  // user goes through this one object.
  assertMainThread();
  static CrashReporterObservabilitySink sink;
  return sink;
}

void CrashReporterObservabilitySink::addBreadcrumb(const VornObservabilityBreadcrumbPayload& payload) {
  // The initialisers follow the order of the reporter's fields. The message and the category are
  // both strings, so swapping them would still compile.
  CrashReporter::Breadcrumb breadcrumb{payload.message, payload.category, attributesAsHash(payload.data)};
  breadcrumb.level = reporterLevel(payload.level);
  breadcrumb.type = QStringLiteral("user");
  CrashReporter::shared().addBreadcrumb(breadcrumb);
}

void CrashReporterObservabilitySink::captureEvent(const VornObservabilityEventPayload& payload) {
  CrashReporter::Event event;
  event.level = reporterLevel(payload.level);
  // The event's name serves as its message, so all events of one type share the same message and
  // differ in their tags and extras.
  event.message = payload.name;
  event.logger = QStringLiteral("vorn.observability");
  event.tags = attributesAsHash(payload.tags);
  // The extras go together under one context called "vorn", apart from the tags.
  event.contexts.insert(QStringLiteral("vorn"), attributesAsHash(payload.extras));
  CrashReporter::shared().captureEvent(event);
}

void CrashReporterObservabilitySink::setUser(const std::optional<UserDTO>& user) {
  CrashReporter& reporter = CrashReporter::shared();
  // The keys are named once because the signed-out branch must remove exactly the tags that the
  // signed-in branch sets.
  const QString tierKey = QStringLiteral("tier_key");
  const QString emailVerified = QStringLiteral("email_verified");
  const QString mfaEnabled = QStringLiteral("mfa_enabled");
  if (!user) {
    reporter.setUserID(std::nullopt);
    // Without this, events sent after signing out would still carry the previous account's tags.
    for (const QString& key : {tierKey, emailVerified, mfaEnabled}) reporter.removeTag(key);
    return;
  }
  // The account id alone: no e-mail or name leaves the process.
  reporter.setUserID(user->id);
  // A missing value removes the tag instead of leaving it alone; otherwise a change from one user
  // straight to another could keep the first one's value.
  const auto setOrRemove = [&reporter](const QString& key, const std::optional<QString>& value) {
    if (value) {
      reporter.setTag(key, *value);
    } else {
      reporter.removeTag(key);
    }
  };
  // Keeps "false" apart from not known: false is set as a tag, while a missing value ends in the
  // tag's removal.
  const auto flagText = [](const std::optional<bool>& value) -> std::optional<QString> {
    if (!value) return std::nullopt;
    return *value ? QStringLiteral("true") : QStringLiteral("false");
  };
  // The tier's key is read just when there is a tier. The explicit optional gives both arms of the
  // conditional a common type, which a bare QString and nullopt lack.
  setOrRemove(tierKey, user->tier ? std::optional<QString>(user->tier->key) : std::nullopt);
  setOrRemove(emailVerified, flagText(user->emailVerified));
  setOrRemove(mfaEnabled, flagText(user->mfaEnabled));
}

// A null error is allowed and leaves the event with its own attributes alone. The payload is built
// in full before the sink sees it.
void VornObservability::capture(const VornObservabilityEvent& event, const std::exception_ptr& error) {
  assertMainThread();
  CrashReporterObservabilitySink::shared().captureEvent(observabilityEventPayload(event, error));
}

void VornObservability::record(const VornObservabilityBreadcrumb& breadcrumb) {
  assertMainThread();
  CrashReporterObservabilitySink::shared().addBreadcrumb(observabilityBreadcrumbPayload(breadcrumb));
}

// Passing nullopt clears the user, so it belongs at sign-out as much as a value does at sign-in.
void VornObservability::setUser(const std::optional<UserDTO>& user) {
  assertMainThread();
  CrashReporterObservabilitySink::shared().setUser(user);
}

}  // namespace vorn

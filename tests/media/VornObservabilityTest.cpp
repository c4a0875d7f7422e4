/*
 * Checks how the application's events and breadcrumbs turn into what the crash reporter receives.
 * Tables of cases first compare the payload functions' results with expected names, levels and
 * attributes, without touching the reporter. Other tests then send through `record`, `capture` and
 * `setUser` and read back what the shared reporter holds. That reporter is common to the whole
 * process, so these tests reset it around their work. An error passed along with an event adds
 * attributes of its own to those of the event.
 */
#include "media/VornObservability.h"

#include "backend/VornError.h"
#include "platform/CrashReporter.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vorn {
namespace {

using namespace observability;
using Level = VornObservabilityLevel;
using Attributes = ObservabilityAttributes;

namespace app {
// An error of the application's own, named by its type without the namespaces.
struct CacheUnavailable : std::runtime_error {
  // The text "cache" appears in no expected attribute; the payload carries the type's name only.
  CacheUnavailable() : std::runtime_error("cache") {}
};
}  // namespace app

// The request id has three forms that matter: absent, empty and filled. `retryAfter` is the delay
// stated by the body, separate from the one that a rate-limited error carries itself.
ErrorResponseBody body(QString code, std::optional<QString> requestId, std::optional<int> retryAfter = std::nullopt) {
  ErrorResponseBody made;
  made.error.code = std::move(code);
  // A fixed text that no expected payload contains, so a message leaking into the attributes would
  // fail the comparison.
  made.error.message = QStringLiteral("message");
  made.error.requestId = std::move(requestId);
  made.retryAfterSeconds = retryAfter;
  return made;
}

// The exception is stored under the static type deduced here, and the payload names unknown errors
// by type. Pass the concrete error: a `std::runtime_error` gives "runtime_error", whereas a
// derived error passed as its base would be cut down to the base.
template <typename Error>
std::exception_ptr thrown(Error error) {
  return std::make_exception_ptr(std::move(error));
}

// Reporting switched on for one test and forgotten after it.
struct ReporterOn {
  // Resets before starting, so that breadcrumbs, events or tags left by an earlier test are not
  // counted in this one.
  ReporterOn() {
    CrashReporter::shared().resetForTesting();
    CrashReporter::shared().start({QStringLiteral("https://key@reports.invalid/1"), QStringLiteral("test"), false});
  }
  // Runs even when a failed ASSERT leaves the test early, so the reporter never stays switched on
  // for the next test.
  ~ReporterOn() { CrashReporter::shared().resetForTesting(); }
};

TEST(VornObservability, EventsBecomeNamesLevelsAndAttributes) {
  struct Case {
    const char* label;
    VornObservabilityEvent event;
    // Null when the event is reported without an error; no `error_kind` is expected then.
    std::exception_ptr error;
    QString name;
    Level level;
    // Tags and extras are compared separately, so an attribute that lands in the wrong one of the
    // two fails its row.
    Attributes tags;
    Attributes extras;
  };
  // An absent optional leaves its key out. Empty text depends on the event: a project id is
  // dropped on open but sent as "" on autosave, and an empty backend code is sent while an empty
  // request id is not. Extensions sort by code point, so capitals come first: mp4, mov, jpg, MOV
  // gives "MOV,jpg,mov,mp4". For a rate limit the error says 30 seconds and the body 60, and 60 is
  // sent; without a body it is 30.
  const QList<Case> cases = {
      {"sign-in",
       AuthSignInFailed{QStringLiteral("google")},
       nullptr,
       "auth_sign_in_failed",
       Level::error,
       {{"auth_provider", "google"}},
       {}},
      {"empty optional text is left out",
       AuthSessionInvalidated{QString()},
       nullptr,
       "auth_session_invalidated",
       Level::error,
       {},
       {}},
      {"empty project id still sent on autosave",
       ProjectAutosaveFailed{QString(), QStringLiteral("autosave"), std::nullopt},
       nullptr,
       "project_autosave_failed",
       Level::error,
       {{"project_id", ""}, {"save_kind", "autosave"}},
       {}},
      {"empty project id left out on open",
       ProjectOpenFailed{QString(), QStringLiteral("vorn")},
       nullptr,
       "project_open_failed",
       Level::error,
       {{"file_extension", "vorn"}},
       {}},
      {"integrity",
       ProjectAssetIntegrityFailed{QStringLiteral("P"), 3},
       nullptr,
       "project_asset_integrity_failed",
       Level::error,
       {{"project_id", "P"}},
       {{"missing_count", "3"}}},
      {"extensions sorted by code point",
       MediaImportFailed{3, 1, {"mp4", "mov", "jpg", "MOV"}, "external_drop"},
       nullptr,
       "media_import_failed",
       Level::warning,
       {{"source", "external_drop"}},
       {{"input_count", "3"}, {"imported_count", "1"}, {"extensions", "MOV,jpg,mov,mp4"}}},
      {"no extensions",
       MediaImportFailed{1, 0, {}, "library_item"},
       nullptr,
       "media_import_failed",
       Level::warning,
       {{"source", "library_item"}},
       {{"input_count", "1"}, {"imported_count", "0"}, {"extensions", ""}}},
      {"whole seconds keep their decimal",
       ExportFailed{"video", "H.264", std::nullopt, "1920x1080", "local", 12.0},
       nullptr,
       "export_failed",
       Level::error,
       {{"output_type", "video"}, {"codec", "H.264"}, {"resolution", "1920x1080"}, {"backend", "local"}},
       {{"duration_sec", "12.0"}}},
      {"fractional seconds",
       ExportFailed{"image", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1.25},
       nullptr,
       "export_failed",
       Level::error,
       {{"output_type", "image"}},
       {{"duration_sec", "1.25"}}},
      {"status from the error",
       GenerationSSEStreamUnhealthy{"job-1", 3, std::nullopt, std::nullopt},
       thrown(VornError::http(503)),
       "generation_sse_stream_unhealthy",
       Level::warning,
       {{"job_id", "job-1"}, {"status_code", "503"}, {"error_kind", "http"}},
       {{"consecutive_failures", "3"}}},
      {"gate",
       GenerationGateBlocked{"insufficient_credits", std::nullopt, 40, 12, std::nullopt},
       nullptr,
       "generation_gate_blocked",
       Level::warning,
       {{"reason", "insufficient_credits"}},
       {{"needed", "40"}, {"available", "12"}}},
      {"flags",
       CreditsRefreshFailed{"balance", 3, true},
       nullptr,
       "credits_refresh_failed",
       Level::warning,
       {{"surface", "balance"}, {"auth_expired", "true"}},
       {{"attempts", "3"}}},
      {"optional flag",
       AssetPackInstallFailed{"starter", std::nullopt, 2, "verify", false},
       nullptr,
       "asset_pack_install_failed",
       Level::error,
       {{"pack_id", "starter"}, {"failure_stage", "verify"}},
       {{"attempts", "2"}, {"hash_mismatch", "false"}}},
      {"entitlement check",
       BillingEntitlementCheckFailed{},
       thrown(VornError::notAuthenticated()),
       "billing_entitlement_check_failed",
       Level::error,
       {{"route", "auth_gate"}, {"error_kind", "not_authenticated"}},
       {}},
      {"rate limited: the body's delay wins",
       ModelCatalogFetchFailed{true},
       thrown(VornError::rateLimited(30, body("RATE", "req-1", 60))),
       "model_catalog_fetch_failed",
       Level::warning,
       {{"had_previous_catalog", "true"},
        {"error_kind", "rate_limited"},
        {"backend_error_code", "RATE"},
        {"backend_request_id", "req-1"}},
       {{"retry_after_seconds", "60"}}},
      {"rate limited without a body",
       ModelCatalogFetchFailed{false},
       thrown(VornError::rateLimited(30, std::nullopt)),
       "model_catalog_fetch_failed",
       Level::warning,
       {{"had_previous_catalog", "false"}, {"error_kind", "rate_limited"}},
       {{"retry_after_seconds", "30"}}},
      {"empty request id",
       AuthSignInFailed{"email_register"},
       thrown(VornError::mfaRequired(body("", ""))),
       "auth_sign_in_failed",
       Level::error,
       {{"auth_provider", "email_register"}, {"error_kind", "mfa_required"}, {"backend_error_code", ""}},
       {}},
      {"session invalidated",
       AuthSessionInvalidated{"AUTH_REFRESH_INVALID"},
       thrown(VornError::sessionInvalidated("AUTH_REFRESH_INVALID")),
       "auth_session_invalidated",
       Level::error,
       {{"reason", "AUTH_REFRESH_INVALID"},
        {"error_kind", "session_invalidated"},
        {"session_invalidated_reason", "AUTH_REFRESH_INVALID"}},
       {}},
      {"wrapped failure named by type",
       AuthTokenPersistenceFailed{"refresh"},
       thrown(VornError::persistence(thrown(app::CacheUnavailable()))),
       "auth_token_persistence_failed",
       Level::error,
       {{"token_kind", "refresh"}, {"error_kind", "persistence"}},
       {{"underlying_error", "CacheUnavailable"}}},
      {"any other error by its type",
       LibraryPersistenceFailed{"save_manifest", std::nullopt, std::nullopt},
       thrown(std::runtime_error("disk")),
       "library_persistence_failed",
       Level::error,
       {{"operation", "save_manifest"}, {"error_kind", "runtime_error"}},
       {}},
  };
  for (const Case& c : cases) {
    // Errors are passed as exception pointers and examined inside this call. Whole maps are
    // compared below, so an unexpected extra attribute fails a row just as a missing one does.
    const VornObservabilityEventPayload payload = observabilityEventPayload(c.event, c.error);
    EXPECT_EQ(payload.name, c.name) << c.label;
    EXPECT_EQ(payload.level, c.level) << c.label;
    EXPECT_EQ(payload.tags, c.tags) << c.label;
    EXPECT_EQ(payload.extras, c.extras) << c.label;
  }
}

TEST(VornObservability, BreadcrumbsAndEventsReachTheReporterAtTheirLevels) {
  ReporterOn reporter;
  // Written in lower case with braces; the breadcrumb is expected to carry it in upper case
  // without them.
  const QUuid card = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
  VornObservability::record(GenerationStarted{card, "video", std::nullopt});
  VornObservability::record(SparkleUpdateCheckRequested{});
  const auto& trail = CrashReporter::shared().breadcrumbs();
  // ASSERT and not EXPECT, because the lines below index into the list and must not run if it is
  // shorter.
  ASSERT_EQ(trail.size(), 2);
  EXPECT_EQ(trail[0].message, QStringLiteral("generation_started"));
  EXPECT_EQ(trail[0].category, QStringLiteral("generation"));
  EXPECT_EQ(trail[0].type, QStringLiteral("user"));
  // The reporter holds levels as numbers. By the cases in this test, info arrives as 2, warning as
  // 3 and error as 4.
  EXPECT_EQ(trail[0].level, 2);
  EXPECT_EQ(trail[0].data,
            (QHash<QString, QString>{{"card_id", "0F8FAD5B-D9CB-469F-A165-70867728950E"}, {"kind", "video"}}));
  // The category is not always the first word of the event's name: the update check is filed under
  // "updates".
  EXPECT_EQ(trail[1].category, QStringLiteral("updates"));
  EXPECT_TRUE(trail[1].data.isEmpty());

  // The empty braces are absent optionals, so the reason is the only detail this event has to
  // send.
  VornObservability::capture(GenerationGateBlocked{"plan_required", {}, {}, {}, {}});
  VornObservability::capture(ExportFailed{"video", {}, {}, {}, "local", {}}, thrown(std::logic_error("x")));
  const auto& events = CrashReporter::shared().events();
  ASSERT_EQ(events.size(), 2);
  EXPECT_EQ(events[0].level, 3);
  EXPECT_EQ(events[0].message, QStringLiteral("generation_gate_blocked"));
  EXPECT_EQ(events[0].logger, QStringLiteral("vorn.observability"));
  EXPECT_EQ(events[1].level, 4);
  EXPECT_EQ(events[1].tags.value(QStringLiteral("error_kind")), QStringLiteral("logic_error"));
  // The export has no duration and so no extras, which leaves nothing for this context. A context
  // that is not there at all reads the same, since `value` falls back to an empty hash.
  EXPECT_EQ(events[1].contexts.value(QStringLiteral("vorn")), (QHash<QString, QString>{}));
  // Event tags belong to the event alone.
  EXPECT_TRUE(CrashReporter::shared().tags().isEmpty());
}

// No label is needed here: the message is different in every row and names the one that failed.
// The level is not in the table because each breadcrumb is expected at info.
TEST(VornObservability, BreadcrumbPayloads) {
  struct Case {
    VornObservabilityBreadcrumb breadcrumb;
    QString message;
    QString category;
    Attributes data;
  };
  // The two ids differ only in their last digit, so a payload that swapped the source card and the
  // new card would be caught.
  const QUuid a = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000a}"));
  const QUuid b = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000b}"));
  // Absent optionals are left out here as well, such as the project of a cleared selection or the
  // missing pack id. Numbers are sent as plain decimal text, 1500 ms as "1500".
  const QList<Case> cases = {
      {ProjectSelected{std::nullopt}, "project_selected", "project", {}},
      {GenerationRegenerationRequested{a, b},
       "generation_regeneration_requested",
       "generation",
       {{"source_card_id", "00000000-0000-0000-0000-00000000000A"},
        {"card_id", "00000000-0000-0000-0000-00000000000B"}}},
      {GenerationCompleted{"job", std::nullopt, "m", 2, 15},
       "generation_completed",
       "generation",
       {{"job_id", "job"}, {"model_id", "m"}, {"output_count", "2"}, {"settled_credits", "15"}}},
      {ExportCompleted{"video", "H.264", "MOV", 1500},
       "export_completed",
       "export",
       {{"output_type", "video"}, {"codec", "H.264"}, {"container", "MOV"}, {"elapsed_ms", "1500"}}},
      {BillingCheckoutStarted{"pack", "credits_500"},
       "billing_checkout_started",
       "billing",
       {{"checkout_type", "pack"}, {"checkout_key", "credits_500"}}},
      {AssetPackInstallStarted{std::nullopt, "2"}, "asset_pack_install_started", "asset_pack", {{"pack_version", "2"}}},
  };
  for (const Case& c : cases) {
    const VornObservabilityBreadcrumbPayload payload = observabilityBreadcrumbPayload(c.breadcrumb);
    EXPECT_EQ(payload.message, c.message);
    EXPECT_EQ(payload.category, c.category) << c.message.toStdString();
    EXPECT_EQ(payload.level, Level::info) << c.message.toStdString();
    EXPECT_EQ(payload.data, c.data) << c.message.toStdString();
  }
}

TEST(VornObservability, TheUserScopeHoldsOnlyWhatIsKnown) {
  ReporterOn on;
  CrashReporter& reporter = CrashReporter::shared();
  VornObservability::setUser(
      UserDTO{QStringLiteral("acct-1"), UserTierDTO{QStringLiteral("pro"), {}, {}, {}, 1}, true, false, {}});
  EXPECT_EQ(reporter.userID(), QStringLiteral("acct-1"));
  // A flag known to be false is sent as "false", which keeps it distinct from one that is unknown.
  EXPECT_EQ(reporter.tags(),
            (QHash<QString, QString>{{"tier_key", "pro"}, {"email_verified", "true"}, {"mfa_enabled", "false"}}));
  // An unknown verification is removed, not sent as false.
  VornObservability::setUser(UserDTO{QStringLiteral("acct-1"), UserTierDTO{QStringLiteral("pro"), {}, {}, {}, 1}, {}, true, {}});
  // There is no reset between the two calls, so the first user's `email_verified` would still be
  // here if setting a user only added tags.
  EXPECT_EQ(reporter.tags(), (QHash<QString, QString>{{"tier_key", "pro"}, {"mfa_enabled", "true"}}));
  // Signing out has to clear the id and the tags together, or later reports would still carry the
  // previous user's tier and flags.
  VornObservability::setUser(std::nullopt);
  EXPECT_EQ(reporter.userID(), std::nullopt);
  EXPECT_TRUE(reporter.tags().isEmpty());
}

TEST(VornObservability, WithoutADsnNothingIsKept) {
  // Reset without a start leaves the reporter switched off. What is sent in that state is dropped
  // and not kept for later, so both lists stay empty.
  CrashReporter::shared().resetForTesting();
  VornObservability::capture(BillingEntitlementCheckFailed{});
  VornObservability::record(ProjectClosed{QStringLiteral("P")});
  EXPECT_TRUE(CrashReporter::shared().events().isEmpty());
  EXPECT_TRUE(CrashReporter::shared().breadcrumbs().isEmpty());
  EXPECT_EQ(observabilityLevelFromText(QStringLiteral("warning")), Level::warning);
  // Text that names no level of this enum gives an empty result and is not mapped to the nearest
  // level.
  EXPECT_EQ(observabilityLevelFromText(QStringLiteral("fatal")), std::nullopt);
}

}  // namespace
}  // namespace vorn

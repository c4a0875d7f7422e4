/*
 * Turns typed reports of failures and user milestones into flat payloads of text attributes for a
 * crash reporter. A caller fills one of the plain records and passes it to
 * VornObservability::capture, for the kinds in VornObservabilityEvent, or to record, for those in
 * VornObservabilityBreadcrumb. The conversion functions map a record to a payload with a name or
 * message, a level and string maps, which is the form a VornObservabilitySink accepts. A new kind
 * needs both its struct and an entry in the matching variant, as the facade takes nothing else;
 * code that uses std::visit on that variant must then handle it too.
 */
#pragma once

#include "backend/records/AccountRecords.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <variant>

namespace vorn {

enum class VornObservabilityLevel { info, warning, error };

QString toText(VornObservabilityLevel level);
// The result is optional, so a caller has to deal with text that yields no level instead of
// receiving a default.
std::optional<VornObservabilityLevel> observabilityLevelFromText(const QString& text);

// The closed vocabulary of failures reported to the crash and error reporter, one record per kind.
namespace observability {

struct AuthSignInFailed {
  QString provider;
};
// An absent reason stays distinct from an empty one. The same holds for the optional fields
// throughout these records: std::nullopt means not known, while a plain QString can only be left
// empty.
struct AuthSessionInvalidated {
  std::optional<QString> reason;
};
struct AuthTokenPersistenceFailed {
  QString tokenKind;
};
// Both fields are optional, so a failure can be reported before the project's ID is known. The
// record has room for a file extension but none for a path or file name.
struct ProjectOpenFailed {
  std::optional<QString> projectID;
  std::optional<QString> fileExtension;
};
struct ProjectAutosaveFailed {
  QString projectID;
  QString saveKind;
  std::optional<QString> fileName;
};
struct ProjectAssetIntegrityFailed {
  QString projectID;
  std::int64_t missingCount = 0;
};
// The counts start at 0 because a plain std::int64_t in a default-initialised record would
// otherwise hold an indeterminate value.
struct GenerationSubmitFailed {
  QString kind;
  std::optional<QString> modelID;
  std::int64_t referenceCount = 0;
  std::int64_t fileInputCount = 0;
};
// The two credit amounts are optional separately, so a job can carry an estimate and no
// settlement. A settlement of 0 remains different from one that is not known.
struct GenerationJobFailed {
  QString jobID;
  std::optional<QString> kind;
  std::optional<QString> modelID;
  std::optional<std::int64_t> estimateCredits;
  std::optional<std::int64_t> settledCredits;
};
struct GenerationOutputImportFailed {
  QString jobID;
  std::optional<QString> kind;
  std::optional<QString> mime;
  std::int64_t outputCount = 0;
};
// The job ID and the failure count are always present, while the last event ID and the status code
// may be missing, as when a connection fails before any response arrives.
struct GenerationSSEStreamUnhealthy {
  QString jobID;
  std::int64_t consecutiveFailures = 0;
  std::optional<QString> lastEventID;
  std::optional<std::int64_t> statusCode;
};
// Only the reason is required. The three numbers and the tier key are optional, so one record
// serves blocks with figures, such as needed 40 and available 25, and blocks without them.
struct GenerationGateBlocked {
  QString reason;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> needed;
  std::optional<std::int64_t> available;
  std::optional<QString> tierKey;
};
struct ModelCatalogFetchFailed {
  bool hadPreviousCatalog = false;
};
// Keeping both counts makes a partial import visible: inputCount 5 with importedCount 3 means two
// inputs did not arrive. One record therefore covers a whole batch rather than a single file.
struct MediaImportFailed {
  std::int64_t inputCount = 0;
  std::int64_t importedCount = 0;
  QStringList extensions;
  QString source;
};
struct ExportFailed {
  QString outputType;
  std::optional<QString> codec;
  std::optional<QString> container;
  std::optional<QString> resolution;
  std::optional<QString> backend;
  std::optional<double> durationSeconds;
};
// Holds only whether a session ID was there, not the ID itself, so the value cannot reach a
// payload through this record.
struct BillingPaymentReconcileFailed {
  QString destination;
  bool sessionIDPresent = false;
};
struct BillingCheckoutFailed {
  QString checkoutType;
  std::optional<QString> checkoutKey;
};
struct CreditsRefreshFailed {
  QString surface;
  std::optional<std::int64_t> attempts;
  bool authExpired = false;
};
// hashMismatch has three states: true, false and not known. Test has_value() before the value,
// because an optional<bool> holding false still converts to true in a condition.
struct AssetPackInstallFailed {
  std::optional<QString> packID;
  std::optional<QString> packVersion;
  std::optional<std::int64_t> attempts;
  std::optional<QString> failureStage;
  std::optional<bool> hashMismatch;
};
struct LibraryPersistenceFailed {
  QString operation;
  std::optional<QString> itemKind;
  std::optional<QString> origin;
};
// Has no fields because the type alone says what happened; it still needs its place in the variant
// to be reportable.
struct BillingEntitlementCheckFailed {};

// The user milestones left as breadcrumbs.
struct AppDeepLinkReceived {
  QString kind;
};
struct AppDeepLinkFailed {
  std::optional<QString> kind;
  QString reason;
};
struct ProjectSelected {
  std::optional<QString> projectID;
};
struct ProjectClosed {
  std::optional<QString> projectID;
};
// Identified by the card and not by a job, since this record has no job ID field.
// GenerationCompleted is the reverse, so the two share no identifier; GenerationCancelRequested
// can hold both.
struct GenerationStarted {
  QUuid cardID;
  QString kind;
  std::optional<QString> modelID;
};
// Two IDs of the same type stand side by side, so positional initialisation can swap them
// unnoticed; the source card comes first.
struct GenerationRegenerationRequested {
  QUuid sourceCardID;
  QUuid newCardID;
};
struct GenerationCancelRequested {
  QUuid cardID;
  std::optional<QString> jobID;
};
struct GenerationCompleted {
  QString jobID;
  std::optional<QString> kind;
  std::optional<QString> modelID;
  std::int64_t outputCount = 0;
  std::optional<std::int64_t> settledCredits;
};
struct ExportStarted {
  QString outputType;
  std::optional<QString> codec;
  std::optional<QString> container;
};
struct ExportCancelled {
  std::optional<QString> outputType;
};
struct ExportCompleted {
  QString outputType;
  std::optional<QString> codec;
  std::optional<QString> container;
  std::optional<std::int64_t> elapsedMilliseconds;
};
struct BillingCheckoutStarted {
  QString checkoutType;
  std::optional<QString> key;
};
struct AssetPackInstallStarted {
  std::optional<QString> packID;
  std::optional<QString> packVersion;
};
struct SparkleUpdateCheckRequested {};

}  // namespace observability

using VornObservabilityEvent = std::variant<
    observability::AuthSignInFailed, observability::AuthSessionInvalidated, observability::AuthTokenPersistenceFailed,
    observability::ProjectOpenFailed, observability::ProjectAutosaveFailed, observability::ProjectAssetIntegrityFailed,
    observability::GenerationSubmitFailed, observability::GenerationJobFailed,
    observability::GenerationOutputImportFailed, observability::GenerationSSEStreamUnhealthy,
    observability::GenerationGateBlocked, observability::ModelCatalogFetchFailed, observability::MediaImportFailed,
    observability::ExportFailed, observability::BillingPaymentReconcileFailed, observability::BillingCheckoutFailed,
    observability::CreditsRefreshFailed, observability::AssetPackInstallFailed, observability::LibraryPersistenceFailed,
    observability::BillingEntitlementCheckFailed>;

using VornObservabilityBreadcrumb =
    std::variant<observability::AppDeepLinkReceived, observability::AppDeepLinkFailed, observability::ProjectSelected,
                 observability::ProjectClosed, observability::GenerationStarted,
                 observability::GenerationRegenerationRequested, observability::GenerationCancelRequested,
                 observability::GenerationCompleted, observability::ExportStarted, observability::ExportCancelled,
                 observability::ExportCompleted, observability::BillingCheckoutStarted,
                 observability::AssetPackInstallStarted, observability::SparkleUpdateCheckRequested>;

// String attributes in the order they were written; a later write of a key replaces its value.
using ObservabilityAttributes = QMap<QString, QString>;

// The level starts as error, so a conversion only has to set it for milder or different cases.
// Tags and extras are separate maps, and the same key may appear in both.
struct VornObservabilityEventPayload {
  QString name;
  VornObservabilityLevel level = VornObservabilityLevel::error;
  ObservabilityAttributes tags;
  ObservabilityAttributes extras;
  // Payloads compare member by member, whereas the event records define no equality, so two
  // reports can be compared only once they are converted.
  friend bool operator==(const VornObservabilityEventPayload&, const VornObservabilityEventPayload&) = default;
};

struct VornObservabilityBreadcrumbPayload {
  QString message;
  QString category;
  VornObservabilityLevel level = VornObservabilityLevel::info;
  ObservabilityAttributes data;
  friend bool operator==(const VornObservabilityBreadcrumbPayload&,
                         const VornObservabilityBreadcrumbPayload&) = default;
};

// What a failure's error adds: its kind and, for back-end errors, the status and the back end's codes.
// Any other exception is named by its type, without namespace.
std::pair<ObservabilityAttributes, ObservabilityAttributes> observabilityErrorAttributes(
    const std::exception_ptr& error);
// The error is optional and separate from the record, which leaves the records free of exception
// types. A std::exception_ptr shares ownership of the exception, so it may be passed on after the
// catch block has ended.
VornObservabilityEventPayload observabilityEventPayload(const VornObservabilityEvent& event,
                                                        const std::exception_ptr& error = nullptr);
VornObservabilityBreadcrumbPayload observabilityBreadcrumbPayload(const VornObservabilityBreadcrumb& breadcrumb);

// Where the facade's payloads go.
class VornObservabilitySink {
 public:
  // Virtual so that a sink can be destroyed through a pointer to this interface.
  virtual ~VornObservabilitySink() = default;
  virtual void addBreadcrumb(const VornObservabilityBreadcrumbPayload& payload) = 0;
  virtual void captureEvent(const VornObservabilityEventPayload& payload) = 0;
  // Takes the whole account record, or std::nullopt when there is no user; how much of it is
  // passed on is up to the implementation.
  virtual void setUser(const std::optional<UserDTO>& user) = 0;
};

// The sink over the process's crash reporter: breadcrumbs join its trail, events are captured with
// their own tags and a "vorn" context, and the user goes into its global scope by account id only.
// Main thread only.
class CrashReporterObservabilitySink final : public VornObservabilitySink {
 public:
  // Returns a reference, so the caller does not own the sink and must not delete it.
  static CrashReporterObservabilitySink& shared();

  void addBreadcrumb(const VornObservabilityBreadcrumbPayload& payload) override;
  void captureEvent(const VornObservabilityEventPayload& payload) override;
  void setUser(const std::optional<UserDTO>& user) override;
};

// The one place the application reports failures and user milestones to the crash and error reporter.
// Callers describe what happened in the vocabulary above; the facade logs nothing itself. Main thread.
class VornObservability {
 public:
  // For failures only: the parameter type rejects milestone records at compile time, just as
  // record rejects failures.
  static void capture(const VornObservabilityEvent& event, const std::exception_ptr& error = nullptr);
  static void record(const VornObservabilityBreadcrumb& breadcrumb);
  // Called each time the application's current user is set, sign-out included.
  static void setUser(const std::optional<UserDTO>& user);
};

}  // namespace vorn

/*
 * Translates a caught exception into a typed project failure. mapping() rethrows the exception to
 * learn its type, picks out the HTTP error body and matches its code, while the helpers above it
 * read the details for the three codes that carry data. What can't be matched is wrapped whole as
 * transport, and isRefusal() later looks through that wrapping for a 403.
 */
#include "backend/ProjectsAPIError.h"

#include "backend/BackendDecoder.h"
#include "backend/BackendJSONValue.h"
#include "backend/VornError.h"

#include <array>
#include <utility>

namespace vorn {
namespace {

// The codes without details, in the order they are compared.
constexpr std::array<std::pair<const char16_t*, ProjectsAPIError::Kind>, 8> kPlainCodes = {{
    {u"PROJECT_QUOTA_EXCEEDED", ProjectsAPIError::Kind::quotaExceeded},
    {u"PROJECT_ALREADY_EXISTS", ProjectsAPIError::Kind::projectAlreadyExists},
    {u"PROJECT_NOT_FOUND", ProjectsAPIError::Kind::notFound},
    {u"PROJECT_HEAD_NOT_FOUND", ProjectsAPIError::Kind::headNotFound},
    {u"PROJECT_MANIFEST_INVALID", ProjectsAPIError::Kind::manifestInvalid},
    {u"PROJECT_ASSET_REQUEST_INVALID", ProjectsAPIError::Kind::assetRequestInvalid},
    {u"PROJECT_THUMBNAIL_INVALID", ProjectsAPIError::Kind::thumbnailInvalid},
    {u"PAYLOAD_TOO_LARGE", ProjectsAPIError::Kind::payloadTooLarge},
}};

// Null when there are no details, they are not an object, the key is absent or its value is not a
// string. The pointer leads into `details`, so it must not be used after those are gone.
const QString* stringMember(const std::optional<BackendJSONValue>& details, const QString& key) {
  const BackendJSONValue::Object* object = details ? details->object() : nullptr;
  if (!object) return nullptr;
  const auto member = object->find(key);
  return member == object->end() ? nullptr : member->string();
}

// {"currentHeadRevisionId": "<uuid>"}; anything else is no head.
std::optional<QUuid> currentHeadFrom(const std::optional<BackendJSONValue>& details) {
  // A missing or unreadable id still leaves a head conflict, just one without a known head.
  const QString* text = stringMember(details, QStringLiteral("currentHeadRevisionId"));
  return text ? uuidFromText(*text) : std::nullopt;
}

// {"missingSha256s": [...]}: its strings in order, other elements skipped.
QStringList missingHashesFrom(const std::optional<BackendJSONValue>& details) {
  const BackendJSONValue::Object* object = details ? details->object() : nullptr;
  if (!object) return {};
  const auto member = object->find(QStringLiteral("missingSha256s"));
  // A missing member or one that isn't an array gives an empty list, so an assetsMissing error may
  // name no hashes.
  const BackendJSONValue::Array* array = member == object->end() ? nullptr : member->array();
  if (!array) return {};
  QStringList hashes;
  for (const BackendJSONValue& element : *array) {
    if (const QString* hash = element.string()) hashes.append(*hash);
  }
  return hashes;
}

// {"deviceId", "deviceName", "expiresAt"} as strings, the date in the back end's form; otherwise no holder.
std::optional<LeaseHolder> leaseHolderFrom(const std::optional<BackendJSONValue>& details) {
  const QString* deviceId = stringMember(details, QStringLiteral("deviceId"));
  const QString* deviceName = stringMember(details, QStringLiteral("deviceName"));
  const QString* expiresAt = stringMember(details, QStringLiteral("expiresAt"));
  // All or nothing: a holder lacking one field, or with a date that can't be parsed, makes
  // mapping() fall back to transport.
  if (!deviceId || !deviceName || !expiresAt) return std::nullopt;
  const std::optional<QDateTime> expiry = parseBackendDate(*expiresAt);
  if (!expiry) return std::nullopt;
  return LeaseHolder{*deviceId, *deviceName, *expiry};
}

}  // namespace

// For the kinds that carry no data; the factories below each set the one field that belongs to
// their kind.
ProjectsAPIError ProjectsAPIError::simple(Kind kind) { return ProjectsAPIError(kind); }

ProjectsAPIError ProjectsAPIError::headConflict(std::optional<QUuid> currentHead) {
  ProjectsAPIError error(Kind::headConflict);
  error.m_currentHead = currentHead;
  return error;
}

ProjectsAPIError ProjectsAPIError::assetsMissing(QStringList hashes) {
  ProjectsAPIError error(Kind::assetsMissing);
  error.m_missingHashes = std::move(hashes);
  return error;
}

ProjectsAPIError ProjectsAPIError::leaseHeld(LeaseHolder holder) {
  ProjectsAPIError error(Kind::leaseHeld);
  error.m_leaseHolder = std::move(holder);
  return error;
}

ProjectsAPIError ProjectsAPIError::transport(std::exception_ptr error) {
  ProjectsAPIError result(Kind::transport);
  result.m_underlying = std::move(error);
  return result;
}

// Rethrowing is how the type behind an exception_ptr is found. The body is copied out of the
// handler, so the matching below can use it once the exception is no longer being handled.
ProjectsAPIError ProjectsAPIError::mapping(const std::exception_ptr& error) {
  std::optional<ErrorResponseBody> body;
  try {
    if (error) std::rethrow_exception(error);
  } catch (const VornError& vornError) {
    // Other kinds of VornError leave `body` empty even if they carry one, and so end as transport.
    if (vornError.kind() == VornError::Kind::http) body = vornError.body();
  } catch (...) {
  }
  // Also reached for a null pointer, which gives a transport error whose underlying() is null.
  if (!body) return transport(error);
  const QString& code = body->error.code;
  const std::optional<BackendJSONValue>& details = body->error.details;
  if (code == u"PROJECT_HEAD_CONFLICT") return headConflict(currentHeadFrom(details));
  if (code == u"PROJECT_ASSETS_MISSING") return assetsMissing(missingHashesFrom(details));
  if (code == u"PROJECT_LEASE_HELD") {
    if (std::optional<LeaseHolder> holder = leaseHolderFrom(details)) return leaseHeld(std::move(*holder));
    return transport(error);
  }
  // An unknown code passes through the table without a match and keeps the original exception as
  // transport.
  for (const auto& [text, kind] : kPlainCodes) {
    if (code == QStringView(text)) return simple(kind);
  }
  return transport(error);
}

// A 403 whose body mapping() recognised no longer counts: with PROJECT_QUOTA_EXCEEDED it has
// become quotaExceeded, and this returns false. The same 403 with an unknown code is kept as
// transport and returns true.
bool ProjectsAPIError::isRefusal(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const VornError& vornError) {
    return vornError.kind() == VornError::Kind::http && vornError.statusCode() == 403;
  } catch (const ProjectsAPIError& apiError) {
    // The recursion goes one wrapper deeper each time and ends at a null pointer or at an error
    // that isn't transport. Comparing the pointers stops it on an error that holds itself.
    return apiError.kind() == Kind::transport && apiError.underlying() != error && isRefusal(apiError.underlying());
  } catch (...) {
  }
  return false;
}

// Returns string literals, so nothing is allocated that could throw, and the text outlives the
// exception. The last return covers a value outside the enumeration.
const char* ProjectsAPIError::what() const noexcept {
  switch (m_kind) {
    case Kind::headConflict:
      return "The project's head revision changed";
    case Kind::assetsMissing:
      return "The server lacks assets of the revision";
    case Kind::leaseHeld:
      return "Another device holds the project's edit lease";
    case Kind::transport:
      return "The projects request failed";
    case Kind::quotaExceeded:
      return "The cloud storage quota would be exceeded";
    case Kind::projectAlreadyExists:
      return "The cloud project exists already";
    case Kind::notFound:
      return "The cloud project does not exist";
    case Kind::headNotFound:
      return "The project has no head revision";
    case Kind::manifestInvalid:
      return "The server rejected the revision manifest";
    case Kind::assetRequestInvalid:
      return "The server rejected the asset request";
    case Kind::thumbnailInvalid:
      return "The server rejected the thumbnail";
    case Kind::payloadTooLarge:
      return "The request body is too large";
  }
  return "The projects request failed";
}

}  // namespace vorn

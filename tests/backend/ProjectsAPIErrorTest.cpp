/*
 * Checks how ProjectsAPIError::mapping turns a caught exception into a kind and the data that goes
 * with it. The first four tests build an HTTP failure with an error body through httpError, vary
 * its code or its details, and read the outcome back from kind and the accessor under test. Where
 * the result is transport, the lease test and the last test also compare underlying() with the
 * pointer that went in. Every test is a table walked by a loop, and the row's name or code is
 * streamed into the expectations so that a failure names its row.
 */
#include "backend/ProjectsAPIError.h"
#include "backend/VornError.h"
#include "platform/CancellationToken.h"
#include "platform/network/NetworkFailure.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using ProjectsKind = ProjectsAPIError::Kind;

// Without a details argument the body carries no details at all, which is a different input from
// details of the wrong JSON type; the tables below use both. The exception is wrapped without
// being thrown, in the same form std::current_exception() gives inside a catch block.
std::exception_ptr httpError(int status, const char* code, std::optional<BackendJSONValue> details = std::nullopt) {
  ErrorResponseBody body;
  body.error.code = QString::fromUtf8(code);
  body.error.message = QStringLiteral("m");
  body.error.details = std::move(details);
  return std::make_exception_ptr(VornError::http(status, body));
}

BackendJSONValue object(BackendJSONValue::Object members) { return BackendJSONValue(std::move(members)); }

// The status is never consulted: each code maps the same under any status.
TEST(ProjectsAPIError, EveryCodeMapsToItsCaseUnderAnyStatus) {
  // Codes must match letter for letter: PROJECT_NOT_FOUND becomes notFound, while
  // project_not_found falls through to transport like any code the mapping does not know.
  const struct {
    const char* code;
    ProjectsKind kind;
  } cases[] = {
      {"PROJECT_QUOTA_EXCEEDED", ProjectsKind::quotaExceeded},
      {"PROJECT_HEAD_CONFLICT", ProjectsKind::headConflict},
      {"PROJECT_ASSETS_MISSING", ProjectsKind::assetsMissing},
      {"PROJECT_ALREADY_EXISTS", ProjectsKind::projectAlreadyExists},
      {"PROJECT_NOT_FOUND", ProjectsKind::notFound},
      {"PROJECT_HEAD_NOT_FOUND", ProjectsKind::headNotFound},
      {"PROJECT_MANIFEST_INVALID", ProjectsKind::manifestInvalid},
      {"PROJECT_ASSET_REQUEST_INVALID", ProjectsKind::assetRequestInvalid},
      {"PROJECT_THUMBNAIL_INVALID", ProjectsKind::thumbnailInvalid},
      {"PAYLOAD_TOO_LARGE", ProjectsKind::payloadTooLarge},
      {"PROJECT_LEASE_HELD", ProjectsKind::transport},  // no holder in the details
      {"project_not_found", ProjectsKind::transport},
      {"INTERNAL_ERROR", ProjectsKind::transport},
      {"", ProjectsKind::transport},
  };
  for (const auto& c : cases) {
    // 14 codes under 5 statuses make 70 mappings. PROJECT_NOT_FOUND sent with a 500, for instance,
    // must still come out as notFound.
    for (int status : {400, 404, 409, 413, 500}) {
      EXPECT_EQ(ProjectsAPIError::mapping(httpError(status, c.code)).kind(), c.kind) << c.code << " " << status;
    }
  }
}

TEST(ProjectsAPIError, TheCurrentHeadComesOnlyFromAUUIDString) {
  // Both spellings of the UUID in the table are compared with this one value, because QUuid
  // compares the parsed number and not the letters it was written in.
  const QUuid head = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
  const struct {
    const char* name;
    std::optional<BackendJSONValue> details;
    std::optional<QUuid> expected;
  } cases[] = {
      {"a lower-case UUID", object({{"currentHeadRevisionId", "0f8fad5b-d9cb-469f-a165-70867728950e"}}), head},
      {"an upper-case UUID", object({{"currentHeadRevisionId", "0F8FAD5B-D9CB-469F-A165-70867728950E"}}), head},
      {"no details", std::nullopt, std::nullopt},
      {"an array", BackendJSONValue::Array{"0f8fad5b-d9cb-469f-a165-70867728950e"}, std::nullopt},
      {"not a UUID", object({{"currentHeadRevisionId", "head-7"}}), std::nullopt},
      {"not a string", object({{"currentHeadRevisionId", 7}}), std::nullopt},
      {"member missing", object({{"head", "0f8fad5b-d9cb-469f-a165-70867728950e"}}), std::nullopt},
  };
  for (const auto& c : cases) {
    const ProjectsAPIError error = ProjectsAPIError::mapping(httpError(409, "PROJECT_HEAD_CONFLICT", c.details));
    // The kind rests on the code alone here. Unusable details cost the caller the head revision
    // but never turn the conflict into transport.
    EXPECT_EQ(error.kind(), ProjectsKind::headConflict) << c.name;
    EXPECT_EQ(error.currentHead(), c.expected) << c.name;
  }
}

// Elements that are not strings are dropped one by one and do not spoil the list: "a", 3, "b",
// null gives "a", "b". A list that is absent or of the wrong type reads as empty, so an empty
// result does not prove that the back end named no hashes.
TEST(ProjectsAPIError, MissingHashesKeepTheStringsInOrder) {
  const struct {
    const char* name;
    std::optional<BackendJSONValue> details;
    QStringList expected;
  } cases[] = {
      {"strings among others", object({{"missingSha256s", BackendJSONValue::Array{"a", 3, "b", BackendJSONValue()}}}),
       {"a", "b"}},
      {"no details", std::nullopt, {}},
      {"not an array", object({{"missingSha256s", "a"}}), {}},
      {"details not an object", BackendJSONValue::Array{"a"}, {}},
  };
  for (const auto& c : cases) {
    const ProjectsAPIError error = ProjectsAPIError::mapping(httpError(409, "PROJECT_ASSETS_MISSING", c.details));
    EXPECT_EQ(error.kind(), ProjectsKind::assetsMissing) << c.name;
    EXPECT_EQ(error.missingHashes(), c.expected) << c.name;
  }
}

// Unlike a head conflict or missing assets, this code does not keep its own kind when the details
// fall short: a missing name or an unusable expiry is enough to make it transport.
TEST(ProjectsAPIError, ALeaseWithoutACompleteHolderStaysTheCaughtError) {
  const auto holder = [](BackendJSONValue expiresAt) {
    BackendJSONValue::Object members{{"deviceId", "dev-2"}, {"deviceName", "Laptop"}};
    // A null argument means the member is left out, so the "expiry missing" row tests an absent
    // key and not a key holding null.
    if (!expiresAt.isNull()) members.insert(QStringLiteral("expiresAt"), expiresAt);
    return object(members);
  };
  // The three accepted spellings name this same instant: 12:05 at +02:00 is 10:05 UTC. QDateTime
  // equality compares instants, so the offset needs no separate expected value.
  const QDateTime expiry(QDate(2024, 5, 1), QTime(10, 5), Qt::UTC);
  const struct {
    const char* name;
    std::optional<BackendJSONValue> details;
    std::optional<QDateTime> expected;  // none: transport
  } cases[] = {
      {"without a fraction", holder("2024-05-01T10:05:00Z"), expiry},
      {"with a fraction", holder("2024-05-01T10:05:00.000Z"), expiry},
      {"with an offset", holder("2024-05-01T12:05:00+02:00"), expiry},
      {"expiry missing", holder(BackendJSONValue()), std::nullopt},
      {"expiry unparsable", holder("soon"), std::nullopt},
      {"expiry a number", holder(1714557900), std::nullopt},
      {"name missing", object({{"deviceId", "dev-2"}, {"expiresAt", "2024-05-01T10:05:00Z"}}), std::nullopt},
      {"no details", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::exception_ptr caught = httpError(423, "PROJECT_LEASE_HELD", c.details);
    const ProjectsAPIError error = ProjectsAPIError::mapping(caught);
    if (c.expected) {
      // A fatal check, because comparing the holder makes sense once the kind is leaseHeld. A
      // failure here ends the whole test, and later rows do not run.
      ASSERT_EQ(error.kind(), ProjectsKind::leaseHeld) << c.name;
      EXPECT_EQ(error.leaseHolder(), (LeaseHolder{"dev-2", "Laptop", *c.expected})) << c.name;
    } else {
      EXPECT_EQ(error.kind(), ProjectsKind::transport) << c.name;
      // Two exception_ptr values are equal when they refer to the same exception object, so a
      // rebuilt copy with the same code and message would fail.
      EXPECT_EQ(error.underlying(), caught) << c.name;
    }
  }
}

// Whatever is not an HTTP failure with an error body is kept whole, so callers can still tell a missing second
// factor, an offline network or a cancellation apart.
TEST(ProjectsAPIError, EverythingElseIsKeptWholeInTransport) {
  // The 404 without a body shows that an HTTP status alone does not yield notFound; that takes a
  // code. The last row passes a null pointer, which mapping must accept and hand back as null from
  // underlying().
  const struct {
    const char* name;
    std::exception_ptr error;
  } cases[] = {
      {"404 without a body", std::make_exception_ptr(VornError::http(404))},
      {"second factor", std::make_exception_ptr(VornError::mfaRequired())},
      {"network", std::make_exception_ptr(VornError::network(std::make_exception_ptr(
                      NetworkFailure(QNetworkReply::HostNotFoundError, QStringLiteral("offline")))))},
      {"rate limited", std::make_exception_ptr(VornError::rateLimited(5, std::nullopt))},
      {"signed out", std::make_exception_ptr(VornError::notAuthenticated())},
      {"cancelled", std::make_exception_ptr(OperationCancelled())},
      {"anything", std::make_exception_ptr(std::runtime_error("x"))},
      {"nothing", std::exception_ptr()},
  };
  for (const auto& c : cases) {
    const ProjectsAPIError error = ProjectsAPIError::mapping(c.error);
    EXPECT_EQ(error.kind(), ProjectsKind::transport) << c.name;
    EXPECT_EQ(error.underlying(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace vorn

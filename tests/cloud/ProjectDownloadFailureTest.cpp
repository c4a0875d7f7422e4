/*
 * Pins down how a caught exception turns into a ProjectDownloadFailure and when two failures count
 * as equal. The first test sends a table of exceptions through mapping() and compares the results
 * with ==, so its verdicts rest on the equality that the second test checks.
 */
#include "cloud/ProjectDownloadFailure.h"

#include "backend/ErrorResponseBody.h"
#include "backend/ProjectsAPIError.h"
#include "backend/VornError.h"
#include "platform/CancellationToken.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vorn {
namespace {

using FailureKind = ProjectDownloadFailure::Kind;

TEST(ProjectDownloadFailure, MappingKeepsFailuresAndNamesTheRest) {
  const ProjectDownloadFailure corrupt = ProjectDownloadFailure::corruptAsset(QString(64, QLatin1Char('c')));
  struct Case {
    const char* name;
    std::exception_ptr error;
    ProjectDownloadFailure expected;
  };
  const Case cases[] = {
      {"a failure", std::make_exception_ptr(corrupt), corrupt},
      {"a cancellation", std::make_exception_ptr(OperationCancelled()),
       ProjectDownloadFailure::of(FailureKind::cancelled)},
      {"the projects API's not found",
       std::make_exception_ptr(ProjectsAPIError::simple(ProjectsAPIError::Kind::notFound)),
       ProjectDownloadFailure::of(FailureKind::notFound)},
      {"the projects API's missing head",
       std::make_exception_ptr(ProjectsAPIError::simple(ProjectsAPIError::Kind::headNotFound)),
       ProjectDownloadFailure::of(FailureKind::noCloudCopy)},
      {"an answer that maps to not found",
       std::make_exception_ptr(VornError::http(
           404, ErrorResponseBody::decode(R"({"error":{"code":"PROJECT_NOT_FOUND","message":"gone"}})"))),
       ProjectDownloadFailure::of(FailureKind::notFound)},
      {"anything else", std::make_exception_ptr(std::runtime_error("disk on fire")),
       ProjectDownloadFailure::transport(QStringLiteral("disk on fire"))},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const ProjectDownloadFailure mapped = ProjectDownloadFailure::mapping(test.error);
    EXPECT_EQ(mapped, test.expected);
    // A mapped failure fed back in must come out unchanged, so code may map an error that a deeper
    // layer has mapped already without losing its kind to transport.
    EXPECT_EQ(ProjectDownloadFailure::mapping(std::make_exception_ptr(mapped)), mapped) << "mapping twice changes it";
  }
  // A quota error has no kind of its own here: it falls into transport, and the text is what still
  // tells the user the cause.
  const ProjectDownloadFailure quota = ProjectDownloadFailure::mapping(
      std::make_exception_ptr(ProjectsAPIError::simple(ProjectsAPIError::Kind::quotaExceeded)));
  EXPECT_EQ(quota.kind, FailureKind::transport);
  EXPECT_EQ(quota.text, QStringLiteral("The cloud storage quota would be exceeded"));
}

TEST(ProjectDownloadFailure, EqualityComparesThePayload) {
  // An unknown schema version differs from a known one, so the optional itself takes part in the
  // comparison.
  EXPECT_NE(ProjectDownloadFailure::documentUnreadable(std::nullopt), ProjectDownloadFailure::documentUnreadable(3));
  EXPECT_EQ(ProjectDownloadFailure::documentUnreadable(3), ProjectDownloadFailure::documentUnreadable(3));
  EXPECT_NE(ProjectDownloadFailure::insufficientDiskSpace(10, 5), ProjectDownloadFailure::insufficientDiskSpace(10, 6));
  // The text is "a" on both sides, so the kind alone has to tell these two apart.
  EXPECT_NE(ProjectDownloadFailure::assetUnavailable(QStringLiteral("a")),
            ProjectDownloadFailure::corruptAsset(QStringLiteral("a")));
}

}  // namespace
}  // namespace vorn

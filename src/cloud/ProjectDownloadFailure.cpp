/*
 * Builds the failures a project download can end with and reduces any caught error to one of them.
 * The factories set a kind and only the fields that kind uses, and description reads those same
 * fields back. mapping is the way in for foreign errors: it keeps a failure that is one already,
 * singles out cancellation and two server answers, and folds the rest into transport with the
 * error's own words.
 */
#include "cloud/ProjectDownloadFailure.h"

#include "backend/ProjectsAPIError.h"
#include "backend/VornError.h"
#include "platform/CancellationToken.h"

#include <optional>

namespace vorn {
namespace {

// The caught error's own words; a wrapped transport failure speaks through what it wraps.
QString describeCaught(const std::exception_ptr& error) {
  // The error must not be null, which mapping has checked before it calls this. Only one layer is
  // unwrapped; a transport error that wraps nothing is described as itself.
  try {
    std::rethrow_exception(error);
  } catch (const ProjectsAPIError& apiError) {
    if (apiError.kind() == ProjectsAPIError::Kind::transport && apiError.underlying()) {
      return describeError(apiError.underlying());
    }
  } catch (...) {
  }
  return describeError(error);
}

}  // namespace

ProjectDownloadFailure ProjectDownloadFailure::insufficientDiskSpace(qint64 needed, qint64 available) {
  ProjectDownloadFailure failure = of(Kind::insufficientDiskSpace);
  failure.neededBytes = needed;
  failure.availableBytes = available;
  return failure;
}

ProjectDownloadFailure ProjectDownloadFailure::assetUnavailable(QString sha256) {
  ProjectDownloadFailure failure = of(Kind::assetUnavailable);
  failure.text = std::move(sha256);
  return failure;
}

ProjectDownloadFailure ProjectDownloadFailure::corruptAsset(QString sha256) {
  ProjectDownloadFailure failure = of(Kind::corruptAsset);
  failure.text = std::move(sha256);
  return failure;
}

ProjectDownloadFailure ProjectDownloadFailure::unsafeManifestPath(QString path) {
  ProjectDownloadFailure failure = of(Kind::unsafeManifestPath);
  failure.text = std::move(path);
  return failure;
}

ProjectDownloadFailure ProjectDownloadFailure::bundleBusy(QUrl bundleURL) {
  ProjectDownloadFailure failure = of(Kind::bundleBusy);
  failure.bundleURL = std::move(bundleURL);
  return failure;
}

// A version is given when the document's schema is newer; none means it could not be read for
// another reason.
ProjectDownloadFailure ProjectDownloadFailure::documentUnreadable(std::optional<int> newerSchemaVersion) {
  ProjectDownloadFailure failure = of(Kind::documentUnreadable);
  failure.newerSchemaVersion = newerSchemaVersion;
  return failure;
}

ProjectDownloadFailure ProjectDownloadFailure::transport(QString description) {
  ProjectDownloadFailure failure = of(Kind::transport);
  failure.text = std::move(description);
  return failure;
}

// Passing a failure through unchanged makes a second mapping harmless.
ProjectDownloadFailure ProjectDownloadFailure::mapping(const std::exception_ptr& error) {
  // Rethrowing a null exception_ptr is undefined behaviour, so it is answered before the first
  // rethrow.
  if (!error) return transport(QStringLiteral("no error"));
  try {
    std::rethrow_exception(error);
  } catch (const ProjectDownloadFailure& failure) {
    // Cancellation has to be recognised here, before the general conversion below, or it could be
    // reported as a transport failure.
    return failure;
  } catch (const OperationCancelled&) {
    return of(Kind::cancelled);
  } catch (...) {
  }
  // The API error is copied out of its handler so that it can be examined after the handler ends.
  // An error of another type is converted by ProjectsAPIError::mapping instead.
  std::optional<ProjectsAPIError> caught;
  try {
    std::rethrow_exception(error);
  } catch (const ProjectsAPIError& apiError) {
    caught = apiError;
  } catch (...) {
  }
  const ProjectsAPIError apiError = caught ? *caught : ProjectsAPIError::mapping(error);
  if (apiError.kind() == ProjectsAPIError::Kind::notFound) return of(Kind::notFound);
  if (apiError.kind() == ProjectsAPIError::Kind::headNotFound) return of(Kind::noCloudCopy);
  // Describes the original error, not the converted one, so its own wording survives. A
  // quotaExceeded refusal, for instance, ends here as transport with that refusal's text.
  return transport(describeCaught(error));
}

QString ProjectDownloadFailure::description() const {
  switch (kind) {
    case Kind::insufficientDiskSpace:
      // Both values go into one arg call, so 500 needed and 200 available give "500 bytes needed,
      // 200 available".
      return QStringLiteral("insufficient disk space: %1 bytes needed, %2 available")
          .arg(QString::number(neededBytes), QString::number(availableBytes));
    case Kind::assetUnavailable:
      return QStringLiteral("no download link for asset %1").arg(text);
    case Kind::corruptAsset:
      return QStringLiteral("asset %1 failed verification twice").arg(text);
    case Kind::unsafeManifestPath:
      return QStringLiteral("unsafe manifest path \"%1\"").arg(text);
    case Kind::bundleBusy:
      return QStringLiteral("bundle %1 is held by another writer").arg(bundleURL.toLocalFile());
    case Kind::documentUnreadable:
      return newerSchemaVersion ? QStringLiteral("the project document has the newer schema version %1")
                                      .arg(QString::number(*newerSchemaVersion))
                                : QStringLiteral("the project document cannot be read");
    case Kind::transport:
      return QStringLiteral("transport: %1").arg(text);
    // The project exists but has no revision to fetch, which is kept apart from notFound, where
    // the project itself is gone.
    case Kind::noCloudCopy:
      return QStringLiteral("the cloud project has no head revision");
    case Kind::notFound:
      return QStringLiteral("the cloud project no longer exists");
    case Kind::cancelled:
      return QStringLiteral("cancelled");
  }
  return {};
}

}  // namespace vorn

#pragma once

#include "cloud/sync/SyncState.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

namespace vorn {

// Why a move to the cloud failed in the cloud projects service itself (the server's refusals arrive as
// ProjectsAPIError). Each carries the sentence the Move to Cloud dialog shows.
class CloudProjectsServiceError : public std::exception {
 public:
  enum class Kind { pushDidNotComplete, linkagePersistFailed, bundleUnavailable, endedBySignOut };

  // `state` is the move's engine's state, read after the engine was shut down.
  static CloudProjectsServiceError pushDidNotComplete(SyncState state);
  static CloudProjectsServiceError linkagePersistFailed(std::exception_ptr underlying);
  static CloudProjectsServiceError bundleUnavailable();
  // The person signed out before the move's first revision landed.
  static CloudProjectsServiceError endedBySignOut();

  Kind kind() const { return m_kind; }
  const std::optional<SyncState>& state() const { return m_state; }
  const std::exception_ptr& underlying() const { return m_underlying; }
  QString errorDescription() const;
  const char* what() const noexcept override { return m_what.constData(); }

 private:
  CloudProjectsServiceError(Kind kind, std::optional<SyncState> state, std::exception_ptr underlying);

  Kind m_kind;
  std::optional<SyncState> m_state;
  std::exception_ptr m_underlying;
  QByteArray m_what;
};

// Which local bundle a removal from the cloud unlinks: exactly this one, or the one the library finds for the
// project id.
struct DetachTarget {
  std::optional<QUrl> bundle;

  static DetachTarget bundleAt(QUrl url) { return DetachTarget{std::move(url)}; }
  static DetachTarget lookUpByProjectID() { return DetachTarget{}; }
  // How the project list and the editor build theirs from a project's bundle, if it has one.
  static DetachTarget fromBundleURL(const std::optional<QUrl>& url) { return DetachTarget{url}; }
  bool isLookUp() const { return !bundle.has_value(); }

  friend bool operator==(const DetachTarget&, const DetachTarget&) = default;
};

}  // namespace vorn

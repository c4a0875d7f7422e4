#pragma once

#include "backend/records/CloudProjectRecords.h"

#include <QStringList>
#include <QUuid>

#include <exception>
#include <optional>

namespace vorn {

// How a cloud-projects request failed, for the cloud services that react to a head conflict, missing assets, a
// lease held elsewhere or an exhausted quota without reading back-end error bodies themselves. Callers throw
// mapping(caught) in place of what they caught and choose their own messages: it carries no text for people.
class ProjectsAPIError : public std::exception {
 public:
  enum class Kind {
    headConflict,
    assetsMissing,
    leaseHeld,
    // Anything else, kept whole: network failures, HTTP failures with another code or no body, decoding failures,
    // authentication states, cancellation.
    transport,
    quotaExceeded,
    projectAlreadyExists,
    notFound,
    headNotFound,
    manifestInvalid,
    assetRequestInvalid,
    thumbnailInvalid,
    payloadTooLarge,
  };

  // The one conversion. Only a VornError::http with an error body is looked into, and of the body only its code
  // (compared exactly; the status is not consulted) and its details; everything else becomes `transport`. A
  // "PROJECT_LEASE_HELD" whose details name no complete holder is `transport` too. Never throws.
  static ProjectsAPIError mapping(const std::exception_ptr& error);
  // Whether the back end refused the request outright (HTTP 403), as it answers for a project of another account or
  // one this account may not reach; seen through a `transport` that keeps it. Never throws.
  static bool isRefusal(const std::exception_ptr& error);

  static ProjectsAPIError simple(Kind kind);
  static ProjectsAPIError headConflict(std::optional<QUuid> currentHead);
  static ProjectsAPIError assetsMissing(QStringList hashes);
  static ProjectsAPIError leaseHeld(LeaseHolder holder);
  static ProjectsAPIError transport(std::exception_ptr error);

  Kind kind() const { return m_kind; }
  // headConflict: the server's head when it said so.
  const std::optional<QUuid>& currentHead() const { return m_currentHead; }
  // assetsMissing: the hashes the server still lacks, in its order.
  const QStringList& missingHashes() const { return m_missingHashes; }
  // leaseHeld: the device that holds the lease.
  const std::optional<LeaseHolder>& leaseHolder() const { return m_leaseHolder; }
  // transport: the caught error, unchanged.
  const std::exception_ptr& underlying() const { return m_underlying; }

  const char* what() const noexcept override;

 private:
  explicit ProjectsAPIError(Kind kind) : m_kind(kind) {}

  Kind m_kind;
  std::optional<QUuid> m_currentHead;
  QStringList m_missingHashes;
  std::optional<LeaseHolder> m_leaseHolder;
  std::exception_ptr m_underlying;
};

}  // namespace vorn

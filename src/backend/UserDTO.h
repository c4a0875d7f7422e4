#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vorn {

// The signed-in account as the back end describes it. Only the facts the application core reads
// are here so far; the decoding of the back end's answer comes with the API client.
struct UserDTO {
  struct Tier {
    QString key;
    std::optional<std::int64_t> storageBytes;
    friend bool operator==(const Tier&, const Tier&) = default;
  };

  QString id;
  std::optional<Tier> tier;
  std::optional<bool> emailVerified;
  std::optional<bool> mfaEnabled;
  std::optional<bool> canSubmitFeedback;
  QString email{};
  std::optional<QString> displayName{};
  std::optional<QString> avatarURL{};

  // The display name when it is present and not empty, else the part of the e-mail address before its first "@".
  QString effectiveDisplayName() const;

  friend bool operator==(const UserDTO&, const UserDTO&) = default;
};

}  // namespace vorn

#pragma once

#include "platform/network/NetworkFailure.h"

#include <QString>

#include <exception>
#include <optional>

namespace vorn {

// Failures from beneath the back-end client, thrown as exceptions and often wrapped in a `VornError`:
// the transport's (`NetworkFailure`, from the URL-session layer), the decoder's, and any other with the texts it
// carries.

// A response or file whose content could not be decoded.
class DecodingFailure : public std::exception {
 public:
  explicit DecodingFailure(QString description) : description(std::move(description)) {}
  const char* what() const noexcept override { return "decoding failure"; }

  QString description;
};

// Any other failure: the sentence it carries for users, if any, and its raw description.
class DescribedFailure : public std::exception {
 public:
  DescribedFailure(std::optional<QString> localizedDescription, QString description)
      : localizedDescription(std::move(localizedDescription)), description(std::move(description)) {}
  const char* what() const noexcept override { return "described failure"; }

  std::optional<QString> localizedDescription;
  QString description;
};

}  // namespace vorn

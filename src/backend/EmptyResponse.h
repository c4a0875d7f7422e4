#pragma once

#include "model/JsonCoding.h"

namespace vorn {

// The answer of an endpoint whose success carries nothing the application needs. Decoding it reads nothing, so any
// well-formed JSON answer passes; the request pipeline does not decode an empty body at all.
struct EmptyResponse {
  friend bool operator==(EmptyResponse, EmptyResponse) = default;
};

template <>
struct JsonCoding<EmptyResponse> {
  static EmptyResponse read(const JsonReader&) { return {}; }
};

}  // namespace vorn

#pragma once

#include <QString>

namespace vorn {

// An error reported by an audio library (Qt Multimedia, FFmpeg) or by our own audio code: the domain names
// who reported it, the code is that reporter's own, the description is what the log shows.
struct AudioError {
  QString domain;
  int code = 0;
  QString description;

  bool operator==(const AudioError&) const = default;
};

}  // namespace vorn

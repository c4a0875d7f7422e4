#pragma once

#include "platform/image/Image.h"

#include <functional>
#include <memory>

namespace vorn {

// A picture made the first time it is asked for and kept from then on, for pictures a composition
// may need but most playback never shows (the endpoint stills of its dissolves, drawn only where no
// live or handle frame is at hand). Copies share the picture. Safe to ask from several threads: the
// first asks make it, the others wait for it.
class DeferredImage {
 public:
  // The empty picture.
  DeferredImage();
  // A picture already made.
  DeferredImage(Image image);  // NOLINT: implicit, so a made picture stands where a deferred one may
  // A picture `make` draws on first use.
  static DeferredImage deferred(std::function<Image()> make);

  const Image& image() const;
  // Whether the picture has been made (always, for one given made).
  bool isMade() const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

}  // namespace vorn

#pragma once

#include "model/Clip.h"
#include "model/Hasher.h"
#include "render/plan/RenderGeometry.h"
#include "render/plan/RenderLayerSource.h"

#include <QSharedData>
#include <QSharedDataPointer>

namespace vorn {

// One layer of a render segment. For media and still layers clip() is the timeline clip without its
// geometry modifiers (those are in geometry()); for adjustment layers it is the clip unchanged; for
// transition layers it is a placeholder clip made for the transition. Consumers apply
// clip().modifiers to the picture and read the clip's time span from it.
//
// A value with implicit sharing: a clip is listed in every segment it spans, so copies share one
// record and a setter copies it first. Safe to copy between threads.
class RenderLayer {
 public:
  RenderLayer();
  RenderLayer(RenderLayerSource source, Clip clip, RenderGeometry geometry, bool suppressFadeIn, bool suppressFadeOut);

  const RenderLayerSource& source() const { return d->source; }
  const Clip& clip() const { return d->clip; }
  const RenderGeometry& geometry() const { return d->geometry; }
  // A transition leads into (out of) this clip on its track, so its own fade is not applied.
  bool suppressFadeIn() const { return d->suppressFadeIn; }
  bool suppressFadeOut() const { return d->suppressFadeOut; }

  void setSource(RenderLayerSource source) { d->source = std::move(source); }
  void setClip(Clip clip) { d->clip = std::move(clip); }
  void setGeometry(RenderGeometry geometry) { d->geometry = std::move(geometry); }
  void setSuppressFadeIn(bool value) { d->suppressFadeIn = value; }
  void setSuppressFadeOut(bool value) { d->suppressFadeOut = value; }

  void hash(Hasher& hasher) const;
  friend bool operator==(const RenderLayer& a, const RenderLayer& b);

 private:
  struct Data : QSharedData {
    RenderLayerSource source;
    Clip clip;
    RenderGeometry geometry;
    bool suppressFadeIn = false;
    bool suppressFadeOut = false;
  };
  QSharedDataPointer<Data> d;
};

std::size_t qHash(const RenderLayer& value, std::size_t seed = 0);

}  // namespace vorn

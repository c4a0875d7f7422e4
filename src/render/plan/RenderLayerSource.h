#pragma once

#include "model/Hasher.h"
#include "render/plan/RenderTransitionSpec.h"

#include <QUuid>

#include <memory>
#include <optional>
#include <variant>

namespace vorn {

// What a render layer draws and where its picture comes from.
class RenderLayerSource {
 public:
  enum class Case { media, still, adjustment, transition };

  // A frame of the clip's source media; the track id finds the composition track carrying it.
  struct Media {
    QUuid timelineTrackID;
    QUuid clipID;
    friend bool operator==(const Media&, const Media&) = default;
  };
  // An image, text or caption clip drawn from a picture prepared for it.
  struct Still {
    QUuid timelineTrackID;
    QUuid clipID;
    friend bool operator==(const Still&, const Still&) = default;
  };
  // Draws nothing; its clip's modifiers act on everything below it.
  struct Adjustment {
    QUuid clipID;
    friend bool operator==(const Adjustment&, const Adjustment&) = default;
  };
  // Drawn in place of the track's media and still layers while it runs.
  struct Transition {
    QUuid timelineTrackID;
    RenderTransitionSpec desc;
    friend bool operator==(const Transition&, const Transition&) = default;
  };

  RenderLayerSource() : m_value(Adjustment{}) {}
  static RenderLayerSource media(const QUuid& timelineTrackID, const QUuid& clipID) {
    return RenderLayerSource(Media{timelineTrackID, clipID});
  }
  static RenderLayerSource still(const QUuid& timelineTrackID, const QUuid& clipID) {
    return RenderLayerSource(Still{timelineTrackID, clipID});
  }
  static RenderLayerSource adjustment(const QUuid& clipID) { return RenderLayerSource(Adjustment{clipID}); }
  static RenderLayerSource transition(const QUuid& timelineTrackID, RenderTransitionSpec desc) {
    return RenderLayerSource(std::make_shared<const Transition>(Transition{timelineTrackID, std::move(desc)}));
  }

  Case sourceCase() const { return static_cast<Case>(m_value.index()); }
  const Media* asMedia() const { return std::get_if<Media>(&m_value); }
  const Still* asStill() const { return std::get_if<Still>(&m_value); }
  const Adjustment* asAdjustment() const { return std::get_if<Adjustment>(&m_value); }
  const Transition* asTransition() const {
    const auto* transition = std::get_if<std::shared_ptr<const Transition>>(&m_value);
    return transition ? transition->get() : nullptr;
  }

  // The clip id of a media, still or adjustment source; nothing for a transition.
  std::optional<QUuid> clipID() const;
  // The track of a media, still or transition source; nothing for an adjustment.
  std::optional<QUuid> timelineTrackID() const;

  // The case, then its payload.
  void hash(Hasher& hasher) const;
  friend bool operator==(const RenderLayerSource& a, const RenderLayerSource& b);

 private:
  // A transition, with the two clips it joins, is several times the size of the other cases: it is kept apart,
  // so that the media layers of a long timeline, by far the most, are not each the size of a transition.
  using Storage = std::variant<Media, Still, Adjustment, std::shared_ptr<const Transition>>;
  explicit RenderLayerSource(Storage value) : m_value(std::move(value)) {}
  Storage m_value;
};

QString toStoredText(RenderLayerSource::Case sourceCase);
std::size_t qHash(const RenderLayerSource& value, std::size_t seed = 0);

}  // namespace vorn

#pragma once

#include "model/Track.h"

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace vorn {

class TimelineState;
class TimelineTrackRevealCoordinator;
class TrackLaneView;
class TrackRowServices;

// One row of the timeline: the track header slot on the left and the lane on the right, a separator under
// the lane, and the reveal that keeps the row's content hidden until the whole track list may show.
class TrackRowView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRevealFadeMilliseconds = 240;

  TrackRowView(Track track, int trackIndex, TimelineState& state, TrackRowServices& services,
               TimelineTrackRevealCoordinator& revealCoordinator, QWidget* parent = nullptr);
  ~TrackRowView() override;

  const Track& track() const;
  int trackIndex() const { return m_trackIndex; }
  void setTrack(Track track, int trackIndex);
  void setContentWidth(double width);

  // The header column, a TrackHeaderView of the track unless replaced; the row keeps it 288 points wide
  // and as tall as the row.
  void setHeaderWidget(QWidget* header);
  QWidget* header() const { return m_header; }
  QWidget* headerSlot() const { return m_headerSlot; }
  TrackLaneView* lane() const { return m_lane; }

  int rowHeight() const;
  bool hasRevealedInitialContent() const { return m_hasRevealed; }
  // The opacity of the header and lane (the separator is always drawn).
  double contentOpacity() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void appear();
  void applyHeight();
  void applyReveal(bool animated);
  void placeSeparator();

  int m_trackIndex = 0;
  TimelineState& m_state;
  TimelineTrackRevealCoordinator& m_reveal;
  QWidget* m_content = nullptr;
  QWidget* m_headerSlot = nullptr;
  QPointer<QWidget> m_header;
  TrackLaneView* m_lane = nullptr;
  QWidget* m_separator = nullptr;
  QGraphicsOpacityEffect* m_opacity = nullptr;
  QVariantAnimation* m_fade = nullptr;
  bool m_appeared = false;
  bool m_hasRevealed = false;
};

}  // namespace vorn

#pragma once

#include "editor/TimelineLayoutState.h"
#include "model/Track.h"

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace vorn {

namespace VornFoundation {
class GlyphButton;
class OverlayAttachment;
class VornConfirmationModal;
}  // namespace VornFoundation

class HardwareProfile;
class PlayheadView;
class RulerView;
class TimelineAreaOverlay;
class TimelineDropDelegate;
class TimelineHorizontalScrollbar;
class TimelineInputMonitor;
class TimelinePlaybackFollower;
class TimelineState;
class TimelineTrackRevealCoordinator;
class TimelineVoiceOverSession;
class TimelineViewportMotion;
class TrackRowServices;
class TrackRowView;

// A readout of the bottom bar that tells assistive technology its number.
class TimelineReadout final : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)

 public:
  explicit TimelineReadout(QWidget* parent = nullptr);
  QString accessibilityValue() const { return m_value; }
  void setReadout(const QString& text, const QString& value);

 private:
  QString m_value;
};

// The timeline panel of an open project: a top bar slot, the timeline area (ruler, track rows, the grid
// below them, the playhead and the overlays), the horizontal scrollbar and the bottom bar with the zoom and
// track-height controls. It owns the panel's input handling, installed only while the panel is active, the
// add-track popup and the track removal confirmation.
class TimelineView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTopBarHeight = 36;
  static constexpr int kBottomBarHeight = 44;
  static constexpr double kZoomInFactor = 1.25;
  static constexpr double kZoomOutFactor = 0.8;
  static constexpr double kTrackHeightIncreaseFactor = 1.15;
  static constexpr double kTrackHeightReduceFactor = 1 / 1.15;
  static constexpr double kDefaultTrackHeightScale = 0.75;
  static constexpr double kMinimumDuration = 10;
  static constexpr double kMarqueeThreshold = 3;

  TimelineView(TimelineState& state, TrackRowServices& services, bool isActive, bool presentsEmptyContent,
               QWidget* parent = nullptr);
  ~TimelineView() override;

  TimelineState& state() const { return m_state; }
  bool isActive() const { return m_isActive; }
  void setActive(bool active);
  bool presentsEmptyContent() const { return m_presentsEmptyContent; }
  void setPresentsEmptyContent(bool value);
  // The machine whose effects intensity scales the view's motion; none: the process's.
  void setHardwareProfile(HardwareProfile* hardware);

  // ---- Pieces ----
  // The 36-point top bar; the tool and transport controls go into its layout.
  QWidget* topBar() const { return m_topBar; }
  QWidget* bottomBar() const { return m_bottomBar; }
  QWidget* timelineArea() const { return m_area; }
  QScrollArea* trackScroll() const { return m_scroll; }
  RulerView* ruler() const { return m_ruler; }
  PlayheadView* playhead() const { return m_playhead; }
  TimelineAreaOverlay* overlay() const { return m_overlay; }
  // The drop target on the timeline area; its owner gives it the editor's services.
  TimelineDropDelegate* dropDelegate() const { return m_drop; }
  TimelineHorizontalScrollbar* scrollbar() const { return m_scrollbar; }
  // The grid below the rows, and the hint over it.
  QWidget* filler() const { return m_filler; }
  QWidget* emptyHint() const { return m_hint; }
  std::vector<TrackRowView*> rows() const;
  const TimelineEventFrameStore& frameStore() const { return m_frame; }
  TimelineViewportMotion& motion() const { return *m_motion; }
  TimelineInputMonitor& inputMonitor() const { return *m_monitor; }
  TimelineReadout* zoomReadout() const { return m_zoomReadout; }
  TimelineReadout* trackHeightReadout() const { return m_heightReadout; }
  VornFoundation::GlyphButton* zoomOutButton() const { return m_zoomOut; }
  VornFoundation::GlyphButton* zoomInButton() const { return m_zoomIn; }
  VornFoundation::GlyphButton* zoomToFitButton() const { return m_zoomFit; }
  VornFoundation::GlyphButton* reduceTrackHeightButton() const { return m_heightReduce; }
  VornFoundation::GlyphButton* increaseTrackHeightButton() const { return m_heightIncrease; }
  VornFoundation::GlyphButton* resetTrackHeightButton() const { return m_heightReset; }
  // "N tracks" at the end of the bottom bar: the tracks that hold clips (none while the empty content shows).
  QLabel* trackCountLabel() const { return m_trackCount; }
  static QString trackCountText(qsizetype count);

  // ---- Zoom and track height ----
  static QString zoomReadoutText(double pixelsPerSecond);
  static QString trackHeightReadoutText(double scale);
  void zoomTimeline(double factor);
  void zoomTimelineToFit();
  void adjustTrackHeight(double factor);
  void resetTrackHeight();

  // ---- Adding and removing tracks ----
  // The Add Track button's frame in this view; the popup opens below it, and only once it is known.
  void setAddTrackAnchor(const QRectF& anchor) { m_addTrackAnchor = anchor; }
  const QRectF& addTrackAnchor() const { return m_addTrackAnchor; }
  bool isAddTrackPopupShown() const { return m_showAddTrackPopup; }
  void setAddTrackPopupShown(bool shown);
  void addTrackFromPopup(Track::TrackType type);
  // The removal command: asks for confirmation of the selected track's removal, when it may go.
  void requestSelectedTrackRemoval();
  const std::optional<Track>& trackPendingRemoval() const { return m_trackPendingRemoval; }
  VornFoundation::VornConfirmationModal* removalConfirmation() const;
  static QString trackRemovalTitle(const Track& track);
  static QString trackRemovalMessage(const Track& track);
  void confirmTrackRemoval();
  void cancelTrackRemoval();

  // ---- The voice-over take ----
  // The editor's take session; its heads-up panel opens below the Record Voice Over button's frame (in this
  // view) while a take runs, and closing it cancels a take still counting in or refused.
  void setVoiceOverSession(TimelineVoiceOverSession* session);
  void setRecordVoiceOverAnchor(const QRectF& anchor);
  bool isRecordHUDShown() const;
  void closeRecordHUD();

  // ---- The marquee on the grid below the rows (x from the clip area's left, y from the last row's bottom) ----
  void marqueeDragChanged(QPointF startLocation, QPointF location, Qt::KeyboardModifiers modifiers);
  void marqueeDragEnded(QPointF translation, Qt::KeyboardModifiers modifiers);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void buildBottomBar();
  void rebuildRows();
  // The keyboard from one lane to the nearest clip of the next lane with clips above (-1) or below (+1).
  void moveKeyboardToAdjacentTrack(const QUuid& fromTrackID, int step, double time);
  // The keyboard to the lane holding the clip, with the clip current.
  void focusClip(const QUuid& clipID);
  void relayoutArea();
  void recordFrame();
  void refreshControls();
  void updateHint();
  void endReorderCursor();
  void closeRemovalConfirmation();
  double rowsHeight() const;
  double rulerHeight() const;
  void installMonitors();
  void removeMonitors();

  TimelineState& m_state;
  TrackRowServices& m_services;
  bool m_isActive;
  bool m_presentsEmptyContent;

  TimelineEventFrameStore m_frame;
  std::unique_ptr<TimelineViewportMotion> m_motion;
  TimelineInputMonitor* m_monitor = nullptr;
  TimelineTrackRevealCoordinator* m_reveal = nullptr;
  TimelinePlaybackFollower* m_follower = nullptr;
  TimelineDropDelegate* m_drop = nullptr;

  QWidget* m_topBar = nullptr;
  QWidget* m_area = nullptr;
  QWidget* m_column = nullptr;
  RulerView* m_ruler = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_content = nullptr;
  QVBoxLayout* m_rowsLayout = nullptr;
  QWidget* m_filler = nullptr;
  QWidget* m_hint = nullptr;
  PlayheadView* m_playhead = nullptr;
  TimelineAreaOverlay* m_overlay = nullptr;
  TimelineHorizontalScrollbar* m_scrollbar = nullptr;
  QWidget* m_bottomBar = nullptr;
  QHash<QUuid, TrackRowView*> m_rows;

  TimelineReadout* m_zoomReadout = nullptr;
  TimelineReadout* m_heightReadout = nullptr;
  VornFoundation::GlyphButton* m_zoomOut = nullptr;
  VornFoundation::GlyphButton* m_zoomIn = nullptr;
  VornFoundation::GlyphButton* m_zoomFit = nullptr;
  VornFoundation::GlyphButton* m_heightReduce = nullptr;
  VornFoundation::GlyphButton* m_heightIncrease = nullptr;
  VornFoundation::GlyphButton* m_heightReset = nullptr;
  QLabel* m_trackCount = nullptr;

  void refreshRecordHUD();

  bool m_showAddTrackPopup = false;
  QPointer<TimelineVoiceOverSession> m_voiceOverSession;
  QRectF m_recordVoiceOverAnchor;
  VornFoundation::OverlayAttachment* m_recordHUD = nullptr;
  QRectF m_addTrackAnchor;
  VornFoundation::OverlayAttachment* m_addTrackPopup = nullptr;
  std::optional<Track> m_trackPendingRemoval;
  QPointer<VornFoundation::VornConfirmationModal> m_removal;
};

}  // namespace vorn

#pragma once

#include "model/Track.h"
#include "model/TrimRules.h"
#include "timeline/TimelinePointerDrag.h"
#include "timeline/tracks/TrackRowModel.h"
#include "timeline/tracks/TrackTrimKeys.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QMenu;
class QTimer;
class QVariantAnimation;

namespace vorn {

class TimelineState;
class TrackPreviewLoader;
namespace TransitionJunctions {
struct LaneFacts;
}
class TrackRowServices;

// The lane of one track row: paints the track's clips, lights trim handles under the pointer, sets the
// hover cursor and exposes every clip and handle to assistive technology. It owns the lane's preview
// loaders and junction-key bookkeeping; the row around it decides its height and reveal.
class TrackLaneView final : public QWidget {
  Q_OBJECT

 public:
  // Runs `job` once after `delay` on the main thread; tests pass a manual one.
  using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> job)>;

  static constexpr std::chrono::milliseconds kTrimGlowDuration{160};
  static constexpr std::chrono::milliseconds kAttachHighlightFade{180};
  static constexpr std::chrono::milliseconds kAttachHighlightHold{2000};
  static constexpr double kAttachHighlightFadeSeconds = 0.22;

  TrackLaneView(Track track, TimelineState& state, TrackRowServices& services, QWidget* parent = nullptr);
  ~TrackLaneView() override;

  void setScheduler(Scheduler scheduler);

  const Track& track() const { return m_track; }
  void setTrack(Track track);
  // Width of the lane's viewport as the timeline view measures it; -1 follows the widget's own width.
  void setContentWidth(double width);
  double contentWidth() const;

  TrackLaneWindow laneWindow() const;
  double laneX(double time) const;

  double hoverX() const { return m_hoverX; }
  const std::optional<TimelineTrimHoverTarget>& trimHoverTarget() const { return m_trimHoverTarget; }
  const std::optional<TimelineTrimHoverTarget>& trimRenderTarget() const { return m_trimRenderTarget; }
  // The stored glow: the end value of the running fade.
  double trimHoverGlow() const { return m_trimHoverGlow; }
  // The glow the lane paints at this moment of the fade.
  double displayedTrimHoverGlow() const { return m_displayedGlow; }

  // Hover over the lane: a point, or none when the pointer left.
  void handleLaneHover(std::optional<QPointF> point);
  void updateTrimHover(std::optional<double> x);

  const QSet<QString>& knownTransitionButtonKeys() const { return m_knownKeys.keys(); }
  const QSet<QString>& recentlyAttachedTransitionButtonKeys() const { return m_recentlyAttached; }
  void markTransitionButtonAttached(const QString& key);
  QList<TimelineJunctionInteraction::JunctionHit> junctionHitTargets() const;
  // How far a junction button has faded in (0 hidden, 1 shown); a button first painted starts settled.
  double junctionButtonAppearance(const QString& key) const;

  QSet<QUuid> starvedTransitionIDs() const;
  bool isInitialContentReady() const;
  TrackPreviewLoader& previewLoader() { return *m_loader; }
  const TrackPreviewLoader& previewLoader() const { return *m_loader; }

  // One clip element and its two handle elements for every clip of the render range, in track order.
  std::vector<ClipAccessibilityElement> accessibilityElements() const;
  void selectOnlyClip(const QUuid& clipID);
  bool isClipSelected(const QUuid& clipID) const;

  // Draws the whole lane into `painter` at `size`; paintEvent and tests share it.
  void drawLane(QPainter& painter, const QSizeF& size) const;

  // ---- The clip gesture: select, move, trim, roll, marquee ----

  // Milliseconds on a monotonic clock; the double-click test reads it. Tests pass a manual one.
  using Clock = std::function<qint64()>;
  struct LastClipClick {
    QUuid clipID;
    qint64 atMs = 0;
  };
  void setClock(Clock clock);
  bool dragStarted() const { return m_dragStarted; }
  const std::optional<LastClipClick>& lastClipClick() const { return m_lastClipClick; }
  // Asked during a move of one clip with the pointer's y in the timeline's content space, so the
  // timeline view can carry the clip to the lane under the pointer.
  std::function<void(double contentY)> onRetargetClipMove;
  // A click that lands on a shown junction; the junction buttons act on it.
  std::function<void(const TimelineTransitionJunction&)> onJunctionActivated;

  // The committed forms of a trim: the timeline unchanged when the clip or its track is gone, or when
  // nothing of the clip would remain.
  static Timeline timelineApplyingLeftTrim(const Timeline& timeline, const ClipDragState& drag,
                                           const EditOperations::TrimSource& source);
  static Timeline timelineApplyingRightTrim(const Timeline& timeline, const ClipDragState& drag,
                                            const EditOperations::TrimSource& source, double newDuration);

  // ---- The keyboard ----
  //
  // The lane is a Tab stop (a click leaves the focus where it was) with one current stop: a clip, or on a video
  // or audio lane the join after a clip. Left and Right walk the stops, Up and Down go to the nearest clip of the
  // next lane with clips; Space or Return selects the clip as a click does, or on a join adds its transition as
  // the join's button does; the trim keys (TrackTrimKeys) move the clip's end or start by a frame or a second. The
  // stop wears the focus ring and is the focused element on the bus.

  struct KeyStop {
    QUuid clipID;
    // Set on a join: its incoming clip (clipID is the outgoing one).
    std::optional<QUuid> toClipID;
    bool isJunction() const { return toClipID.has_value(); }
    friend bool operator==(const KeyStop&, const KeyStop&) = default;
  };
  // The stops in lane order: each clip, then the join after it.
  QList<KeyStop> keyStops() const;
  const std::optional<KeyStop>& keyStop() const { return m_keyStop; }
  // Puts the keyboard on the clip when the lane holds it; false otherwise.
  bool setKeyStopClip(const QUuid& clipID);
  // Puts the keyboard on the clip nearest the time; false on a lane without clips.
  bool setKeyStopNear(double time);
  // The accessibility identifier of the stop's element; empty without a stop.
  QString keyStopIdentifier() const;
  // Up (-1) or Down (+1) pressed on the lane, with the time of its stop: the timeline view moves the keyboard on.
  std::function<void(int step, double time)> onMoveToAdjacentTrack;
  // What the lane tells a screen reader of its keys.
  static QString keyboardHelp();

  // ---- The context menu ----

  // The menu for the clip body under hoverX, the lane's adjustment-layer item, or null when there is
  // nothing to offer (a text lane's empty space).
  QMenu* buildContextMenu(QWidget* parent);
  // Shows a built menu; tests replace it to read the menu without running its event loop.
  std::function<void(QMenu& menu, const QPoint& globalPosition)> menuPresenter;
  void insertAdjustmentLayerAtHover();

 Q_SIGNALS:
  void initialContentReadyChanged(bool ready);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void appear();
  void refresh();
  void refreshPreviews();
  void refreshReadiness();
  void handleTransitionButtonKeysChange(const QSet<QString>& old, const QSet<QString>& now);
  void setTrimHoverGlow(double glow);
  void clearTrimRenderTargetIfIdle(const std::optional<TimelineTrimHoverTarget>& captured);
  void releaseAttachHighlight(const QString& key);
  void placeEmptyStartCue();
  void notifyAccessibility();
  // Keeps the stop on the lane's stops (a clip deleted or split, a join gone) and tells of a move.
  void validateKeyStop();
  void moveKeyStop(std::optional<KeyStop> stop);
  void announceKeyStop();
  bool claimsKey(const QKeyEvent& event) const;
  void activateKeyStop();
  void trimKeyStop(const TrackTrimKeys::Trim& trim);
  void scrollKeyStopIntoView();
  std::optional<QRectF> keyStopRect() const;
  void drawKeyStopRing(QPainter& painter, const QSizeF& size) const;

  struct DragValue {
    QPointF startLocation;
    QPointF location;
    QPointF translation;
    Qt::KeyboardModifiers modifiers;
  };
  void handleClipDragChanged(const DragValue& value);
  void handleClipDragEnded(const DragValue& value);
  void beginClipDrag(const DragValue& value);
  void beginTrim(const QUuid& clipID, ClipTrimEdge edge);
  void beginRoll(const TimelineJunctionInteraction::Routing& routing);
  void updateClipDrag(const DragValue& value);
  void handleClipClick(const DragValue& value);
  void commitClipDrag(const ClipDragState& drag);
  void finishClipDrag();
  void cancelClipGesture();
  bool isDoubleClick(const QUuid& clipID) const;
  QSet<QUuid> snapCandidateTrackIDs(const ClipDragState& drag) const;
  static QSet<QUuid> draggedClipIDs(const ClipDragState& drag);
  std::optional<TimelineTransitionJunction> junction(const QPointF& point) const;
  EditOperations::TrimSource clipTrimSource(const QUuid& clipID) const;
  int trackIndex() const;
  void addClipMenuItems(QMenu& menu, const Clip& clip);

  void drawBackground(QPainter& painter, const QSizeF& size) const;
  void drawClips(QPainter& painter, const QSizeF& size, const TrackLaneWindow& window,
                 const QList<TimelineTransitionJunction>& junctions) const;
  void drawClipBody(QPainter& painter, const Clip& clip, bool isSelected, std::optional<ClipTrimEdge> trimEdge,
                    bool isTrackHidden, const QRectF& rect, const QRectF& visibleRect, double laneWidth) const;
  void drawTrimGlow(QPainter& painter, const QRectF& rect, ClipTrimEdge edge, const QColor& base) const;
  void drawTransitionBlocks(QPainter& painter, const QList<TimelineTransitionJunction>& junctions,
                            double laneHeight) const;
  TransitionJunctions::LaneFacts junctionLaneFacts(double laneHeight) const;
  void drawJunctionButtons(QPainter& painter, const QList<TimelineTransitionJunction>& junctions,
                           const QSizeF& size) const;
  void drawDropPreview(QPainter& painter, double laneHeight) const;
  void drawVoiceOverRecording(QPainter& painter, const QSizeF& size) const;

  Track m_track;
  TimelineState& m_state;
  TrackRowServices& m_services;
  TrackPreviewLoader* m_loader = nullptr;
  Scheduler m_scheduler;
  double m_contentWidth = -1;
  bool m_appeared = false;
  bool m_ready = false;

  double m_hoverX = 0;

  bool m_dragStarted = false;
  std::optional<LastClipClick> m_lastClipClick;
  // The press of the gesture in progress, in lane coordinates.
  std::optional<QPointF> m_pressLocation;
  bool m_ownsMarquee = false;
  TimelinePointerDrag m_pointer;
  Clock m_clock;
  std::optional<TimelineTrimHoverTarget> m_trimHoverTarget;
  std::optional<TimelineTrimHoverTarget> m_trimRenderTarget;
  double m_trimHoverGlow = 0;
  double m_displayedGlow = 0;
  QVariantAnimation* m_glowAnimation = nullptr;

  // Junction buttons fade and scale in and out; the lane repaints until every fade has settled.
  struct JunctionFade {
    double from = 0;
    double to = 0;
    qint64 startMs = 0;
  };
  double junctionFadeValue(const JunctionFade& fade) const;
  mutable QHash<QString, JunctionFade> m_junctionFades;
  QTimer* m_junctionFadeFrames = nullptr;
  QSet<QString> m_nearJunctionKeys;

  // The transition button keys of the lane's track as it was at some moment, made only when first asked for: a long
  // lane has thousands of junctions, and most lanes never change theirs.
  class JunctionKeys {
   public:
    JunctionKeys() = default;
    explicit JunctionKeys(Track track) : m_track(std::move(track)), m_keys(std::nullopt) {}
    explicit JunctionKeys(QSet<QString> keys) : m_keys(std::move(keys)) {}
    const QSet<QString>& keys() const;

   private:
    std::optional<Track> m_track;
    mutable std::optional<QSet<QString>> m_keys = QSet<QString>();
  };
  JunctionKeys m_transitionKeys;
  JunctionKeys m_knownKeys;
  QSet<QString> m_recentlyAttached;
  QHash<QString, int> m_attachGeneration;

  QWidget* m_emptyStartCue = nullptr;
  std::optional<KeyStop> m_keyStop;
  // Where the stop was last: a lane that loses its stop's clip goes to the clip nearest it.
  double m_keyStopTime = 0;

  // Painted media faces by clip: scrolling only moves a face, so it is painted once and then copied.
  struct FaceKey {
    QSizeF localSize;
    QPointF localOrigin;
    double devicePixelRatio = 1;
    bool isSelected = false;
    bool isMissing = false;
    QRgb base = 0;
    qint64 look = 0;
    QString name;
    // Bumped by every stored waveform or filmstrip, so a new preview repaints the faces.
    quint64 previewRevision = 0;
    double pixelsPerSecond = 0;
    double sourceStart = 0;
    double sourceDuration = 0;
    friend bool operator==(const FaceKey&, const FaceKey&) = default;
  };
  struct FaceEntry {
    FaceKey key;
    QImage image;
    quint64 usedInPaint = 0;
  };
  void drawMediaFace(QPainter& painter, const Clip& clip, bool isSelected, const QColor& base, bool missing,
                     const QRectF& rect, const QRectF& visibleRect, double laneWidth) const;
  mutable QHash<QUuid, FaceEntry> m_faceCache;
  mutable quint64 m_paintCount = 0;
};

}  // namespace vorn

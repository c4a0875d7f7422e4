#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace vorn::VornFoundation {

// Interaction layers of a window, lowest first. A layer of a higher level lies above every layer of a lower one.
enum class InteractionLevel : int {
  editorBarrier = 100,
  modal = 400,
  fullscreen = 500,
  popup = 600,
  notification = 700,
};

// The level of a raw value, or none for a number that names no level.
std::optional<InteractionLevel> interactionLevelFromRaw(int raw);

// Who an event at a point belongs to: the content (surface) of a layer, the backdrop of a layer, or the base
// content under every layer.
class InteractionDisposition {
 public:
  enum class Kind { surface, backdrop, base };

  static InteractionDisposition surface(const QUuid& layerID) { return {Kind::surface, layerID}; }
  static InteractionDisposition backdrop(const QUuid& layerID) { return {Kind::backdrop, layerID}; }
  static InteractionDisposition base() { return {Kind::base, QUuid()}; }

  Kind kind() const { return m_kind; }
  // The layer of a surface or backdrop; null for base.
  const QUuid& layerID() const { return m_layerID; }

  bool operator==(const InteractionDisposition& other) const = default;

 private:
  InteractionDisposition(Kind kind, const QUuid& layerID) : m_kind(kind), m_layerID(layerID) {}

  Kind m_kind;
  QUuid m_layerID;
};

// Pointer-button events (presses, drags, releases) and scroll-wheel events are classified apart: a blocker may let
// scrolls through while it takes presses.
enum class InteractionEventKind { pointer, scroll };

// A window is its top-level QWidget; window coordinates are that widget's coordinates (origin at the top left).
using InteractionWindowID = const QWidget*;

// Rectangle-contains-point as every interaction query uses it: the rectangle is normalised, its minimum edges are
// inside, its maximum edges outside, and an empty rectangle contains nothing.
bool interactionRectContains(const QRectF& rect, const QPointF& point);

// The arbiter of one window's interaction layers: modals, fullscreen overlays, popups and notifications register
// their surfaces, blockers and outside-interaction observers here, and everything that takes mouse or scroll events
// of the window itself (the router, the canvas, the timeline, the event shield) asks it who owns a point. The
// window's root keeps it; a process-wide table finds it from the window without keeping it alive.
//
// Main thread only; changes notify nobody. Callbacks run after the coordinator has updated its own state, so they
// may register or remove layers.
class WindowInteractionCoordinator final : public QObject {
 public:
  struct Blocker {
    QRectF frame;                     // the claimed rectangle
    QList<QRectF> passthroughFrames;  // holes in the claim
    bool swallowsScroll = false;      // whether scrolls in the claim belong to the backdrop
    std::function<void()> onPrimaryClick;
  };

  struct PassThroughObserver {
    QList<QRectF> excludedFrames;  // where a press or scroll does not count as outside
    bool dismissOnPointerDown = true;
    bool dismissOnScroll = true;
    std::function<void()> onOutsideInteraction;
  };

  struct Entry {
    InteractionLevel level = InteractionLevel::modal;
    std::uint64_t presentationOrder = 0;  // order of first registration; larger is presented later
    InteractionWindowID windowID = nullptr;
    std::optional<Blocker> blocker;
    std::optional<PassThroughObserver> passThroughObserver;
    QHash<QUuid, QRectF> surfaces;  // one rectangle per reporting view

    bool holdsAnything() const { return blocker || passThroughObserver || !surfaces.isEmpty(); }
  };

  explicit WindowInteractionCoordinator(QObject* parent = nullptr);
  ~WindowInteractionCoordinator() override;

  const QHash<QUuid, Entry>& entries() const { return m_entries; }
  std::uint64_t nextPresentationOrder() const { return m_nextPresentationOrder; }

  // The entry to store for a layer: the stored one with level and window replaced, or a new one with the next
  // presentation order.
  Entry makeEntry(const QUuid& id, InteractionLevel level, InteractionWindowID windowID);
  // Stores the entry, or removes the layer when the entry holds nothing.
  void storeOrRemove(Entry entry, const QUuid& id);

  void setBlocker(Blocker blocker, const QUuid& id, InteractionLevel level, InteractionWindowID windowID);
  void removeBlocker(const QUuid& id);
  void setSurface(const QRectF& frame, const QUuid& surfaceID, const QUuid& ownerID, InteractionLevel level,
                  InteractionWindowID windowID);
  void removeSurface(const QUuid& surfaceID, const QUuid& ownerID);
  void setPassThroughObserver(PassThroughObserver observer, const QUuid& id, InteractionLevel level,
                              InteractionWindowID windowID);
  void removePassThroughObserver(const QUuid& id);

  // Every entry, topmost first: higher level first, then the later presentation.
  std::vector<std::pair<QUuid, Entry>> sortedEntries() const;

  InteractionDisposition disposition(const QPointF& point, InteractionWindowID windowID,
                                     InteractionEventKind kind) const;
  // Fires the window's topmost outside-interaction observer when the event lands outside its layer, removing it
  // first (observers are one-shot). Returns whether one fired; the event itself goes on either way.
  bool notifyOutsideInteraction(InteractionWindowID windowID, InteractionEventKind kind, const QPointF& point);
  // Runs the backdrop's primary-click action when the point is a backdrop. Returns whether it is one.
  bool handleBackdropPrimaryClick(InteractionWindowID windowID, const QPointF& point);

  // The live coordinator registered for a window, or null (a dead slot is dropped on the way).
  static WindowInteractionCoordinator* registered(const QWidget* window);
  // Whether a layer strictly above `level` owns the point in that window (a surface or a backdrop of it).
  static bool isCovered(const QWidget* window, InteractionEventKind kind, InteractionLevel level, const QPointF& point);

 private:
  std::vector<std::pair<QUuid, const Entry*>> sortedEntryPointers() const;

  QHash<QUuid, Entry> m_entries;
  std::uint64_t m_nextPresentationOrder = 0;
};

// The process-wide table from a window to its coordinator. It refers to coordinators weakly.
class WindowInteractionRegistry {
 public:
  // The window's slot now refers to `coordinator`, replacing any earlier one.
  static void registerCoordinator(WindowInteractionCoordinator* coordinator, const QWidget* window);
  // Removes the window's slot only while it still refers to that very coordinator.
  static void unregisterCoordinator(WindowInteractionCoordinator* coordinator, const QWidget* window);
  // Whether the table holds a slot for the window, alive or not.
  static bool hasSlot(const QWidget* window);
};

}  // namespace vorn::VornFoundation

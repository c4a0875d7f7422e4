/*
 * Decides which interaction layer owns a point in a window. Each layer is one entry, keyed by its
 * ID, that gathers an optional blocker, any number of surface rectangles and an optional outside
 * observer. Setters take a copy of the entry from makeEntry(), change one part and hand it to
 * storeOrRemove(), which drops entries holding nothing. Queries walk the entries from the topmost
 * down and skip those of other windows. A table shared by the whole process maps windows to
 * coordinators for the static lookups.
 */
#include "design/interaction/WindowInteractionCoordinator.h"

#include "platform/MainThread.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace vorn::VornFoundation {

// Lists the known levels one by one, because a plain cast would also accept numbers that name no
// level.
std::optional<InteractionLevel> interactionLevelFromRaw(int raw) {
  switch (raw) {
    case int(InteractionLevel::editorBarrier):
    case int(InteractionLevel::modal):
    case int(InteractionLevel::fullscreen):
    case int(InteractionLevel::popup):
    case int(InteractionLevel::notification):
      return InteractionLevel(raw);
    default:
      return std::nullopt;
  }
}

bool interactionRectContains(const QRectF& rect, const QPointF& point) {
  // QRectF::contains counts the maximum edges in, and a zero-width rectangle as a line that contains its points.
  const QRectF r = rect.normalized();
  // Written as a negated comparison so that a NaN size is refused along with zero. After
  // normalized(), a rectangle with a negative width counts as the same area with its edges
  // swapped.
  if (!(r.width() > 0) || !(r.height() > 0)) return false;
  return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom();
}

namespace {

bool anyContains(const QList<QRectF>& rects, const QPointF& point) {
  return std::any_of(rects.begin(), rects.end(), [&](const QRectF& r) { return interactionRectContains(r, point); });
}

bool anySurfaceContains(const QHash<QUuid, QRectF>& surfaces, const QPointF& point) {
  for (auto it = surfaces.cbegin(); it != surfaces.cend(); ++it) {
    if (interactionRectContains(it.value(), point)) return true;
  }
  return false;
}

// Keys are compared by address and not dereferenced here. The values turn null when a coordinator
// dies, but their slots stay until registered() or unregisterCoordinator() removes them or a new
// registration replaces them.
QHash<const QWidget*, QPointer<WindowInteractionCoordinator>>& windowTable() {
  static QHash<const QWidget*, QPointer<WindowInteractionCoordinator>> table;
  return table;
}

}  // namespace

WindowInteractionCoordinator::WindowInteractionCoordinator(QObject* parent) : QObject(parent) { assertMainThread(); }

WindowInteractionCoordinator::~WindowInteractionCoordinator() { assertMainThread(); }

// Returns a copy that takes effect only once storeOrRemove() puts it back. A known layer keeps its
// presentation order: if A got 1 and B got 2, updating A leaves it at 1, so B stays above it on
// the same level. Level and window are overwritten for the whole entry, so the latest caller
// decides them for all its parts.
WindowInteractionCoordinator::Entry WindowInteractionCoordinator::makeEntry(const QUuid& id, InteractionLevel level,
                                                                            InteractionWindowID windowID) {
  assertMainThread();
  auto found = m_entries.constFind(id);
  if (found != m_entries.cend()) {
    Entry entry = found.value();
    entry.level = level;
    entry.windowID = windowID;
    return entry;
  }
  ++m_nextPresentationOrder;  // unsigned, so it wraps
  Entry entry;
  entry.level = level;
  entry.presentationOrder = m_nextPresentationOrder;
  entry.windowID = windowID;
  return entry;
}

void WindowInteractionCoordinator::storeOrRemove(Entry entry, const QUuid& id) {
  assertMainThread();
  if (entry.holdsAnything()) {
    m_entries.insert(id, std::move(entry));
  } else {
    // Removal also forgets the presentation order, so a layer that comes back later counts as
    // newly presented and goes above its peers.
    m_entries.remove(id);
  }
}

void WindowInteractionCoordinator::setBlocker(Blocker blocker, const QUuid& id, InteractionLevel level,
                                              InteractionWindowID windowID) {
  Entry entry = makeEntry(id, level, windowID);
  entry.blocker = std::move(blocker);
  storeOrRemove(std::move(entry), id);
}

void WindowInteractionCoordinator::removeBlocker(const QUuid& id) {
  assertMainThread();
  const auto found = m_entries.find(id);
  if (found == m_entries.end()) return;
  found->blocker.reset();
  if (!found->holdsAnything()) m_entries.erase(found);
}

void WindowInteractionCoordinator::setSurface(const QRectF& frame, const QUuid& surfaceID, const QUuid& ownerID,
                                              InteractionLevel level, InteractionWindowID windowID) {
  Entry entry = makeEntry(ownerID, level, windowID);
  // Reporting the same surface again replaces its rectangle, while other surfaces of the owner are
  // kept.
  entry.surfaces.insert(surfaceID, frame);
  storeOrRemove(std::move(entry), ownerID);
}

void WindowInteractionCoordinator::removeSurface(const QUuid& surfaceID, const QUuid& ownerID) {
  assertMainThread();
  auto found = m_entries.constFind(ownerID);
  if (found == m_entries.cend()) return;
  Entry entry = found.value();
  entry.surfaces.remove(surfaceID);
  storeOrRemove(std::move(entry), ownerID);
}

void WindowInteractionCoordinator::setPassThroughObserver(PassThroughObserver observer, const QUuid& id,
                                                          InteractionLevel level, InteractionWindowID windowID) {
  Entry entry = makeEntry(id, level, windowID);
  entry.passThroughObserver = std::move(observer);
  storeOrRemove(std::move(entry), id);
}

void WindowInteractionCoordinator::removePassThroughObserver(const QUuid& id) {
  assertMainThread();
  auto found = m_entries.constFind(id);
  if (found == m_entries.cend()) return;
  Entry entry = found.value();
  entry.passThroughObserver.reset();
  storeOrRemove(std::move(entry), id);
}

// Higher levels come first, and within a level the later presented: level 20 with order 1 precedes
// level 10 with order 5, which precedes level 10 with order 3. The pointers lead into m_entries,
// so they must not be used after an entry is added or removed.
std::vector<std::pair<QUuid, const WindowInteractionCoordinator::Entry*>>
WindowInteractionCoordinator::sortedEntryPointers() const {
  assertMainThread();
  std::vector<std::pair<QUuid, const Entry*>> sorted;
  sorted.reserve(size_t(m_entries.size()));
  for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) sorted.emplace_back(it.key(), &it.value());
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    if (a.second->level != b.second->level) return int(a.second->level) > int(b.second->level);
    return a.second->presentationOrder > b.second->presentationOrder;
  });
  return sorted;
}

// Copies the entries, so the result stays usable when the layers change afterwards.
std::vector<std::pair<QUuid, WindowInteractionCoordinator::Entry>> WindowInteractionCoordinator::sortedEntries() const {
  std::vector<std::pair<QUuid, Entry>> sorted;
  for (const auto& [id, entry] : sortedEntryPointers()) sorted.emplace_back(id, *entry);
  return sorted;
}

// The first layer with a claim on the point decides. A layer whose surfaces miss the point and
// whose blocker is absent, lies elsewhere, has a passthrough hole there or lets the scroll by
// leaves the decision to the layers below. With no claim at all the point belongs to the base
// content.
InteractionDisposition WindowInteractionCoordinator::disposition(const QPointF& point, InteractionWindowID windowID,
                                                                 InteractionEventKind kind) const {
  for (const auto& [id, entry] : sortedEntryPointers()) {
    if (entry->windowID != windowID) continue;
    // A layer's own content comes before its blocker, so a whole-window blocker still lets its surface work.
    if (anySurfaceContains(entry->surfaces, point)) return InteractionDisposition::surface(id);
    if (!entry->blocker) continue;
    const Blocker& blocker = *entry->blocker;
    if (!interactionRectContains(blocker.frame, point)) continue;
    if (anyContains(blocker.passthroughFrames, point)) continue;
    if (kind == InteractionEventKind::scroll && !blocker.swallowsScroll) continue;
    return InteractionDisposition::backdrop(id);
  }
  return InteractionDisposition::base();
}

bool WindowInteractionCoordinator::notifyOutsideInteraction(InteractionWindowID windowID, InteractionEventKind kind,
                                                            const QPointF& point) {
  const Entry* topmost = nullptr;
  QUuid topmostID;
  for (const auto& [id, entry] : sortedEntryPointers()) {
    if (entry->windowID == windowID && entry->passThroughObserver) {
      topmost = entry;
      topmostID = id;
      break;
    }
  }
  // Only the topmost observer is asked; the ones below wait for an event it lets by.
  if (!topmost) return false;
  const PassThroughObserver& observer = *topmost->passThroughObserver;
  const bool fires = kind == InteractionEventKind::scroll ? observer.dismissOnScroll : observer.dismissOnPointerDown;
  if (!fires) return false;
  if (anySurfaceContains(topmost->surfaces, point)) return false;
  if (anyContains(observer.excludedFrames, point)) return false;
  // Copied out first, because `observer` refers into the entry that the next line changes or
  // removes.
  std::function<void()> action = observer.onOutsideInteraction;
  // Removed before the action runs, so the action may register a new observer without losing it,
  // and an event handled during the action cannot fire this one again.
  removePassThroughObserver(topmostID);
  if (action) action();
  // True means the observer was used up, even if it had no action to call.
  return true;
}

bool WindowInteractionCoordinator::handleBackdropPrimaryClick(InteractionWindowID windowID, const QPointF& point) {
  const InteractionDisposition found = disposition(point, windowID, InteractionEventKind::pointer);
  if (found.kind() != InteractionDisposition::Kind::backdrop) return false;
  std::function<void()> click;
  auto entry = m_entries.constFind(found.layerID());
  // The callback is copied, so it may remove its own blocker or layer while it runs. A backdrop
  // without a callback still reports the click as handled.
  if (entry != m_entries.cend() && entry->blocker) click = entry->blocker->onPrimaryClick;
  if (click) click();
  return true;
}

WindowInteractionCoordinator* WindowInteractionCoordinator::registered(const QWidget* window) {
  assertMainThread();
  auto& table = windowTable();
  auto found = table.find(window);
  if (found != table.end() && found.value()) return found.value().data();
  // Clears a slot whose coordinator has died; does nothing if the window had none.
  table.remove(window);
  return nullptr;
}

// Surfaces and backdrops cover alike; what counts is the level of the layer found at the point.
// With that layer at level 20, a caller at 10 is covered and a caller at 20 is not. A missing
// window or coordinator means nothing covers.
bool WindowInteractionCoordinator::isCovered(const QWidget* window, InteractionEventKind kind, InteractionLevel level,
                                             const QPointF& point) {
  if (!window) return false;
  WindowInteractionCoordinator* coordinator = registered(window);
  if (!coordinator) return false;
  const InteractionDisposition found = coordinator->disposition(point, window, kind);
  if (found.kind() == InteractionDisposition::Kind::base) return false;
  auto entry = coordinator->m_entries.constFind(found.layerID());
  if (entry == coordinator->m_entries.cend()) return false;
  // Only a strictly higher layer covers; the same level does not.
  return int(level) < int(entry->level);
}

void WindowInteractionRegistry::registerCoordinator(WindowInteractionCoordinator* coordinator, const QWidget* window) {
  assertMainThread();
  // A later registration for the same window replaces the earlier one.
  windowTable().insert(window, QPointer<WindowInteractionCoordinator>(coordinator));
}

void WindowInteractionRegistry::unregisterCoordinator(WindowInteractionCoordinator* coordinator,
                                                      const QWidget* window) {
  assertMainThread();
  auto& table = windowTable();
  auto found = table.find(window);
  // Removes the slot only if it still belongs to this coordinator. When a new coordinator has
  // registered for the window before the old one unregisters, the new one stays in place.
  if (found != table.end() && found.value() && found.value().data() == coordinator) table.erase(found);
}

// Tells whether a slot exists, not whether its coordinator is alive: it stays true after the
// coordinator dies, until the slot is cleared.
bool WindowInteractionRegistry::hasSlot(const QWidget* window) {
  assertMainThread();
  return windowTable().contains(window);
}

}  // namespace vorn::VornFoundation

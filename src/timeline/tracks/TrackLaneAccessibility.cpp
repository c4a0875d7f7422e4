/*
 * Presents the elements of a track lane, which are not widgets, to screen readers as children of
 * the lane. The factory gives each lane an interface whose child queries first call sync(),
 * matching the registered children to the lane's present list by identifier. Each child then looks
 * its own element up in the lane whenever it is asked something. The factory must be installed
 * before a lane is first queried, and announceTrackLaneFocus() relies on it to find the child that
 * has the focus.
 */
#include "timeline/tracks/TrackLaneAccessibility.h"

#include "timeline/tracks/TrackLaneView.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QPointer>

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vorn {

namespace {

// One clip or handle of a lane, read afresh from the lane on every question so it never goes stale. One the lane no
// longer lists (a join's button hides as the keyboard moves on to the clip) answers a while longer as it was last
// listed, neither shown nor focused: a screen reader asks about what it was just told of (the focus leaving it).
class LaneElementAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  LaneElementAccessible(TrackLaneView* lane, QString identifier) : m_lane(lane), m_identifier(std::move(identifier)) {}

  // Once element() has found it, an element stays valid after leaving the list, for as long as the
  // lane lives. One that was never found has no last copy and is not valid.
  bool isValid() const override { return m_lane && listedOrLast().has_value(); }
  // No QObject stands behind an element, so Qt knows it only by the id that sync() registers.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_lane ? m_lane->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_lane.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override {
    const auto current = listedOrLast();
    return current && current->role == ClipAccessibilityElement::Role::starvedBadge ? QAccessible::StaticText
                                                                                    : QAccessible::Button;
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    // Uses the current listing and not the last copy, so an element that has gone cannot claim
    // focus or selection.
    const auto current = element();
    if (!current) {
      state.invisible = true;
      state.offscreen = true;
      return state;
    }
    const bool takesKeys = current->role == ClipAccessibilityElement::Role::clip ||
                           current->role == ClipAccessibilityElement::Role::junction;
    if (!takesKeys) return state;
    state.focusable = true;
    // The lane widget holds the real keyboard focus; its key stop says which element that focus
    // stands for, so both have to match.
    state.focused = m_lane->hasFocus() && m_lane->keyStopIdentifier() == m_identifier;
    if (current->role == ClipAccessibilityElement::Role::clip) {
      state.selectable = true;
      state.selected = m_lane->isClipSelected(current->clipID);
    }
    return state;
  }
  void setText(QAccessible::Text, const QString&) override {}

  QString text(QAccessible::Text kind) const override {
    const auto current = listedOrLast();
    if (!current) return {};
    switch (kind) {
      case QAccessible::Name:
        return current->label;
      case QAccessible::Description:
        // An element without a hint is described by its value.
        return current->hint.isEmpty() ? current->value : current->hint;
      case QAccessible::Value:
        return current->value;
      case QAccessible::Help:
        return current->identifier;
      default:
        return {};
    }
  }

  QRect rect() const override {
    const auto current = element();
    if (!current || !m_lane) return {};
    // Rounds outwards to whole pixels: a frame from x = 10.4 to 20.2 becomes 10 to 21, so no part
    // of the element lies outside the reported rectangle.
    const QRect local = current->frame.toAlignedRect();
    return QRect(m_lane->mapToGlobal(local.topLeft()), local.size());
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast matters with two base classes: the action interface lies at another address than
    // the object's start, and a void pointer taken from `this` directly would be read wrongly.
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override {
    const auto current = element();
    if (!current) return {};
    if (current->role == ClipAccessibilityElement::Role::clip ||
        current->role == ClipAccessibilityElement::Role::junction) {
      return {pressAction()};
    }
    return {};
  }

  void doAction(const QString& name) override {
    // This is the call's own copy, so the clip id and junction in it stay usable while the
    // activation rebuilds the lane's elements. An element no longer listed does nothing.
    const auto current = element();
    if (!current || name != pressAction()) return;
    if (current->role == ClipAccessibilityElement::Role::clip) {
      m_lane->selectOnlyClip(current->clipID);
    } else if (current->role == ClipAccessibilityElement::Role::junction && current->junction &&
               m_lane->onJunctionActivated) {
      // A copy: the activation rebuilds the lane's elements.
      const auto callback = m_lane->onJunctionActivated;
      callback(*current->junction);
    }
  }

  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  const QString& identifier() const { return m_identifier; }

 private:
  // The element as the lane lists it now.
  std::optional<ClipAccessibilityElement> element() const {
    if (!m_lane) return std::nullopt;
    for (const ClipAccessibilityElement& element : m_lane->accessibilityElements()) {
      if (element.identifier == m_identifier) {
        // Refreshed on every successful lookup, so the copy used after the element leaves is the
        // latest one seen. This is why m_last is mutable.
        m_last = element;
        return element;
      }
    }
    return std::nullopt;
  }
  std::optional<ClipAccessibilityElement> listedOrLast() const {
    if (std::optional<ClipAccessibilityElement> listed = element()) return listed;
    return m_last;
  }

  // Becomes null when the lane is destroyed, which is why the queries test it before use.
  QPointer<TrackLaneView> m_lane;
  QString m_identifier;
  mutable std::optional<ClipAccessibilityElement> m_last;
};

// Owns the registered children. m_children and m_childIDs run in parallel, so index i in both
// means the same element, and each child sits either there or in m_retired.
class TrackLaneAccessible final : public QAccessibleWidget {
 public:
  explicit TrackLaneAccessible(TrackLaneView* lane) : QAccessibleWidget(lane, QAccessible::Pane) {}

  ~TrackLaneAccessible() override {
    // Deleting by id frees the object and its registration together; a plain delete would leave Qt
    // holding a dangling entry.
    for (QAccessible::Id id : m_childIDs) QAccessible::deleteAccessibleInterface(id);
    for (const auto& [element, id] : m_retired) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override {
    sync();
    return static_cast<int>(m_children.size());
  }

  QAccessibleInterface* child(int index) const override {
    sync();
    if (index < 0 || index >= static_cast<int>(m_children.size())) return nullptr;
    return m_children[static_cast<std::size_t>(index)];
  }

  // A retired element is not among the children, so it gives -1 even though it still answers
  // questions.
  int indexOfChild(const QAccessibleInterface* child) const override {
    sync();
    for (std::size_t i = 0; i < m_children.size(); ++i) {
      if (m_children[i] == child) return static_cast<int>(i);
    }
    return -1;
  }

  // The lane's current clip or join while the lane has the keyboard.
  QAccessibleInterface* focusChild() const override {
    if (!lane()->hasFocus()) return nullptr;
    const QString current = lane()->keyStopIdentifier();
    sync();
    for (LaneElementAccessible* child : m_children) {
      if (child->identifier() == current) return child;
    }
    return nullptr;
  }

 private:
  TrackLaneView* lane() const { return static_cast<TrackLaneView*>(widget()); }

  // Keeps one registered child per element, reusing those whose identifier is still on the lane, or is again. Those
  // the lane no longer lists are kept a while (the last kRetiredElements of them), so that what a screen reader was
  // just told of still answers when it asks.
  void sync() const {
    // If the list goes from a, b, c to b, d, then b keeps its object and id, d is registered anew,
    // and a and c retire. Should a come back, it is taken from m_retired with its old id, so a
    // screen reader still knows it.
    const auto elements = lane()->accessibilityElements();
    std::vector<LaneElementAccessible*> children;
    std::vector<QAccessible::Id> ids;
    for (const ClipAccessibilityElement& element : elements) {
      LaneElementAccessible* reused = nullptr;
      for (std::size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i] && m_children[i]->identifier() == element.identifier) {
          reused = m_children[i];
          ids.push_back(m_childIDs[i]);
          // Marks the child as taken; whatever is still non-null after the loop has left the lane.
          m_children[i] = nullptr;
          break;
        }
      }
      for (auto retired = m_retired.begin(); !reused && retired != m_retired.end(); ++retired) {
        if (retired->first->identifier() != element.identifier) continue;
        reused = retired->first;
        ids.push_back(retired->second);
        // Erasing invalidates the iterator, so the loop has to be left at once.
        m_retired.erase(retired);
        break;
      }
      if (!reused) {
        reused = new LaneElementAccessible(lane(), element.identifier);
        ids.push_back(QAccessible::registerAccessibleInterface(reused));
      }
      children.push_back(reused);
    }
    for (std::size_t i = 0; i < m_children.size(); ++i) {
      if (m_children[i]) m_retired.emplace_back(m_children[i], m_childIDs[i]);
    }
    // Drops the oldest first: with 15 retired and 3 more leaving, the count reaches 18 and the
    // first two are deleted.
    while (m_retired.size() > kRetiredElements) {
      QAccessible::deleteAccessibleInterface(m_retired.front().second);
      m_retired.pop_front();
    }
    m_children = std::move(children);
    m_childIDs = std::move(ids);
  }

  static constexpr std::size_t kRetiredElements = 16;
  mutable std::vector<LaneElementAccessible*> m_children;
  mutable std::vector<QAccessible::Id> m_childIDs;
  mutable std::deque<std::pair<LaneElementAccessible*, QAccessible::Id>> m_retired;
};

// Qt tries the class names of an object from the most derived upwards, and null lets it go on to
// the next name or factory. The string must match the class's qualified name exactly.
QAccessibleInterface* trackLaneFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("vorn::TrackLaneView") && object && object->isWidgetType()) {
    return new TrackLaneAccessible(static_cast<TrackLaneView*>(object));
  }
  return nullptr;
}

}  // namespace

void announceTrackLaneFocus(TrackLaneView* lane) {
  // Skips building the children when no assistive technology is listening.
  if (!QAccessible::isActive() || !lane->hasFocus()) return;
  QAccessibleInterface* laneInterface = QAccessible::queryAccessibleInterface(lane);
  QAccessibleInterface* current = laneInterface ? laneInterface->focusChild() : nullptr;
  if (!current) return;
  // Built from the interface, since the element has no QObject to name as the source.
  QAccessibleEvent focus(current, QAccessible::Focus);
  QAccessible::updateAccessibility(&focus);
}

void installTrackLaneAccessibility() {
  // A static local is initialised once, so repeated calls add the factory only the first time.
  static const bool installed = [] {
    QAccessible::installFactory(trackLaneFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace vorn

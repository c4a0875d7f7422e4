/*
 * Lets the canvas be used from the keyboard: arrows move the selection between cards, and other
 * keys open the selected card, place it on the timeline or show its menu. The focus belongs to the
 * host's render view, not to the board, so an event filter on that view reports focus changes and
 * the board shows or hides a ring on top. attachKeyboardCommands sets up ring, filter and hotkeys,
 * and needs the host and its render view to exist already. Each hotkey's guard checks focus and
 * state at the moment of the key press.
 */
#include "canvas/board/CanvasBoard.h"
#include "canvas/renderer/CanvasCAInteractionRouter.h"
#include "canvas/renderer/CanvasCARenderView.h"
#include "canvas/renderer/CanvasCARendererHost.h"
#include "design/keyboard/Hotkey.h"
#include "design/tokens/Palette.h"
#include "editor/CanvasGeometry.h"
#include "editor/CanvasInteractionStore.h"
#include "platform/MainThread.h"

#include <QEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>

#include <cmath>
#include <limits>

namespace vorn {

namespace {

using VornFoundation::EventModifier;
using VornFoundation::EventModifiers;
using VornFoundation::HotkeyOptions;
namespace Keys = VornFoundation::Keys;

// Above the timeline's arrows and the canvas's own Return, which act while the canvas does not have the focus.
constexpr std::int64_t kKeyboardNavigationPriority = 12;

// Wide enough for the ring's 2 pixel line along the straight edges, with a pixel to spare.
constexpr int kFocusRingWidth = 3;

// The accent frame inside the canvas's edge while the canvas has the keyboard focus; the pointer goes through it,
// and it covers only its own strip, so the canvas under it never redraws for it.
class CanvasFocusRing final : public QWidget {
 public:
  // Taking no focus matters as much as letting the pointer through: focus moving to the ring would
  // leave the render view, and the ring would hide itself.
  explicit CanvasFocusRing(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("canvas.keyboardFocusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // A mask does not follow the widget's size, so it is cut again on each resize. At 100 by 80
    // the middle 94 by 74 is removed and a 3 pixel frame remains.
    setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(kFocusRingWidth, kFocusRingWidth, -kFocusRingWidth,
                                                               -kFocusRingWidth))));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::withOpacity(Palette::accent(), 0.8), 2));
    painter.setBrush(Qt::NoBrush);
    // The line is centred 1 pixel inside the edge, so along the sides its 2 pixel width covers 0
    // to 2 and stays within the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
  }
};

// Watches the render view's focus for the ring: it shows for focus the keyboard brought (Tab, Shift+Tab, a
// shortcut), not for a click, and a window coming back to the front keeps what it showed.
class FocusWatcher final : public QObject {
 public:
  // The callback gets true for focus brought by the keyboard, false for a click, and nullopt when
  // the earlier answer stands but the ring has to be refreshed. The caller installs the filter on
  // the view.
  FocusWatcher(QObject* parent, std::function<void(std::optional<bool>)> changed)
      : QObject(parent), m_changed(std::move(changed)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
          m_changed(true);
          break;
        case Qt::MouseFocusReason:
          m_changed(false);
          break;
        default:
          // Other reasons, such as the window becoming active again, do not say how the focus
          // first arrived, so the remembered answer is kept.
          m_changed(std::nullopt);
          break;
      }
    } else if (event->type() == QEvent::FocusOut) {
      // The ring hides because the view has lost the focus, not because the answer changed; that
      // is what lets it come back with the window.
      m_changed(std::nullopt);
    }
    // The event is only observed; returning true would keep it from the render view.
    return false;
  }

 private:
  std::function<void(std::optional<bool>)> m_changed;
};

QPointF cardCentre(const CanvasCard& card) { return QPointF(card.worldPosition.x, card.worldPosition.y); }

HotkeyOptions keyboardCommand(VornFoundation::KeyEquivalent key, EventModifiers modifiers,
                              std::function<bool()> isActive, const QString& label, std::function<void()> action) {
  HotkeyOptions options;
  options.key = key;
  options.modifiers = modifiers;
  options.priority = kKeyboardNavigationPriority;
  options.bypassTypingContext = false;
  options.isActive = std::move(isActive);
  options.label = label;
  options.context = QStringLiteral("Canvas");
  options.action = std::move(action);
  return options;
}

}  // namespace

// False rather than a crash while there is no host or render view, since guards and ring updates
// may ask at such a time.
bool CanvasBoard::hasKeyboardFocus() const {
  const CanvasCARenderView* view = m_host ? m_host->renderView() : nullptr;
  return view && view->hasFocus();
}

// Works out where an arrow leads without changing anything. With exactly one card selected it
// searches from that card; otherwise it picks a starting card. It returns nullopt when there are
// no cards or none lies in that direction, so the selection does not wrap around.
std::optional<QUuid> CanvasBoard::keyboardTarget(KeyboardDirection direction) const {
  if (!m_state || m_state->cards().isEmpty()) return std::nullopt;
  const QList<CanvasCard>& cards = m_state->cards();
  const QSet<QUuid>& selection = m_state->selectedCardIDs();
  const CanvasCard* from = nullptr;
  // A selected id with no card behind it leaves this null and falls through to the starting card.
  if (selection.size() == 1) from = m_state->findCard(*selection.cbegin());
  if (!from) {
    // Nothing (or several) selected: the arrows start at the card nearest the top left of the canvas.
    const CanvasCard* first = nullptr;
    // Compares centres, the topmost first and the leftmost among equal heights. On a full tie the
    // card earlier in the list stays.
    for (const CanvasCard& card : cards) {
      const QPointF c = cardCentre(card);
      if (!first || c.y() < cardCentre(*first).y() ||
          (c.y() == cardCentre(*first).y() && c.x() < cardCentre(*first).x())) {
        first = &card;
      }
    }
    return first ? std::optional<QUuid>(first->id) : std::nullopt;
  }
  const QPointF origin = cardCentre(*from);
  // A unit vector for the arrow. World y grows downwards, so up is (0, -1).
  QPointF axis;
  switch (direction) {
    case KeyboardDirection::left:
      axis = QPointF(-1, 0);
      break;
    case KeyboardDirection::right:
      axis = QPointF(1, 0);
      break;
    case KeyboardDirection::up:
      axis = QPointF(0, -1);
      break;
    case KeyboardDirection::down:
      axis = QPointF(0, 1);
      break;
  }
  // The nearest card ahead within 45 degrees either side of the arrow; a card off the line counts as further away.
  std::optional<QUuid> best;
  double bestScore = std::numeric_limits<double>::infinity();
  for (const CanvasCard& card : cards) {
    if (card.id == from->id) continue;
    const QPointF offset = cardCentre(card) - origin;
    // The dot product gives the distance along the arrow, and the cross product below the distance
    // to its side. For the right arrow, an offset of (100, 30) gives ahead 100 and aside 30.
    const double ahead = offset.x() * axis.x() + offset.y() * axis.y();
    const double aside = std::abs(offset.x() * axis.y() - offset.y() * axis.x());
    // Drops cards behind or level with the origin, including one with the very same centre. A card
    // at exactly 45 degrees, where aside equals ahead, still counts.
    if (!(ahead > 0) || aside > ahead) continue;
    // Sideways distance weighs double: the offset (100, 30) scores 160 and loses to a card
    // straight ahead at 150, although its centre is nearer.
    const double score = ahead + 2 * aside;
    if (score < bestScore) {
      bestScore = score;
      best = card.id;
    }
  }
  return best;
}

// Without a target the selection, any card edit and the viewport stay as they are.
void CanvasBoard::moveKeyboardSelection(KeyboardDirection direction) {
  assertMainThread();
  if (!m_state) return;
  const std::optional<QUuid> target = keyboardTarget(direction);
  if (!target) return;
  m_state->setEditingCardID(std::nullopt);
  m_state->selectCard(*target, false);
  // The card the keyboard reached comes into view.
  const CanvasCard* card = m_state->findCard(*target);
  // The card is looked up after the selection has changed, so no pointer is held across the calls
  // that modify the state. With an empty screen size the selection still moves, but there is
  // nothing to scroll within.
  const QSizeF screen = m_state->canvasScreenSize();
  if (!card || screen.isEmpty()) return;
  const QRectF onScreen = canvasgeometry::worldRectToScreen(
      canvasgeometry::centeredRect(card->worldPosition, card->worldSize), m_state->viewportOffset(),
      m_state->viewportZoom());
  // Only a card wholly in view leaves the viewport alone. On a screen 800 wide, a card spanning
  // 700 to 900 is centred, and one larger than the screen is centred each time it is reached.
  if (!QRectF(QPointF(0, 0), screen).contains(onScreen)) m_state->centerViewport(cardCentre(*card), screen);
}

// Uses the render view's own callbacks for media and text. Returns false unless exactly one card
// is selected; otherwise the router's answer is passed on.
bool CanvasBoard::openSelectedCard() {
  assertMainThread();
  if (!m_state || m_state->selectedCardIDs().size() != 1) return false;
  CanvasCARenderView* view = m_host->renderView();
  return CanvasCAInteractionRouter::openCard(*m_state->selectedCardIDs().cbegin(), *m_state,
                                             view->onOpenMediaInPlayback, view->onOpenTextStudio);
}

// The ring shows only if the focus is here and the keyboard brought it. It is sized on every call,
// hidden or not, and raised when shown so that sibling widgets do not cover it. Before
// attachKeyboardCommands has made the ring, this does nothing.
void CanvasBoard::refreshKeyboardFocusRing() {
  if (!m_focusRing) return;
  m_focusRing->setGeometry(rect());
  const bool shows = m_focusFromKeyboard && hasKeyboardFocus();
  if (shows) m_focusRing->raise();
  m_focusRing->setVisible(shows);
}

// The filter's callback holds a plain pointer to the board, so it is taken off the view and
// deleted at once rather than later. Clearing the pointer makes a second call do nothing.
void CanvasBoard::detachKeyboardFocusWatcher() {
  if (!m_focusWatcher) return;
  if (m_host && m_host->renderView()) m_host->renderView()->removeEventFilter(m_focusWatcher);
  delete m_focusWatcher;
  m_focusWatcher = nullptr;
}

void CanvasBoard::attachKeyboardCommands() {
  using Tool = CanvasState::CanvasTool;
  // The ring is made, and hidden, before the watcher, whose callback refreshes it.
  m_focusRing = new CanvasFocusRing(this);
  m_focusRing->hide();
  m_focusWatcher = new FocusWatcher(this, [this](std::optional<bool> fromKeyboard) {
    // nullopt leaves the flag untouched, but the refresh below still runs because the focus itself
    // may have changed.
    if (fromKeyboard) m_focusFromKeyboard = *fromKeyboard;
    refreshKeyboardFocusRing();
  });
  m_host->renderView()->installEventFilter(m_focusWatcher);

  const QPointer<CanvasBoard> board = this;
  // The keys act while the canvas itself has the focus, the select tool is out, no card is being typed in and no
  // draft is picking its inputs (whose own keys act then).
  const auto navigating = [board] {
    // Checks board and state first; the guards below call this one before they use either, so its
    // place at the front of their conditions matters.
    if (!board || !board->m_state || !board->hasKeyboardFocus()) return false;
    const CanvasState& state = *board->m_state;
    return state.activeTool() == Tool::select && !state.editingCardID() && !state.editingRegionBoardID() &&
           !state.inputSelection() && !state.cards().isEmpty();
  };
  const auto oneCardSelected = [board, navigating] {
    return navigating() && board->m_state->selectedCardIDs().size() == 1;
  };
  const EventModifiers none;
  const std::pair<VornFoundation::KeyEquivalent, KeyboardDirection> arrows[] = {
      {Keys::leftArrow, KeyboardDirection::left},
      {Keys::rightArrow, KeyboardDirection::right},
      {Keys::upArrow, KeyboardDirection::up},
      {Keys::downArrow, KeyboardDirection::down}};
  QList<HotkeyOptions> commands;
  for (const auto& [key, direction] : arrows) {
    commands.append(keyboardCommand(key, none, navigating, QStringLiteral("Select the next card"),
                                    [board, direction] {
                                      if (board) board->moveKeyboardSelection(direction);
                                    }));
  }
  // A selected region board takes Return for its title.
  const auto oneCardToOpen = [board, oneCardSelected] {
    // With a region selected this guard is false, and Return passes to the rename command of lower
    // priority that attachCommands registers.
    return oneCardSelected() && !board->m_state->selectedRegionBoardID();
  };
  commands.append(keyboardCommand(Keys::returnKey, none, oneCardToOpen, QStringLiteral("Open the selected card"),
                                  [board] {
                                    if (board) board->openSelectedCard();
                                  }));
  // The timeline drag's keyboard equivalent, as the menu's "Add to Timeline" row.
  const auto oneCardToPlace = [board, oneCardSelected] {
    // Without the callback that says whether a card can be placed, the key stays inactive, just as
    // the menu row is then disabled.
    if (!oneCardSelected() || !board->m_options.canContextPlaceOnTimeline) return false;
    return board->m_options.canContextPlaceOnTimeline(*board->m_state->selectedCardIDs().cbegin());
  };
  commands.append(keyboardCommand(U'e', none, oneCardToPlace, placeOnTimelineTitle(), [board] {
    // The count is checked again because dereferencing the first id of an empty selection would be
    // invalid.
    if (!board || !board->m_options.onContextPlaceOnTimeline || board->m_state->selectedCardIDs().size() != 1) return;
    board->m_options.onContextPlaceOnTimeline(*board->m_state->selectedCardIDs().cbegin());
  }));
  // Both keys open the same menu. If the press also arrives as a context menu event,
  // contextMenuEvent finds that menu visible and opens no second one.
  for (const auto& [key, modifiers] : {std::pair<VornFoundation::KeyEquivalent, EventModifiers>{Keys::menu, none},
                                       {Keys::f10, EventModifiers(EventModifier::shift)}}) {
    commands.append(keyboardCommand(key, modifiers, oneCardSelected, QStringLiteral("Show the card's menu"), [board] {
      if (board) board->openSelectedCardMenu();
    }));
  }
  for (const HotkeyOptions& options : commands) VornFoundation::Hotkey::attach(this, options);
}

}  // namespace vorn

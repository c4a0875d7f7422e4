#pragma once

#include "design/interaction/InteractionEnvironment.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QPainter;

namespace vorn::VornFoundation {

class EventShield;

// A button inside a modal layer's surface marked with this dynamic property (true) is the layer's default button
// when none was set: a surface built apart from its layer names its own.
inline constexpr char kDefaultButtonProperty[] = "isDefaultButton";
// A button drawn filled, the one strong choice of its row (ActionButton marks its primary role so): in a question
// (`filledButtonIsDefault`) it is the answer Return gives.
inline constexpr char kFilledButtonProperty[] = "isFilledButton";

// Fields of a BlockingInteractionLayer, in order.
struct BlockingInteractionLayerOptions {
  InteractionLevel level = InteractionLevel::modal;
  bool swallowsScroll = true;             // whether scrolls outside the surface belong to the backdrop
  std::function<void()> onBackdropClick;  // a left press outside the surface
  // Draws the dimming or decoration under the surface, over the layer's whole rectangle.
  std::function<void(QPainter&, const QRectF&)> backdrop;
  // Frames questions: with no default button set or marked, and nothing but buttons to stop at, the surface's one
  // shown filled button is the default.
  bool filledButtonIsDefault = false;
};

// The building block of modal presentations: a widget that fills its parent and holds, from back to front, an event
// shield claiming the whole layer, the painted backdrop (which takes no events) and the caller's surface widget,
// centred at its size hint and marked as the layer's surface. Presses outside the surface belong to the backdrop:
// a left press runs `onBackdropClick`, other presses and drags end there, and scrolls end there only with
// `swallowsScroll`. The layer keeps one id for its life; a layer shown anew is a new layer above the others of its
// level.
//
// A modal layer (the modal level and above) also holds the keyboard: when it shows, the focus moves to the
// surface's first stop, or, where every stop is a button (a question, nothing to type), to the default button, so
// that Return right away gives the answer the default offers; Tab and Shift+Tab go round the surface's stops and never
// behind it; Return or Enter presses the button that has the focus, and, where no control inside takes it, the
// default button; when it hides or goes, the focus returns to where it was (once the events that took the layer away
// are done), or, when that was in another layer gone meanwhile, to where that layer would have returned it.
class BlockingInteractionLayer : public QWidget {
 public:
  // Takes `surface` as its child.
  BlockingInteractionLayer(BlockingInteractionLayerOptions options, QWidget* surface, QWidget* parent);
  ~BlockingInteractionLayer() override;

  // The button Return presses (when it is shown and enabled): the one set, else the surface's first button marked
  // as default, else, in a question, its one shown filled button; none by default.
  void setDefaultButton(QAbstractButton* button);
  QAbstractButton* defaultButton() const;

  const QUuid& interactionID() const { return m_interactionID; }
  // From now on the layer blocks nothing: it takes no pointer input, and its shield lets everything through and
  // cancels nothing. A layer on its way out does so as it starts leaving.
  void stopBlocking();
  EventShield* shield() const { return m_shield; }
  QWidget* surface() const { return m_surface; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void fillParent();
  void placeChildren();
  bool holdsKeyboard() const;
  // Whether every stop of the surface is a button: a question, with nothing to type.
  bool holdsOnlyButtons() const;
  // Gives the opening layer's surface the focus; false when it has no stop.
  bool takeFocus();
  void returnFocus();
  // The widget of the layer's window that has the focus, or gets it back when the window is active again.
  QWidget* windowFocus() const;
  bool holdsWindowFocus(const QWidget* scope) const;

  BlockingInteractionLayerOptions m_options;
  QUuid m_interactionID;
  EventShield* m_shield;
  QWidget* m_backdrop;
  QWidget* m_surface;
  QPointer<QAbstractButton> m_defaultButton;
  // Where the focus was when the layer took it; where the layer that held it then would have given it back.
  QPointer<QWidget> m_focusBefore;
  QList<QPointer<QWidget>> m_focusFallbacks;
};

}  // namespace vorn::VornFoundation

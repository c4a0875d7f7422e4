#include "canvas/renderer/CanvasCardsAccessibility.h"

#include "canvas/renderer/CanvasCARenderView.h"
#include "editor/CanvasGeometry.h"
#include "editor/CanvasState.h"
#include "model/CardKind.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

#include <cmath>
#include <optional>

namespace vorn {
namespace {

QString cardKindName(CardKind kind) { return cardKindTitle(kind) + QStringLiteral(" card"); }

// One card of the canvas; it looks the card up again on every question, so it never shows stale values.
class CanvasCardAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  static QString toggleInputPickAction() { return QStringLiteral("Toggle input pick"); }

  CanvasCardAccessible(CanvasCARenderView* view, const QUuid& cardID) : m_view(view), m_cardID(cardID) {}

  const QUuid& cardID() const { return m_cardID; }

  bool isValid() const override { return card() != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text kind) const override {
    const CanvasCard* shown = card();
    if (!shown) return {};
    switch (kind) {
      case QAccessible::Name: {
        const QString label = shown->label.trimmed();
        return label.isEmpty() ? cardKindName(shown->kind) : label;
      }
      case QAccessible::Description: {
        // What it is and whether it is in view; its place on the board means nothing read out as numbers.
        const bool inView = !state().offscreen;
        return inView ? cardKindName(shown->kind) : cardKindName(shown->kind) + QStringLiteral(", out of view");
      }
      case QAccessible::Value: {
        // While a draft picks its inputs, each card tells whether it is picked.
        const CanvasState* canvas = m_view ? m_view->interactionState() : nullptr;
        if (!canvas || !canvas->inputSelection()) return {};
        return canvas->inputSelection()->picked.contains(m_cardID) ? QStringLiteral("Picked as input")
                                                                   : QStringLiteral("Not picked as input");
      }
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    const CanvasCard* shown = card();
    if (!shown || !m_view) return {};
    const QRectF world = canvasgeometry::centeredRect(shown->worldPosition, shown->worldSize);
    const QRectF inView =
        canvasgeometry::worldRectToScreen(world, m_view->lastOffset(), m_view->lastZoom()).toAlignedRect();
    return QRect(m_view->mapToGlobal(inView.topLeft().toPoint()), inView.size().toSize());
  }

  QAccessible::Role role() const override { return QAccessible::ListItem; }

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  // Press and focus select the card, as a click does; while a draft picks its inputs, the pick toggles instead.
  QStringList actionNames() const override {
    const CanvasState* canvas = m_view ? m_view->interactionState() : nullptr;
    if (!canvas) return {};
    if (canvas->inputSelection()) return {toggleInputPickAction()};
    return {pressAction(), setFocusAction()};
  }

  // The same toggle a click on the card makes: a card the picking cannot take, or one that no longer fits,
  // stays as it is.
  void doAction(const QString& name) override {
    if (!m_view) return;
    CanvasState* canvas = m_view->interactionState();
    const CanvasCard* shown = card();
    if (!canvas || !shown) return;
    if ((name == pressAction() || name == setFocusAction()) && !canvas->inputSelection()) {
      canvas->selectCard(m_cardID, false);
      return;
    }
    if (name != toggleInputPickAction() || !canvas->inputSelection()) return;
    const CanvasCard tapped = *shown;
    const QList<CanvasCard> cards = canvas->cards();
    InputSelectionMode picking = *canvas->inputSelection();
    if (!picking.togglePick(tapped.id, tapped, cards)) return;
    canvas->mutateInputSelection([&](InputSelectionMode& mode) { mode = picking; });
  }

  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  QAccessible::State state() const override {
    QAccessible::State state;
    const CanvasCard* shown = card();
    if (!shown || !m_view) {
      state.invalid = true;
      return state;
    }
    state.selectable = true;
    state.focusable = true;
    if (CanvasState* canvas = m_view->interactionState()) {
      state.selected = canvas->selectedCardIDs().contains(m_cardID);
      // The one selected card is where the keyboard's edits go; with none selected, the card it stays on.
      state.focused = (state.selected && canvas->selectedCardIDs().size() == 1) ||
                      (canvas->selectedCardIDs().isEmpty() && m_view->keyboardRestingCard() == m_cardID);
    }
    const QRect onScreen = rect();
    const QRect viewOnScreen(m_view->mapToGlobal(QPoint(0, 0)), m_view->size());
    if (!m_view->isVisible() || !onScreen.intersects(viewOnScreen)) {
      state.offscreen = true;
      state.invisible = !m_view->isVisible();
    }
    return state;
  }

 private:
  const CanvasCard* card() const {
    if (!m_view) return nullptr;
    CanvasState* canvas = m_view->interactionState();
    return canvas ? canvas->findCard(m_cardID) : nullptr;
  }

  QPointer<CanvasCARenderView> m_view;
  QUuid m_cardID;
};

// The render view: a canvas whose children are its cards in drawing order. Card elements are made on demand and
// kept per card id, so a screen reader keeps its place while the canvas changes.
class CanvasRenderViewAccessible final : public QAccessibleWidget {
 public:
  explicit CanvasRenderViewAccessible(CanvasCARenderView* view) : QAccessibleWidget(view, QAccessible::Canvas) {}
  ~CanvasRenderViewAccessible() override {
    for (const QAccessible::Id id : std::as_const(m_cardElements)) QAccessible::deleteAccessibleInterface(id);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) return QStringLiteral("Canvas");
    return QAccessibleWidget::text(kind);
  }

  int childCount() const override { return static_cast<int>(cards().size()) + QAccessibleWidget::childCount(); }

  QAccessibleInterface* child(int index) const override {
    const QList<CanvasCard>& all = cards();
    if (index < 0) return nullptr;
    if (index < all.size()) return cardElement(all.at(index).id);
    return QAccessibleWidget::child(index - static_cast<int>(all.size()));
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (const auto* card = dynamic_cast<const CanvasCardAccessible*>(child)) {
      const QList<CanvasCard>& all = cards();
      for (qsizetype i = 0; i < all.size(); ++i) {
        if (all.at(i).id == card->cardID()) return static_cast<int>(i);
      }
      return -1;
    }
    const int widgetIndex = QAccessibleWidget::indexOfChild(child);
    return widgetIndex < 0 ? -1 : widgetIndex + static_cast<int>(cards().size());
  }

  // The one selected card while the canvas has the keyboard: where its keys act.
  QAccessibleInterface* focusChild() const override {
    const std::optional<QUuid> card = keyboardCard(*view());
    return card ? cardElement(*card) : nullptr;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    if (QAccessibleInterface* widgetChild = QAccessibleWidget::childAt(x, y)) return widgetChild;
    const QList<CanvasCard>& all = cards();
    // The topmost card is drawn last.
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
      QAccessibleInterface* element = cardElement(all.at(i).id);
      if (element->rect().contains(x, y)) return element;
    }
    return nullptr;
  }

  QAccessibleInterface* cardElement(const QUuid& id) const {
    if (const auto found = m_cardElements.constFind(id); found != m_cardElements.constEnd()) {
      return QAccessible::accessibleInterface(*found);
    }
    auto* element = new CanvasCardAccessible(view(), id);
    m_cardElements.insert(id, QAccessible::registerAccessibleInterface(element));
    return element;
  }

  static CanvasRenderViewAccessible* renderViewAccessibleOf(CanvasCARenderView* view) {
    return dynamic_cast<CanvasRenderViewAccessible*>(QAccessible::queryAccessibleInterface(view));
  }

  // The elements of cards that left the canvas go with them, once the change that took them is through, never while
  // a screen reader counts the canvas's children: the element the selection and the focus were just told on lives
  // as long as its card, also through a change that takes the card out and puts it back.
  void pruneRemovedCardsLater() {
    if (m_pruneScheduled) return;
    m_pruneScheduled = true;
    QMetaObject::invokeMethod(
        view(),
        [view = QPointer<CanvasCARenderView>(view())] {
          if (CanvasRenderViewAccessible* root = view ? renderViewAccessibleOf(view) : nullptr) {
            root->m_pruneScheduled = false;
            root->pruneRemovedCards();
          }
        },
        Qt::QueuedConnection);
  }

  // The card the keyboard is on: the one selected card while the canvas has the focus, or with none selected the
  // card it was left on.
  static std::optional<QUuid> keyboardCard(const CanvasCARenderView& view) {
    const CanvasState* canvas = view.interactionState();
    if (!canvas || !view.hasFocus()) return std::nullopt;
    const QSet<QUuid> selected = canvas->selectedCardIDs();
    if (const std::optional<QUuid> resting = view.keyboardRestingCard();
        selected.isEmpty() && resting && canvas->findCard(*resting)) {
      return resting;
    }
    if (selected.size() != 1 || !canvas->findCard(*selected.cbegin())) return std::nullopt;
    return *selected.cbegin();
  }

 private:
  CanvasCARenderView* view() const { return static_cast<CanvasCARenderView*>(widget()); }

  const QList<CanvasCard>& cards() const {
    static const QList<CanvasCard> none;
    CanvasState* canvas = view()->interactionState();
    return canvas ? canvas->cards() : none;
  }

  void pruneRemovedCards() {
    CanvasState* canvas = view()->interactionState();
    for (auto it = m_cardElements.begin(); it != m_cardElements.end();) {
      if (canvas && canvas->findCard(it.key())) {
        ++it;
        continue;
      }
      QAccessible::deleteAccessibleInterface(it.value());
      it = m_cardElements.erase(it);
    }
  }

  mutable QHash<QUuid, QAccessible::Id> m_cardElements;
  bool m_pruneScheduled = false;
};

QAccessibleInterface* canvasRenderViewFactory(const QString&, QObject* object) {
  if (auto* view = dynamic_cast<CanvasCARenderView*>(object)) return new CanvasRenderViewAccessible(view);
  return nullptr;
}

CanvasRenderViewAccessible* renderViewAccessible(CanvasCARenderView* view) {
  return CanvasRenderViewAccessible::renderViewAccessibleOf(view);
}

void tell(QAccessibleInterface* element, QAccessible::Event type) {
  QAccessibleEvent event(element, type);
  QAccessible::updateAccessibility(&event);
}

}  // namespace

void announceCanvasCards(CanvasCARenderView* view) {
  if (!QAccessible::isActive()) return;
  CanvasRenderViewAccessible* root = renderViewAccessible(view);
  if (!root) return;
  tell(root, QAccessible::ObjectReorder);
  root->pruneRemovedCardsLater();
}

void announceCanvasSelection(CanvasCARenderView* view, const QSet<QUuid>& before) {
  if (!QAccessible::isActive()) return;
  const CanvasState* canvas = view->interactionState();
  CanvasRenderViewAccessible* root = renderViewAccessible(view);
  if (!canvas || !root) return;
  const QSet<QUuid> now = canvas->selectedCardIDs();
  // Each card tells its own selected state; a card gone from the canvas has nothing left to tell.
  for (const QUuid& id : now) {
    if (!before.contains(id) && canvas->findCard(id)) tell(root->cardElement(id), QAccessible::SelectionAdd);
  }
  for (const QUuid& id : before) {
    if (!now.contains(id) && canvas->findCard(id)) tell(root->cardElement(id), QAccessible::SelectionRemove);
  }
  if (!view->hasFocus()) return;
  const std::optional<QUuid> was = before.size() == 1 ? std::optional<QUuid>(*before.cbegin()) : std::nullopt;
  const std::optional<QUuid> card = CanvasRenderViewAccessible::keyboardCard(*view);
  if (card == was) return;
  if (card) {
    tell(root->cardElement(*card), QAccessible::Focus);
  } else if (was) {
    // The screen reader was on a card; with none or several selected the keyboard is on the canvas itself.
    tell(root, QAccessible::Focus);
  }
}

void announceCanvasKeyboardCard(CanvasCARenderView* view) {
  if (!QAccessible::isActive()) return;
  CanvasRenderViewAccessible* root = renderViewAccessible(view);
  if (!root) return;
  if (const std::optional<QUuid> card = CanvasRenderViewAccessible::keyboardCard(*view))
    tell(root->cardElement(*card), QAccessible::Focus);
}

void installCanvasCardsAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(canvasRenderViewFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

}  // namespace vorn

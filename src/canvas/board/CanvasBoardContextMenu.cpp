#include "canvas/board/CanvasBoard.h"

#include "canvas/layers/CanvasRegionBoardBackdropReconciler.h"
#include "canvas/renderer/CanvasCARendererHost.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "media/HardwareProfile.h"
#include "platform/MainThread.h"
#include "platform/layers/Layer.h"
#include "platform/layers/LayerAnimation.h"

#include <QContextMenuEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorn {

namespace {

// The kinds the attach rows and the "New" submenu offer, in declaration order.
constexpr std::array<CardKind, 5> kMenuGenerationKinds = {CardKind::video, CardKind::image, CardKind::audio,
                                                          CardKind::music, CardKind::text};

QString menuKindWord(CardKind kind) { return CanvasBoard::generationTitle(kind).remove(QStringLiteral(" Generation")); }

QIcon menuSymbolIcon(const QString& symbol) {
  if (!VornIcon::exists(symbol)) return {};
  constexpr double kPointSize = 13;
  constexpr qreal kScale = 2;
  const QSizeF box = VornIcon::boxSize(kPointSize);
  QPixmap pixmap((box * kScale).toSize());
  pixmap.setDevicePixelRatio(kScale);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  VornIcon(symbol, kPointSize, Palette::textPrimary()).paint(painter, QPointF(box.width() / 2, box.height() / 2));
  painter.end();
  return QIcon(pixmap);
}

// Set on a menu while Return or Enter triggers its current row.
constexpr char kChosenByKeysProperty[] = "vornChosenByKeys";

// A row with its symbol; the symbol's name rides along on the action for whoever inspects the menu.
QAction* addMenuRow(QMenu& menu, const QString& label, const QString& symbol, bool enabled,
                    std::function<void()> chosen) {
  QAction* action = menu.addAction(menuSymbolIcon(symbol), label);
  action->setProperty("symbol", symbol);
  action->setEnabled(enabled);
  // A row chosen by assistive technology (its press action triggers the row without the menu's own handling)
  // closes the menu as a click does, before what it opens shows. One chosen by its keys does its choice while the
  // menu still holds the keyboard, and closes the menu after: a panel the choice opens takes the keyboard from the
  // menu, rather than from the canvas the menu's close gives it back to first, told on the way.
  QObject::connect(action, &QAction::triggered, &menu, [menu = &menu, chosen = std::move(chosen)] {
    const auto closeMenus = [menu] {
      // A row of a submenu closes the menus it opened from too, as the menu's own handling does.
      for (QMenu* open = menu; open; open = qobject_cast<QMenu*>(open->parentWidget())) {
        if (open->isVisible()) open->close();
      }
    };
    const bool byKeys = menu->property(kChosenByKeysProperty).toBool();
    if (!byKeys) closeMenus();
    if (chosen) chosen();
    if (byKeys) closeMenus();
  });
  return action;
}

// Return and Enter on a menu's current row trigger the row with the menu still open; the menu's own handling closes it
// before the row runs.
class ChosenByKeys : public QObject {
 public:
  explicit ChosenByKeys(QMenu* menu) : QObject(menu), m_menu(menu) { menu->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != m_menu || event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    QAction* row = m_menu->activeAction();
    if (!row || !row->isEnabled() || row->isSeparator() || row->menu()) return false;
    m_menu->setProperty(kChosenByKeysProperty, true);
    row->trigger();
    m_menu->setProperty(kChosenByKeysProperty, false);
    return true;
  }

 private:
  QMenu* m_menu;
};

// Calls the callback with the arguments when it is set.
template <typename Callback, typename... Arguments>
std::function<void()> menuCall(const Callback& callback, Arguments... arguments) {
  return [callback, arguments...] {
    if (callback) callback(arguments...);
  };
}

}  // namespace

QString CanvasBoard::generationTitle(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return QStringLiteral("Video Generation");
    case CardKind::image:
      return QStringLiteral("Image Generation");
    case CardKind::audio:
      return QStringLiteral("Audio Generation");
    case CardKind::music:
      return QStringLiteral("Music Generation");
    case CardKind::text:
      return QStringLiteral("Text Generation");
    case CardKind::stickyNote:
      break;
  }
  return {};
}

QMenu* CanvasBoard::buildContextMenu(QWidget* parent) {
  assertMainThread();
  if (m_state) {
    if (const std::optional<QUuid> id = m_state->cardID(m_state->cursorScreenPoint)) {
      if (const std::optional<CanvasCard> card = m_state->card(*id)) return cardContextMenu(*card, parent);
    }
  }
  return backgroundContextMenu(parent);
}

QMenu* CanvasBoard::cardContextMenu(const CanvasCard& card, QWidget* parent) {
  assertMainThread();
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("canvas.cardContextMenu"));
  const QUuid id = card.id;
  const Options& o = m_options;
  const bool isNote = card.kind == CardKind::stickyNote;
  const bool hasRequest = card.metadata.pendingRequest.has_value();
  const bool generating =
      card.metadata.generationPhase &&
      card.metadata.generationPhase->kind == CanvasCard::CardMetadata::GenerationPhase::Kind::generating;

  if (!isNote) {
    addMenuRow(*menu, QStringLiteral("Add to Library"), QStringLiteral("books.vertical"),
               o.canContextSaveGeneratedToLibrary && o.canContextSaveGeneratedToLibrary(id),
               menuCall(o.onContextSaveGeneratedToLibrary, id));
  }
  if (hasRequest) {
    addMenuRow(*menu, QStringLiteral("Retry Generation"), QStringLiteral("arrow.clockwise"), !generating,
               menuCall(o.onContextRetry, id));
    addMenuRow(*menu, QStringLiteral("Refine"), QStringLiteral("wand.and.stars"),
               !generating && !o.isGenerationPanelOpen, menuCall(o.onContextRefine, id));
    if (card.kind == CardKind::video) {
      addMenuRow(*menu, QStringLiteral("Continue Shot"), QStringLiteral("arrow.trianglehead.branch"),
                 o.canContextContinueShot && o.canContextContinueShot(id), menuCall(o.onContextContinueShot, id));
    }
  }
  if (!isNote) {
    menu->addSeparator();
    for (CardKind kind : kMenuGenerationKinds) {
      addMenuRow(*menu, QStringLiteral("Attach to ") + menuKindWord(kind), QStringLiteral("paperclip"), true,
                 menuCall(o.onContextAttachTo, id, kind));
    }
  }
  if (isMediaKind(card.kind)) {
    menu->addSeparator();
    QAction* place = addMenuRow(*menu, placeOnTimelineTitle(), QStringLiteral("film.stack"),
                                o.canContextPlaceOnTimeline && o.canContextPlaceOnTimeline(id),
                                menuCall(o.onContextPlaceOnTimeline, id));
    // Shown beside the row as the key that does the same on the selected card.
    place->setShortcut(QKeySequence(kPlaceOnTimelineKey));
    place->setShortcutContext(Qt::WidgetShortcut);
    addMenuRow(*menu, QStringLiteral("Export…"), QStringLiteral("square.and.arrow.up"), true,
               menuCall(o.onContextExportCard, id));
  }
  return menu;
}

QMenu* CanvasBoard::backgroundContextMenu(QWidget* parent) {
  assertMainThread();
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("canvas.backgroundContextMenu"));
  const Options& o = m_options;
  const QPointF point = m_state ? m_state->cursorScreenPoint : QPointF();

  QMenu* create = menu->addMenu(menuSymbolIcon(QStringLiteral("plus")), QStringLiteral("New"));
  create->setObjectName(QStringLiteral("canvas.backgroundContextMenu.new"));
  create->menuAction()->setProperty("symbol", QStringLiteral("plus"));
  create->menuAction()->setEnabled(!o.isGenerationPanelOpen);
  for (CardKind kind : kMenuGenerationKinds) {
    addMenuRow(*create, QStringLiteral("New ") + menuKindWord(kind), QStringLiteral("plus"), true,
               menuCall(o.onContextNewGenerationAt, kind, point));
  }
  addMenuRow(*create, QStringLiteral("New Sticky Note"), QStringLiteral("note.text"), true,
             menuCall(o.onContextNewGenerationAt, CardKind::stickyNote, point));

  if (canPasteFromGeneralPasteboard()) {
    menu->addSeparator();
    QPointer<CanvasBoard> board = this;
    addMenuRow(*menu, QStringLiteral("Paste"), QStringLiteral("doc.on.clipboard"), true, [board] {
      if (board) board->pasteFromGeneralPasteboard();
    });
  }
  menu->addSeparator();
  const bool canTidy = m_state && (m_state->cards().size() >= 2 || !m_state->regionBoards().isEmpty()) &&
                       m_state->activeTool() == CanvasState::CanvasTool::select;
  QPointer<CanvasBoard> board = this;
  addMenuRow(*menu, QStringLiteral("Tidy Up"), QStringLiteral("rectangle.3.group"), canTidy, [board] {
    if (board) board->tidyUpAnimated();
  });
  return menu;
}

void CanvasBoard::contextMenuEvent(QContextMenuEvent* event) {
  if (!m_state) {
    QWidget::contextMenuEvent(event);
    return;
  }
  event->accept();
  // The context-menu key has opened the card's menu already when the canvas has the keyboard focus.
  if (m_openMenu && m_openMenu->isVisible()) return;
  if (event->reason() != QContextMenuEvent::Mouse && hasKeyboardFocus() && openSelectedCardMenu()) return;
  // A menu asked for with the mouse opens for the point clicked; one asked for from the keyboard opens for the
  // last pointer position over the canvas.
  if (event->reason() == QContextMenuEvent::Mouse) m_state->cursorScreenPoint = QPointF(event->pos());
  popUpMenu(buildContextMenu(this), event->globalPos());
}

bool CanvasBoard::popUpMenu(QMenu* menu, const QPoint& globalPos) {
  // A menu without a row opens nothing (a sticky note's card menu): popped up empty, it took the keys until Escape,
  // and a screen reader was told of a menu with no name and nothing in it.
  if (menu->actions().isEmpty()) {
    menu->deleteLater();
    return false;
  }
  if (m_openMenu) m_openMenu->close();
  // A closed menu stays until the next one opens, or the board goes: deleted as it closed, it was gone before a
  // screen reader told that it stopped showing could ask about it.
  if (QMenu* closed = std::exchange(m_lastMenu, menu).data(); closed && closed != menu) closed->deleteLater();
  m_openMenu = menu;
  new ChosenByKeys(menu);
  for (QAction* row : menu->actions()) {
    if (QMenu* below = row->menu()) new ChosenByKeys(below);
  }
  connect(menu, &QMenu::aboutToHide, this, [this, menu] {
    if (m_openMenu == menu) m_openMenu = nullptr;
  });
  menu->popup(globalPos);
  return true;
}

QMenu* CanvasBoard::openMenu() const { return m_openMenu.data(); }

QMenu* CanvasBoard::openSelectedCardMenu() {
  assertMainThread();
  if (!m_state || m_state->selectedCardIDs().size() != 1) return nullptr;
  const QUuid id = *m_state->selectedCardIDs().cbegin();
  const std::optional<CanvasCard> card = m_state->card(id);
  if (!card) return nullptr;
  // The menu opens at the card's centre, kept within the board.
  const QPointF centre = m_state->worldToScreen(QPointF(card->worldPosition.x, card->worldPosition.y));
  const QPoint at(std::clamp(static_cast<int>(std::lround(centre.x())), 0, std::max(width() - 1, 0)),
                  std::clamp(static_cast<int>(std::lround(centre.y())), 0, std::max(height() - 1, 0)));
  m_state->cursorScreenPoint = QPointF(at);
  if (!popUpMenu(cardContextMenu(*card, this), mapToGlobal(at))) return nullptr;
  // Opened from the keys, the menu starts on its first row a choice can be made from, so that a screen reader tells
  // where the keyboard is as it opens rather than after the first Down; a row for generated cards only is passed over.
  const QList<QAction*> rows = m_openMenu->actions();
  const auto first = std::find_if(rows.begin(), rows.end(), [](const QAction* row) {
    return row->isEnabled() && row->isVisible() && !row->isSeparator();
  });
  if (first != rows.end()) m_openMenu->setActiveAction(*first);
  return m_openMenu.data();
}

double CanvasBoard::tidyUpDuration(double effectsIntensity) {
  if (!(effectsIntensity > 0.001)) return 0.0001;
  return std::max(0.22 * effectsIntensity, 0.05);
}

void CanvasBoard::tidyUpAnimated() {
  assertMainThread();
  if (!m_state) return;
  const HardwareProfile& hardware = HardwareProfile::orShared(m_options.hardwareProfile);
  const double seconds = tidyUpDuration(hardware.effectsIntensity());
  // The state takes the new arrangement at once (one undo step); the card layers and the region boards' backdrops
  // ease from where they were drawn to it.
  CanvasCARendererCoordinator& coordinator = m_host->coordinator();
  const CanvasCardsReconciler* reconciler = coordinator.reconciler();
  const CanvasRegionBoardBackdropReconciler* boards = coordinator.regionBoardBackdropReconciler();
  QHash<QUuid, QPointF> drawnAt;
  if (reconciler) {
    for (auto it = reconciler->mounted().cbegin(); it != reconciler->mounted().cend(); ++it) {
      drawnAt.insert(it.key(), it.value()->position());
    }
  }
  QHash<QUuid, QPointF> boardsAt;
  if (boards) {
    for (const QUuid& id : boards->mountedOrder()) boardsAt.insert(id, boards->mountedLayer(id)->position());
  }
  m_state->tidyUp();
  coordinator.applyCurrent();
  coordinator.refreshRegionBoards();
  if (seconds < 0.01) return;
  const auto ease = [seconds](const std::shared_ptr<Layer>& layer, const QPointF& from) {
    if (!layer || from == layer->position()) return;
    LayerAnimation move;
    move.keyPath = QStringLiteral("position");
    move.from = from;
    move.duration = seconds;
    move.timing = LayerTimingFunction::easeOut();
    layer->addAnimation(move, QStringLiteral("canvas.tidyUp"));
  };
  if (reconciler) {
    for (auto it = reconciler->mounted().cbegin(); it != reconciler->mounted().cend(); ++it) {
      const auto from = drawnAt.constFind(it.key());
      if (from != drawnAt.cend()) ease(it.value(), *from);
    }
  }
  if (boards) {
    for (const QUuid& id : boards->mountedOrder()) {
      const auto from = boardsAt.constFind(id);
      if (from != boardsAt.cend()) ease(boards->mountedLayer(id), *from);
    }
  }
}

}  // namespace vorn

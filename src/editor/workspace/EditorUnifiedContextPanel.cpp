/*
 * Stacks a header, a hairline and the inspector pane for one media card, and turns the header's
 * callbacks into edits of the shared editor state. A close from the header runs through close(),
 * which sends the keyboard home first and then clears the canvas and timeline selections. A panel
 * that leaves for another reason reaches the same keyboard step through its presence-leaving
 * event. The editor state is held weakly, so both callbacks do nothing once it is gone.
 */
#include "editor/workspace/EditorUnifiedContextPanel.h"

#include "design/foundation/PresenceTransition.h"
#include "design/tokens/Palette.h"
#include "editor/CanvasState.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "inspector/sections/InspectorHeaderView.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace vorn {

namespace {

// The hairline under the header.
class ContextPanelRule final : public QWidget {
 public:
  explicit ContextPanelRule(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(QRectF(0, 0, width(), 0.5), Palette::withOpacity(Palette::border(), 0.34));
  }
};

}  // namespace

EditorUnifiedContextPanel::EditorUnifiedContextPanel(EditorState& state, const CanvasCard& card,
                                                     std::optional<InspectorSelectionTab> initialCardPaneTab,
                                                     InspectorPaneFactories factories, QWidget* parent)
    : QWidget(parent), m_state(&state), m_card(card) {
  setObjectName(QStringLiteral("editor.panel.unifiedContext"));
  setAccessibleName(tr("Selected media context"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  InspectorHeaderView::Options header;
  header.target = state.inspectorTarget();
  // A card whose asset the project no longer holds leaves the header's asset at its default.
  if (const Asset* asset = state.fullProject().asset(card.assetID)) header.asset = *asset;
  header.onRename = [this](const QString& name) { rename(name); };
  header.onClose = [this] { close(); };
  m_header = new InspectorHeaderView(state.canvasState(), state.timelineState(), header, this);
  m_header->setMinimumHeight(46);
  layout->addWidget(m_header);
  layout->addWidget(new ContextPanelRule(this));

  InspectorPaneOptions options;
  // The panel has already placed its own header above the rule, so the pane's would be a second
  // one.
  options.showsHeader = false;
  options.initialSelection = initialCardPaneTab;
  options.factories = std::move(factories);
  m_pane = new InspectorPaneView(state, options, this);
  // The stretch of 1 gives the pane the height left over by the header and the rule.
  layout->addWidget(m_pane, 1);
}

void EditorUnifiedContextPanel::rename(const QString& name) {
  if (m_state) m_state->renameCard(m_card.id, name);
}

void EditorUnifiedContextPanel::sendKeyboardHome() {
  QWidget* focus = QApplication::focusWidget();
  // isAncestorOf() is false for the panel itself, so only focus in a control inside it counts;
  // focus elsewhere in the window is left where it is.
  if (m_keyboardHome && focus && isAncestorOf(focus)) m_keyboardHome(this, m_card.id);
}

bool EditorUnifiedContextPanel::event(QEvent* event) {
  // Closed by anything else with the keyboard in it (Escape's deselection), the panel gives the keyboard home as it
  // starts leaving, before its going takes it from its control.
  if (event->type() == VornFoundation::presenceLeavingEventType()) sendKeyboardHome();
  return QWidget::event(event);
}

void EditorUnifiedContextPanel::close() {
  if (!m_state) return;
  // Must come before the selections are cleared: that can start the panel's removal, and the
  // focused control would lose the keyboard before it was handed on.
  sendKeyboardHome();
  CanvasState& canvas = m_state->canvasState();
  canvas.setSelectedCardIDs({});
  // An edited board title is kept, not dropped, when the panel closes.
  canvas.commitRegionBoardTitleEdit();
  canvas.setSelectedRegionBoardID(std::nullopt);
  canvas.setSelectedPlanningArrowID(std::nullopt);
  TimelineState& timeline = m_state->timelineState();
  timeline.clearSelection();
  timeline.setEditingTransition(std::nullopt);
}

void EditorUnifiedContextPanel::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Palette::surfaceRaised()); }

}  // namespace vorn

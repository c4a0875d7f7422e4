#pragma once

#include "design/foundation/ControlConventions.h"
#include "editor/TimelineEditingRecords.h"
#include "inspector/pane/InspectorSelectionPresentation.h"
#include "model/CanvasCard.h"
#include "modifiers/InspectorKind.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;
class QVBoxLayout;

namespace vorn {

class EditorState;
class InspectorContentSwapVeil;
class InspectorSelectionTabStrip;
class ModifierDescriptor;
class ModifierPickerHost;

namespace VornFoundation {
class OverlayHost;
}

// Where the pane's blocks that other areas build come from. The editor view wires them; a missing factory leaves
// its block out.
struct InspectorPaneFactories {
  // The canvas board's marker and eraser settings card, with the stroke thickness presets.
  std::function<QWidget*(EditorState&, const QList<double>& thicknessPresets)> markerCard;
  // The content of a selected card, clip or several of them, for the shown tab. `selectTab` switches the pane's
  // tab (the generation recovery strip leads to the generation tab); the pane ignores a tab its policy disables.
  std::function<QWidget*(EditorState&, const InspectorSelectionPresentation&, InspectorSelectionTab,
                         std::function<void(InspectorSelectionTab)> selectTab)>
      subjectContent;
  // The project settings page, shown with nothing selected while it is presented.
  std::function<QWidget*(EditorState&)> projectSettings;
  // The Retry / Refine / Continue shot row of a generated card.
  std::function<QWidget*(EditorState&, const CanvasCard&)> recipeDock;
  // The modifier picker for a kind: `onAdd` takes the picked kind; `isPresented` takes false to close.
  std::function<QWidget*(InspectorKind, const QSet<QString>& existingModifierKindIDs,
                         std::function<void(const ModifierDescriptor&)> onAdd,
                         VornFoundation::Binding<bool> isPresented)>
      modifierPicker;
};

struct InspectorPaneOptions {
  bool showsHeader = true;
  std::optional<InspectorSelectionTab> initialSelection;
  InspectorPaneFactories factories;
  // Where the keyboard goes when the pane's panel starts leaving with the keyboard in it (its header's Close pressed
  // by keys, Escape's deselection): given the pane and the one card it was about. Unset, or about no one card, the
  // keyboard goes as the panel's going sends it.
  std::function<void(QWidget* pane, const QUuid& card)> keyboardHome;
};

// The inspector, the right-hand pane of the editor window: a header with a hairline, the tab strip of a generated
// subject, a content area that swaps with a short fade and rise whenever what it shows changes identity, and a
// context action dock (the transition's Remove, a generated card's recipe actions). With the marker or eraser tool
// active it shows the marker card instead of header, strip and content. It owns the add-modifier picker request of
// everything inside it and closes the picker when the subject or the edited transition changes; selecting
// anything ends transition editing. Clicks on its empty space stop here. It holds no project data: it reads the
// editor's states and changes them only through their operations. Built by the editor view, the assembly workspace
// and the unified context panel. Main thread.
class InspectorPaneView : public QWidget {
  Q_OBJECT

 public:
  static inline const QList<double> kMarkerThicknessPresets{1, 3, 6, 12};

  InspectorPaneView(EditorState& state, InspectorPaneOptions options, QWidget* parent = nullptr);
  ~InspectorPaneView() override;

  ModifierPickerHost& pickerHost() const { return *m_pickerHost; }
  const InspectorSelectionTabState& selectionTabState() const { return m_selectionTabState; }
  InspectorSelectionPresentation presentation() const;
  InspectorSelectionTab shownTab() const;
  // Whether the marker or eraser tool is active (virtual for tests: the canvas's tool rule turns both back into
  // the select tool as soon as they are assigned).
  virtual bool isMarkerMode() const;
  // What the content area shows: "marker-tool", "transition:<from>-<to>", "canvas-canvas-card:<id>", ... "empty".
  QString contentIdentity() const;
  // A tab the user picked; stored only when the current presentation enables it.
  void selectTab(InspectorSelectionTab tab);

  // The blocks as shown now; null while absent.
  QWidget* headerBlock() const;
  QWidget* headerRow() const;
  InspectorSelectionTabStrip* tabStrip() const;
  QWidget* contentChild() const;
  QWidget* dock() const;
  QWidget* dockRow() const;
  VornFoundation::OverlayHost* pickerLayer() const;

  // `widget`'s rectangle in the coordinates of the pane around it (its own coordinates outside a pane): where a
  // view inside the pane measures the button that opens the picker.
  static QRectF paneRect(const QWidget* widget);
  // A subject content whose property of this name is true stretches to at least the visible height of the scroll
  // area; other content stands at the top at its own height.
  static constexpr char kFillsViewportProperty[] = "inspectorFillsViewport";
  // The length of the running or last content swap, in seconds; 0 when the last change was instant.
  double lastSwapSeconds() const { return m_lastSwapSeconds; }

  // Brings every block up to date with the editor. Changes the pane observes schedule one refresh on the event
  // loop, so a burst of changes rebuilds once and the selection is read after it settled.
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct DockKey {
    std::optional<TimelineTransitionEditSelection> transition;
    std::optional<CanvasCard> recipeCard;
    // What the recipe's buttons are enabled by besides the card.
    bool generationPanelOpen = false;
    bool continuingShot = false;
    bool canContinueShot = false;
    bool operator==(const DockKey&) const = default;
  };

  void observe();
  void scheduleRefresh();
  void handleTargetChange();
  void syncTabState();
  void rebuildHeader();
  void rebuildTabStrip(const InspectorSelectionPresentation& presentation);
  void rebuildContent(bool animated);
  void rebuildDock(const DockKey& key);
  void updatePickerLayer();
  void followPickerAnchor();
  void layoutContent();
  QWidget* makeContent();
  DockKey dockKey(const InspectorSelectionPresentation& presentation) const;
  std::optional<CanvasCard> recipeDockCard(const InspectorSelectionPresentation& presentation) const;

  EditorState& m_state;
  InspectorPaneOptions m_options;
  ModifierPickerHost* m_pickerHost;
  InspectorSelectionTabState m_selectionTabState;

  QWidget* m_body = nullptr;
  QVBoxLayout* m_column = nullptr;
  QWidget* m_headerBlock = nullptr;
  QPointer<QWidget> m_headerRow;
  QPointer<InspectorSelectionTabStrip> m_tabStrip;
  QWidget* m_contentArea = nullptr;
  QPointer<QWidget> m_contentChild;
  InspectorContentSwapVeil* m_veil = nullptr;
  QVariantAnimation* m_swap = nullptr;
  QWidget* m_dock = nullptr;
  QPointer<QWidget> m_dockRow;
  QPointer<VornFoundation::OverlayHost> m_pickerLayer;

  // What the blocks were last built for.
  std::optional<EditorState::InspectorTarget> m_lastTarget;
  std::optional<TimelineTransitionEditSelection> m_lastTransition;
  std::optional<InspectorSelectionPresentation> m_lastPresentation;
  QString m_headerKey;
  QString m_stripKey;
  QString m_contentKey;
  std::optional<InspectorSelectionTab> m_contentTab;
  std::optional<DockKey> m_dockKey;
  double m_lastSwapSeconds = 0;
  // The length the next swap takes instead of the usual one (closing a transition, removing it).
  std::optional<double> m_nextSwapSeconds;
  bool m_hasAppeared = false;
  bool m_refreshing = false;
  bool m_refreshQueued = false;
  bool m_reportedMissingMarkerCard = false;
};

}  // namespace vorn

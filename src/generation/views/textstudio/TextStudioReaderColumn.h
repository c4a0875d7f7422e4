#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "generation/textstudio/TextStudioReader.h"
#include "generation/textstudio/TextStudioState.h"
#include "generation/views/textstudio/TextStudioLook.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QTextEdit;

namespace vorn {

namespace VornFoundation {
class MarkdownTextEditor;
class MarkdownTextEditorController;
}  // namespace VornFoundation

// The bar over a selected passage while reading: one "Rewrite…" button.
class TextStudioSelectionBar : public QWidget {
  Q_OBJECT

 public:
  explicit TextStudioSelectionBar(std::function<void()> onRewrite, QWidget* parent = nullptr);
  TextStudioLook::TextStudioButton* button() const { return m_button; }
  // The fill of the bar's button over its tint: 0.20 pressed, 0.11 hovered, else none.
  static double buttonFillOpacity(bool pressed, bool hovered);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TextStudioLook::TextStudioButton* m_button;
};

// The capsule under a passage while its rewrite runs: a spinner, "Rewriting…" and the model's short name.
class TextStudioRunningChip : public QWidget {
  Q_OBJECT

 public:
  explicit TextStudioRunningChip(const std::optional<QString>& modelID, QWidget* parent = nullptr);
  // "·" and the upper-cased short name of the model; none without a model.
  static std::optional<QString> modelText(const std::optional<QString>& modelID);
  QWidget* capsule() const { return m_capsule; }

 private:
  QWidget* m_capsule;
};

// The reading column of the Text Studio panel: the card's text in the Markdown editor, 604 points wide and centred,
// rendered while reading and raw and editable while editing, every selection reported into the studio, and one
// element floating next to the passage the studio works on: the selection bar while reading, the running chip,
// the proposal panel or the failure panel. It is the studio's reader view (select and scroll a range) while it
// is shown. It owns no rewrite logic: the panel's actions come in as callbacks.
class TextStudioReaderColumn : public QWidget, public TextStudioReaderView {
  Q_OBJECT

 public:
  static constexpr double kColumnWidth = 604;
  static constexpr double kBarLift = 40;
  static constexpr double kDrop = 8;
  // A result panel narrows to the reader's edge down to this width before it moves left.
  static constexpr int kNarrowestPanel = 360;
  // Base length of the coming and going of the floating element with a phase change, in seconds.
  static constexpr double kPhaseSeconds = 0.22;

  struct Actions {
    std::function<void()> onRewrite;
    std::function<void()> onKeepProposal;
    std::function<void()> onDiscardProposal;
    std::function<void()> onRetryRewrite;
    std::function<void()> onDismissFailure;
  };

  TextStudioReaderColumn(TextStudioState& studio, VornFoundation::Binding<QString> text, Actions actions,
                         QWidget* parent = nullptr);
  ~TextStudioReaderColumn() override;

  // Where the phase's element goes, from the reader's top-leading corner in the column's coordinates: none in
  // composing, without an anchor, or (while reading) without a selection of some length.
  static std::optional<QPointF> overlayOffset(const TextStudioState& studio, const QRectF& anchor);
  // How the floating element comes and goes.
  static VornFoundation::PresenceTransition presenceTransition(const QWidget* element);
  // min(x, 604), then 0 when below.
  static double clampedX(double x);

  // Re-reads the text binding (the card changed elsewhere).
  void refreshText();
  void focusText();
  // Makes this reader the studio's text view, or lets it go. The panel attaches the reader it presents: another
  // inspector of the editor may hold a panel over the same studio in a section that is not on screen.
  void setAttached(bool attached);
  // Measures the passage again (after a layout the editor did not report).
  void remeasure() { refreshAnchor(); }

  VornFoundation::MarkdownTextEditor* editor() const { return m_editor; }
  QTextEdit* textView() const;
  const QRectF& anchorRect() const { return m_anchorRect; }
  // The element floating now, or null.
  QWidget* overlay() const { return m_overlay; }

  // The studio's handle on the text view.
  qint64 textLength() const override;
  void selectRange(const TextStudioRange& range) override;
  void scrollRangeToVisible(const TextStudioRange& range) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyEditing();
  void refreshAnchor();
  void rebuildOverlay();
  void placeOverlay();
  double columnLeft() const;

  QPointer<TextStudioState> m_studio;
  VornFoundation::Binding<QString> m_text;
  Actions m_actions;
  std::shared_ptr<VornFoundation::MarkdownTextEditorController> m_controller;
  VornFoundation::MarkdownTextEditor* m_editor;
  QRectF m_anchorRect;
  QPointer<QWidget> m_overlay;
  // What the floating element was built from, so that an unchanged phase keeps it.
  std::optional<TextStudioPhase> m_overlayPhase;
  std::optional<qint64> m_overlayCredits;
  bool m_overlayShown = false;
  // A phase change is being shown: the floating elements come and go with it.
  bool m_isChangingPhase = false;
};

}  // namespace vorn

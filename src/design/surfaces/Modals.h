#pragma once

#include "design/controls/ActionButton.h"
#include "design/interaction/BlockingInteractionLayer.h"

#include <QString>

#include <functional>
#include <optional>

namespace vorn::VornFoundation {
class EscapeKeyMonitor;
}

namespace vorn::VornFoundation::Surface {

// Fields of a ModalShell, in order.
struct ModalShellOptions {
  QString title;
  std::optional<QString> subtitle;
  std::optional<QString> systemImage;  // a symbol left of the title
  bool dismissOnBackdropTap = true;
  std::function<void()> onDismiss;  // run when a backdrop click dismisses
  double maxWidth = 440.0;          // of the card
};

// The standard dialog frame over a whole window: a dimmed backdrop (backgroundDeep at 0.55) and a centred card
// (radius 12, padding 20, at most maxWidth wide and 24 points from the window's edges) holding a header (optional
// symbol, title, optional subtitle), the caller's content and the caller's footer of buttons at the right. It is a
// modal blocking layer: nothing beneath takes clicks, drags or scrolls; a backdrop click runs onDismiss when
// dismissOnBackdropTap. Named "vorn-foundation-modal-" + the slug of the title. A question (a card of buttons alone)
// with one filled button opens with the focus on it, and Return presses it.
class ModalShell : public BlockingInteractionLayer {
 public:
  // Takes `content` and `footer` (either may be null) as children of the card.
  ModalShell(ModalShellOptions options, QWidget* content, QWidget* footer, QWidget* parent);

  const ModalShellOptions& options() const { return m_options; }
  // The drawn card inside the surface (the surface adds the 24-point margin).
  QWidget* card() const;

 private:
  ModalShellOptions m_options;
};

// Fields of a ConfirmationModal, in order.
struct ConfirmationModalOptions {
  QString title;
  QString message;
  QString confirmTitle;
  QString cancelTitle;
  ActionButtonRole confirmRole = ActionButtonRole::primary;
  std::optional<QString> confirmSystemImage;
  std::function<void()> onConfirm;
  std::function<void()> onCancel;  // also a backdrop click
};

// A ready-made yes/no ModalShell: a warning symbol, the title, the message and Cancel then Confirm, 400 wide at
// most.
class ConfirmationModal : public ModalShell {
 public:
  ConfirmationModal(ConfirmationModalOptions options, QWidget* parent);
  ActionButton* confirmButton() const { return m_confirm; }
  ActionButton* cancelButton() const { return m_cancel; }

 private:
  ActionButton* m_confirm = nullptr;
  ActionButton* m_cancel = nullptr;
};

// Fields of a ModalOverlay, in order.
struct ModalOverlayOptions {
  QString accessibilityIdentifier;
  QString accessibilityLabel;
  double dimOpacity = 0.55;  // of backgroundDeep over the whole layer
  std::function<void()> onBackdropClick;
};

// A bare modal layer: a dimmed backdrop and the caller's content unchanged, for dialogs that draw their own panel.
class ModalOverlay : public BlockingInteractionLayer {
 public:
  ModalOverlay(ModalOverlayOptions options, QWidget* content, QWidget* parent);
};

}  // namespace vorn::VornFoundation::Surface

namespace vorn::VornFoundation {

// Fields of a CompactModal, in order.
struct CompactModalOptions {
  QString title;
  std::optional<QString> message;
  std::function<void()> onCancel;  // a backdrop click and Escape in its window
};

// The compact dialog frame of the confirmations: a card 380 wide (radius 12, border 0.5 at 0.4 opacity, shadow black
// at 0.4 with radius 24 six points down, 16 from the window's edges, padding 20, rows 16 apart) whose first row is
// the medium 15-point title with the message 8 below it and whose last row is the caller's footer. It blocks its
// window (black at 0.55 behind it), cancels on Escape in its own window or a backdrop click, and fades in from the
// moment it is built and out when dismissed (0.16 s at full effects intensity). As the shell, it opens with the focus
// on its one filled button, which Return presses.
class CompactModal : public BlockingInteractionLayer {
 public:
  static constexpr double kWidth = 380;
  static constexpr double kFadeSeconds = 0.16;

  CompactModal(CompactModalOptions options, QWidget* footer, QWidget* parent);
  // Fades out, taking no more input, then deletes itself.
  void dismiss();
  // The drawn card inside the surface.
  QWidget* card() const;

 private:
  EscapeKeyMonitor* m_escape = nullptr;
};

// Fields of a VornConfirmationModal, in order.
struct VornConfirmationModalOptions {
  enum class Style { standard, destructive };
  QString title;
  std::optional<QString> message;
  QString confirmLabel;
  QString cancelLabel;
  Style style = Style::standard;
  std::function<void()> onConfirm;
  std::function<void()> onCancel;  // also a backdrop click and Escape in its window
};

// A compact yes/no dialog 380 wide that blocks its window (black at 0.55 behind it) and cancels on Escape in its
// own window or a backdrop click. The confirming button is destructive or primary by the style. Opened, it has the
// focus on its filled confirming button (standard), which Return presses, or on the cancelling one (destructive: a
// destructive answer is never the one Return gives).
class VornConfirmationModal : public CompactModal {
 public:
  using Style = VornConfirmationModalOptions::Style;

  // Fades in (0.16 s at full effects intensity) from the moment it is built.
  VornConfirmationModal(VornConfirmationModalOptions options, QWidget* parent);
  ActionButton* confirmButton() const { return m_confirm; }
  ActionButton* cancelButton() const { return m_cancel; }

 private:
  ActionButton* m_confirm = nullptr;
  ActionButton* m_cancel = nullptr;
};

}  // namespace vorn::VornFoundation

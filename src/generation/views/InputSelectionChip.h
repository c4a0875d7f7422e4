#pragma once

#include "editor/InputSelectionMode.h"
#include "model/CanvasCard.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;

class QVariantAnimation;

namespace vorn {

class CanvasState;

// The floating capsule near the bottom of the canvas while a generation draft picks its inputs: Cancel, what is
// staged (a count, a warning once the image capacity is used up), and Done. It keeps no state: every change of the
// selection or the cards hands it the open selection again; a changed status eases in over 0.12 s (at once with
// reduced motion). Both buttons only call back. It names nothing for
// assistive technology beyond its buttons' texts. Made by the application for the editor's canvas area. Main thread.
class InputSelectionChip : public QWidget {
  Q_OBJECT

 public:
  // One text of the status, in the role it is set in.
  struct StatusText {
    enum class Role { count, small, plainCount };
    QString text;
    Role role = Role::small;
    QColor color;
    friend bool operator==(const StatusText&, const StatusText&) = default;
  };

  static QColor defaultCancelColor();
  static QColor defaultConfirmColor();

  InputSelectionChip(std::function<void()> onCancel, std::function<void()> onConfirm,
                     QColor cancelColor = defaultCancelColor(), QColor confirmColor = defaultConfirmColor(),
                     QWidget* parent = nullptr);

  // A chip that follows the canvas's open selection and cards for as long as it lives.
  static InputSelectionChip* following(CanvasState& canvas, std::function<void()> onCancel,
                                       std::function<void()> onConfirm, QWidget* parent = nullptr);

  void set(const InputSelectionMode& mode, const QList<CanvasCard>& cards);

  // The staged text cards: each staged id through its first card; ids without a card are skipped.
  static int pickedTextCount(const InputSelectionMode& mode, const QList<CanvasCard>& cards);
  static QList<StatusText> statusTexts(const InputSelectionMode& mode, const QList<CanvasCard>& cards,
                                       const QColor& cancelColor);
  const QList<StatusText>& shownStatus() const { return m_status; }
  QAbstractButton* cancelButton() const { return m_cancel; }
  QAbstractButton* confirmButton() const { return m_confirm; }
  // Whether a changed status is still easing in.
  bool isStatusAnimating() const;

 private:
  void rebuildStatus();
  void easeStatusIn();

  QColor m_cancelColor;
  QColor m_confirmColor;
  QList<StatusText> m_status;
  QWidget* m_capsule = nullptr;
  QWidget* m_statusBox = nullptr;
  QHBoxLayout* m_statusLayout = nullptr;
  QAbstractButton* m_cancel = nullptr;
  QAbstractButton* m_confirm = nullptr;
  QVariantAnimation* m_statusTransition = nullptr;
};

}  // namespace vorn

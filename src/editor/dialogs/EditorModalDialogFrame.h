#pragma once

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

namespace VornFoundation {
class BlockingInteractionLayer;
}

// The editor's three modal dialogs that share one frame.
enum class EditorModalDialogKind { credits, exportOptions, exportProgress };

// What the frame does differently for each dialog.
struct EditorModalDialogStyle {
  double backdropOpacity = 0;
  bool closesOnBackdropClick = false;
  bool hasShadow = false;
  QString shortcutLabel;
  QString shortcutContext;
  QString accessibilityIdentifier;
  QString accessibilityLabel;

  static EditorModalDialogStyle of(EditorModalDialogKind kind);
};

// The surface size of a dialog in `offered` points: credits W − 128 × H − 128 within 720…920 × 560…720, export
// W − 64 × H − 64 within 980…1360 × 720…820. The lower bounds win over the window, so a small window gets a
// surface larger than itself. None for the progress modal, whose card takes its own size.
std::optional<QSize> editorModalSurfaceSize(EditorModalDialogKind kind, const QSize& offered);

// The frame the editor's modal dialogs are drawn in: over its whole parent a modal blocking layer with a dimmed
// backdrop that swallows clicks and scrolls, and the dialog's surface centred on it at the size its kind gives.
// Clicks on the surface stay there; a click on the backdrop runs `onBackdropClick` where the kind allows it.
// Escape runs `onEscape` from anywhere in the window, a focused text field included, and the frame declares the
// shortcut in its window's hotkey registry. The dialogs derive from it and hand it their content; the editor view
// decides when one is shown.
class EditorModalDialogFrame : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)
  Q_PROPERTY(QStringList accessibilityActionNames READ accessibilityActionNames CONSTANT)

 public:
  EditorModalDialogFrame(EditorModalDialogKind kind, std::function<void()> onEscape,
                         std::function<void()> onBackdropClick, QWidget* parent);
  ~EditorModalDialogFrame() override;

  EditorModalDialogKind kind() const { return m_kind; }
  const EditorModalDialogStyle& style() const { return m_style; }
  VornFoundation::BlockingInteractionLayer* layer() const { return m_layer; }
  // The dialog's content, and where it lies in the frame (it may reach past the frame's edges).
  QWidget* content() const { return m_content; }
  QRect surfaceGeometry() const;

  // Runs the Escape action, as the key and the accessibility escape action do.
  void escape();

  QString accessibilityValue() const { return {}; }
  QStringList accessibilityActionNames() const;
  Q_INVOKABLE void performAccessibilityAction(const QString& name);

 protected:
  // Takes `content` as the surface; called once by the dialog's constructor.
  void setContent(QWidget* content);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Stage;

  void fillParent();
  void paintBackdrop(QPainter& painter, const QRectF& area) const;

  EditorModalDialogKind m_kind;
  EditorModalDialogStyle m_style;
  std::function<void()> m_onEscape;
  Stage* m_stage = nullptr;
  VornFoundation::BlockingInteractionLayer* m_layer = nullptr;
  QWidget* m_content = nullptr;
};

}  // namespace vorn

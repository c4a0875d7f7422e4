#pragma once

#include "generation/catalog/ModelCapabilities.h"
#include "generation/views/textstudio/TextStudioCandidates.h"
#include "generation/views/textstudio/TextStudioLook.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vorn {

namespace VornFoundation {
class ActionButton;
class EasedValue;
class Popup;
}  // namespace VornFoundation
class TextStudioCreditButton;
class TextStudioInputsSection;
class TextStudioState;

// The bar in which a rewrite of the selected passage is composed, at the bottom of the Text Studio panel while the
// studio composes: the instruction field (Return or Ctrl+Return submit when the studio allows it), the model
// picker, the inputs toggle with the staged-inputs section above, Cancel and the priced Rewrite button. It edits
// the studio's instruction, model and inputs and calls back for the rest.
class TextStudioRewriteStrip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kModelMenuWidth = 236;
  // Base length of the inputs section's coming and going and of the field border's easing, in seconds.
  static constexpr double kInputsSeconds = 0.15;
  static inline const QString kPlaceholder = QStringLiteral("Say what should change…");

  TextStudioRewriteStrip(TextStudioState& studio, QList<ModelOption> modelOptions, bool isEstimateLoading,
                         QList<TextStudioReferenceCandidate> referenceCandidates,
                         QList<TextStudioPropertyCandidate> propertyCandidates, std::function<void()> onCancel,
                         std::function<void()> onSubmit, QWidget* parent = nullptr);

  void setModelOptions(QList<ModelOption> modelOptions);
  void setEstimateLoading(bool loading);
  void setCandidates(QList<TextStudioReferenceCandidate> referenceCandidates,
                     QList<TextStudioPropertyCandidate> propertyCandidates);

  // The label of the option whose value is the model id, the id itself when none is, "No model" without one.
  static QString selectedModelLabel(const QList<ModelOption>& options, const std::optional<QString>& modelID);

  QLineEdit* instructionField() const { return m_field; }
  TextStudioCreditButton* rewriteButton() const { return m_rewrite; }
  TextStudioLook::TextStudioButton* modelButton() const { return m_modelButton; }
  TextStudioLook::TextStudioButton* inputsToggle() const { return m_inputsToggle; }
  TextStudioInputsSection* inputsSection() const { return m_inputs; }
  // The instruction row's border: eased to the focus colour while the field has the focus.
  QColor fieldBorderColour() const;
  bool isModelPopupOpen() const { return m_isModelPopupOpen; }
  void setModelPopupOpen(bool open);
  bool isInputsExpanded() const { return m_isInputsExpanded; }
  void setInputsExpanded(bool expanded);
  // The instruction field takes the keyboard focus once this turn of the event loop is over; the panel asks when it
  // shows the strip.
  void focusInstruction();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void submitIfAllowed();
  QWidget* modelMenu();

  QPointer<TextStudioState> m_studio;
  QList<ModelOption> m_modelOptions;
  bool m_isEstimateLoading = false;
  QList<TextStudioReferenceCandidate> m_referenceCandidates;
  QList<TextStudioPropertyCandidate> m_propertyCandidates;
  std::function<void()> m_onCancel;
  std::function<void()> m_onSubmit;
  bool m_isModelPopupOpen = false;
  bool m_isInputsExpanded = false;

  QVBoxLayout* m_column = nullptr;
  TextStudioInputsSection* m_inputs = nullptr;
  VornFoundation::EasedValue* m_fieldBorder = nullptr;
  TextStudioLook::RoundedSurface* m_fieldRow = nullptr;
  QLineEdit* m_field = nullptr;
  TextStudioLook::TextStudioButton* m_modelButton = nullptr;
  QLabel* m_modelLabel = nullptr;
  VornFoundation::Popup* m_modelPopup = nullptr;
  TextStudioLook::TextStudioButton* m_inputsToggle = nullptr;
  QLabel* m_inputsTitle = nullptr;
  QLabel* m_inputsCount = nullptr;
  QWidget* m_inputsChevron = nullptr;
  TextStudioCreditButton* m_rewrite = nullptr;
};

}  // namespace vorn

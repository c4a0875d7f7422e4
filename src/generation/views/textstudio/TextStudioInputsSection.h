#pragma once

#include "design/foundation/ControlConventions.h"
#include "generation/textstudio/TextStudioRewriteInputs.h"
#include "generation/views/textstudio/TextStudioCandidates.h"
#include "generation/views/textstudio/TextStudioLook.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vorn {

namespace VornFoundation {
class Popup;
}
class TextStudioPropertyValueControl;

// What a rewrite may draw on besides the passage, under the rewrite strip: the staged references as chips (dashed
// when taken over from the card) with a picker of the canvas's candidates, and the staged properties as rows with
// their value controls and a picker of the model's remaining parameters, then a divider across the host. It edits
// the studio's inputs through a binding and keeps only its two picker flags.
class TextStudioInputsSection : public QWidget {
  Q_OBJECT

 public:
  TextStudioInputsSection(VornFoundation::Binding<TextStudioRewriteInputs> inputs,
                          QList<TextStudioReferenceCandidate> referenceCandidates,
                          QList<TextStudioPropertyCandidate> propertyCandidates, double hostHorizontalInset,
                          QWidget* parent = nullptr);

  // Re-reads the inputs and takes new candidates; rows whose property is still staged keep their controls.
  void refresh();
  void setCandidates(QList<TextStudioReferenceCandidate> referenceCandidates,
                     QList<TextStudioPropertyCandidate> propertyCandidates);

  // The candidates the property picker offers now: those whose key is not staged yet, in order.
  static QList<TextStudioPropertyCandidate> availablePropertyCandidates(
      const TextStudioRewriteInputs& inputs, const QList<TextStudioPropertyCandidate>& candidates);
  // Every entry with the id (or key) removed, the others kept in order.
  static TextStudioRewriteInputs removingReference(TextStudioRewriteInputs inputs, const QString& id);
  static TextStudioRewriteInputs removingProperty(TextStudioRewriteInputs inputs, const QString& key);

  bool isReferencePickerOpen() const { return m_isReferencePickerOpen; }
  bool isPropertyPickerOpen() const { return m_isPropertyPickerOpen; }
  void setReferencePickerOpen(bool open);
  void setPropertyPickerOpen(bool open);
  TextStudioLook::TextStudioButton* addReferenceButton() const { return m_addReference; }
  TextStudioLook::TextStudioButton* addPropertyButton() const { return m_addProperty; }
  QWidget* divider() const { return m_divider; }

 private:
  void rebuildReferences();
  void rebuildProperties();
  void write(const TextStudioRewriteInputs& inputs);
  TextStudioLook::TextStudioButton* addButton(const QString& title, const QString& identifier, QWidget* parent);
  QWidget* referenceMenu();
  QWidget* propertyMenu();
  QWidget* referenceChip(const TextStudioRewriteInputs::Reference& reference, QWidget* parent);
  QWidget* propertyRow(const TextStudioRewriteInputs::Property& property, QWidget* parent);
  std::optional<TextStudioPropertyCandidate> candidateFor(const QString& key) const;

  VornFoundation::Binding<TextStudioRewriteInputs> m_inputs;
  QList<TextStudioReferenceCandidate> m_referenceCandidates;
  QList<TextStudioPropertyCandidate> m_propertyCandidates;
  bool m_isReferencePickerOpen = false;
  bool m_isPropertyPickerOpen = false;
  TextStudioLook::TextStudioButton* m_addReference = nullptr;
  TextStudioLook::TextStudioButton* m_addProperty = nullptr;
  VornFoundation::Popup* m_referencePopup = nullptr;
  VornFoundation::Popup* m_propertyPopup = nullptr;
  QWidget* m_referenceBody = nullptr;
  QWidget* m_propertyBody = nullptr;
  QWidget* m_divider = nullptr;
  // What the bodies were last built from, so that an unchanged structure keeps its widgets (and a field its focus).
  QList<TextStudioRewriteInputs::Reference> m_shownReferences;
  QList<std::pair<QString, bool>> m_shownProperties;
  QList<TextStudioPropertyCandidate> m_shownPropertyCandidates;
  QHash<QString, QPointer<TextStudioPropertyValueControl>> m_controls;
};

}  // namespace vorn

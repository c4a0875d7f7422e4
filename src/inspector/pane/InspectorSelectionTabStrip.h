#pragma once

#include "design/foundation/ControlConventions.h"
#include "inspector/pane/InspectorSelectionPresentation.h"
#include "model/CanvasCardMetadata.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace vorn {

// One tab of the inspector's tab strip: its title over a 2-point underline in the accent while selected, with an
// optional status dot after the title. A disabled tab is drawn in the muted text colour and ignores clicks.
class InspectorSelectionTabButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)
  Q_PROPERTY(bool accessibilitySelected READ isSelected)

 public:
  InspectorSelectionTabButton(const QString& title, InspectorSelectionTab tab,
                              VornFoundation::Binding<InspectorSelectionTab> selection, bool isEnabled,
                              std::optional<QColor> statusColor, QWidget* parent = nullptr);

  // "inspector-tab-generation" for the generation tab, "inspector-tab-modifiers" for a primary tab titled exactly
  // "Modifiers", "inspector-tab-content" for any other.
  static QString identifierFor(const QString& title, InspectorSelectionTab tab);

  InspectorSelectionTab tab() const { return m_tab; }
  bool isSelected() const { return m_selection.get() == m_tab; }
  bool isTabEnabled() const { return m_isEnabled; }
  const std::optional<QColor>& statusColor() const { return m_statusColor; }
  QColor titleColor() const;
  QString accessibilityValue() const { return {}; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_title;
  InspectorSelectionTab m_tab;
  VornFoundation::Binding<InspectorSelectionTab> m_selection;
  bool m_isEnabled;
  std::optional<QColor> m_statusColor;
};

// The two-tab strip above the inspector's content of a generated subject: the primary tab with the presentation's
// title and the "Generation" tab, whose dot is violet while the generation runs and red after it failed. The pane
// owns the selection and builds the strip anew when the presentation changes.
class InspectorSelectionTabStrip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 40;

  InspectorSelectionTabStrip(const QString& primaryTitle, VornFoundation::Binding<InspectorSelectionTab> selection,
                             std::optional<CanvasCardMetadata::GenerationPhase> generationPhase,
                             const InspectorSelectionTabPolicy& policy, QWidget* parent = nullptr);

  // The dot of the generation tab for a phase: violet while generating, red after a failure, none otherwise.
  static std::optional<QColor> statusColorFor(const std::optional<CanvasCardMetadata::GenerationPhase>& phase);

  InspectorSelectionTabButton* primaryTab() const { return m_primary; }
  InspectorSelectionTabButton* generationTab() const { return m_generation; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  InspectorSelectionTabButton* m_primary;
  InspectorSelectionTabButton* m_generation;
};

// The red strip above a card's own content when its generation failed; a click leads to the generation tab.
// At least 42 points high; its two lines stay one line each and are truncated when the pane is narrow.
class InspectorGenerationRecoveryStrip : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)

 public:
  static constexpr int kMinimumHeight = 42;

  explicit InspectorGenerationRecoveryStrip(std::function<void()> action, QWidget* parent = nullptr);

  QString accessibilityValue() const { return {}; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vorn

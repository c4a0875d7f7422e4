#pragma once

#include "design/foundation/ControlConventions.h"
#include "model/Modifier.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class QVariantAnimation;

namespace vorn {

class ModifierDescriptor;
class ModifierHostHeaderLabel;

// The inputs of a modifier row, in order. `modifier` absent makes a catalogue entry (an Add button instead of the
// switch); `descriptor` null marks a kind without a registered descriptor.
struct ModifierEditorHostOptions {
  const ModifierDescriptor* descriptor = nullptr;
  std::optional<VornFoundation::Binding<Modifier>> modifier;
  VornFoundation::Binding<bool> isExpanded;
  // Run by the enable switch, or by the Add button of a catalogue entry.
  std::function<void()> onToggle;
  bool allowsMutation = true;
  // Set by the list for a kind without a descriptor; the look follows from `descriptor` alone.
  bool isFallback = false;
};

// The small on/off switch in a modifier row's header. It never flips itself: the new state arrives through
// setOn() once the owner applied the action. Drawn at 0.56 opacity and deaf to hover while disabled.
class CompactModifierSwitch : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)

 public:
  CompactModifierSwitch(bool isOn, const QString& label, const QString& identifier, std::function<void()> action,
                        QWidget* parent = nullptr);

  bool isOn() const { return m_isOn; }
  void setOn(bool on);
  bool isHovered() const { return m_isHovered; }
  QString accessibilityValue() const { return m_isOn ? QStringLiteral("On") : QStringLiteral("Off"); }
  // The opacity the whole switch is drawn at.
  double drawnOpacity() const { return isEnabled() ? 1.0 : 0.56; }
  QSize sizeHint() const override { return {38, 30}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void updateHelp();

  bool m_isOn;
  QString m_label;
  bool m_isHovered = false;
  double m_knob;  // 0 = leading, 1 = trailing
  QVariantAnimation* m_motion;
};

// One modifier in the inspector's modifier list: a header naming the modifier with its enable switch and, while
// expanded, the kind's editor below it. The row owns no state: the list owns the expansion and the right to
// change the modifier, and re-reads the row with refresh() after a change. A kind without an editor here is shown
// like a kind without a descriptor (title and switch, never expandable). Main thread.
class ModifierEditorHost : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)

 public:
  explicit ModifierEditorHost(ModifierEditorHostOptions options, QWidget* parent = nullptr);

  // The descriptor's name, else the kind identifier as stored, else "Unknown modifier".
  static QString title(const ModifierDescriptor* descriptor, const std::optional<Modifier>& modifier);
  // "On, collapsed, editable", ...; "Available to add" or "Unavailable" for a catalogue entry.
  static QString rowValue(const std::optional<Modifier>& modifier, bool isExpanded, bool allowsMutation);
  // The help of the expand button.
  static QString expandHelp(const QString& title, bool isExpanded, bool allowsMutation);
  // The length of the row's animations at a hardware effects intensity.
  static double motionSeconds(double effectsIntensity);

  const ModifierEditorHostOptions& options() const { return m_options; }
  QString title() const;
  QString accessibilityValue() const;
  // Whether the header opens an editor: a descriptor, a modifier and an editor for its kind.
  bool isEditableEntry() const;
  bool isBodyShown() const { return m_body != nullptr; }
  // The summary the collapsed header shows; empty when none is shown.
  QString shownSummary() const;
  QWidget* editor() const { return m_editor; }
  CompactModifierSwitch* enableSwitch() const { return m_switch; }
  QAbstractButton* expandButton() const;
  QAbstractButton* addButton() const { return m_addButton; }

  // Re-reads the bindings: texts, switch, summary, and the body when the expansion changed or the modifier was
  // changed by someone other than its editor.
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void toggleExpansion();
  void syncBody();
  std::optional<Modifier> currentModifier() const;

  ModifierEditorHostOptions m_options;
  QVBoxLayout* m_column = nullptr;
  ModifierHostHeaderLabel* m_label = nullptr;
  QPointer<CompactModifierSwitch> m_switch;
  QPointer<QAbstractButton> m_addButton;
  QPointer<QWidget> m_body;
  QPointer<QWidget> m_editor;
  // The value the shown editor last saw: built with or written by it.
  std::optional<Modifier> m_editorValue;
  bool m_editorWriting = false;
};

}  // namespace vorn

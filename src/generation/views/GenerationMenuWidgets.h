#pragma once

#include "design/foundation/ControlConventions.h"
#include "generation/views/GenerationPromptMenuID.h"

#include <QAbstractButton>
#include <QLabel>
#include <QString>

#include <functional>
#include <optional>

namespace vorn {

// The button that opens one of the generation panel's popup menus: a tap opens its menu (closing any other, since
// the panel holds one open id) or closes it when it is open. Its label is the caller's widget, laid inside with no
// chrome of its own. Accessibility: the caller's label and identifier; the caller's value, else "Expanded" or
// "Collapsed"; selected while its menu is open. Raised above its siblings while open. Main thread.
class GenerationPromptMenuTrigger : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)
  Q_PROPERTY(bool accessibilitySelected READ isOpen)

 public:
  struct Options {
    GenerationPromptMenuID id;
    VornFoundation::Binding<std::optional<GenerationPromptMenuID>> activeMenuID;
    QString accessibilityLabel;
    std::optional<QString> accessibilityValue;
    QString accessibilityIdentifier;
  };

  // Takes `label` as its only child.
  GenerationPromptMenuTrigger(Options options, QWidget* label, QWidget* parent = nullptr);

  const Options& options() const { return m_options; }
  void setAccessibilityValue(std::optional<QString> value);
  bool isOpen() const;
  QString accessibilityValue() const;
  QWidget* label() const { return m_label; }
  // Re-reads the open menu id.
  void refresh();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Options m_options;
  QWidget* m_label;
  bool m_wasOpen = false;
};

// One entry of the panel's list popups (the model menu, the add-property list): an optional symbol, the title with
// an optional second line, and a check on the current value. Choosing it runs the action, then closes the popup.
// Never takes the keyboard focus. Accessibility: "<title> menu item", "Selected" or "Not selected", identifier
// "generation-menu-item-" + the slug of the title.
class GenerationMenuRow : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)

 public:
  struct Options {
    std::optional<QString> iconSymbol;
    QString title;
    std::optional<QString> subtitle;
    bool isSelected = false;
  };

  // `perform` is the panel's performMenuItem: it runs the action, then clears the open menu.
  GenerationMenuRow(Options options, std::function<void()> perform, QWidget* parent = nullptr);

  const Options& options() const { return m_options; }
  QString accessibilityValue() const;
  // At least 42 high with a subtitle (an empty one too), else 30.
  static int minimumHeight(const Options& options) { return options.subtitle ? 42 : 30; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Options m_options;
  bool m_hovered = false;
};

// The empty text of a list popup ("No more properties available", "Loading models…").
QLabel* makeGenerationMenuEmptyText(const QString& message, QWidget* parent = nullptr);

// The shared header of the panel's attachments and properties sections: the upper-cased title, a count badge
// unless hidden, then the section's trailing view (may be null).
QWidget* makeGenerationSectionHeader(const QString& title, int count, bool hidesCount, QWidget* trailing,
                                     QWidget* parent = nullptr);

}  // namespace vorn

#pragma once

#include "generation/textstudio/TextStudioRewriteInputs.h"
#include "generation/views/textstudio/TextStudioLook.h"
#include "model/GenerationPropertyValue.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace vorn {

namespace VornFoundation {
class Popup;
}

// The value of one property input of a rewrite, inside its row of the inputs section: a chip that opens a menu of
// the property's options, or, without options, a small field whose draft is committed on Return or when it loses
// the focus. It never changes the inputs itself: every chosen or committed value goes out through `onChange`.
// Identified as "text-studio-property-" and the key as stored.
class TextStudioPropertyValueControl : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFieldWidth = 64;
  static constexpr int kMenuWidth = 180;

  TextStudioPropertyValueControl(TextStudioRewriteInputs::Property property, QList<QString> options,
                                 std::function<void(const GenerationPropertyValue&)> onChange,
                                 QWidget* parent = nullptr);
  ~TextStudioPropertyValueControl() override;

  // A new value or options from the section; the field keeps the user's text while it has the focus.
  void setInput(const TextStudioRewriteInputs::Property& property, const QList<QString>& options);

  // The text a value is shown as: a text unchanged, a double with at most two fraction digits (POSIX), "on" or
  // "off", an integer's digits.
  static QString displayText(const GenerationPropertyValue& value);
  // The value a draft commits to for a property of `current`'s case: spaces and tabs trimmed at both ends, then
  // read as that case. None when a double or an integer does not read.
  static std::optional<GenerationPropertyValue> committedValue(const GenerationPropertyValue& current,
                                                               const QString& draft);

  QLineEdit* field() const { return m_field; }
  TextStudioLook::TextStudioButton* chip() const { return m_chip; }
  bool isPickerOpen() const { return m_isPickerOpen; }
  void setPickerOpen(bool open);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void seedDraft();
  void commitDraft();
  QWidget* buildMenu();

  TextStudioRewriteInputs::Property m_property;
  QList<QString> m_options;
  std::function<void(const GenerationPropertyValue&)> m_onChange;
  bool m_isPickerOpen = false;
  // The text the field was last filled with: a draft still equal to it was not edited and commits nothing.
  QString m_seed;
  QLineEdit* m_field = nullptr;
  TextStudioLook::TextStudioButton* m_chip = nullptr;
  QLabel* m_chipText = nullptr;
  VornFoundation::Popup* m_popup = nullptr;
};

}  // namespace vorn

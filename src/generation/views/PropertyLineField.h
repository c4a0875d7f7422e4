#pragma once

#include "generation/views/PropertyFramedField.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace vorn {

// Fields of a PropertyLineField, in order. Callers fill every field.
struct PropertyLineFieldOptions {
  QString draft;  // the text the field starts with; read only when the field is made
  QString slug;
  std::function<void(const QString&)> onCommit;  // the whole text after every change
};

// A short text parameter (a language, a voice, a format) on one line over the framed background. The text is the
// field's own draft: a parent's later options never replace it. Every change reports the whole text, as it is (the
// start text is not reported; emptying the field reports the empty text). Identifier
// "generation-property-text-<slug>", labelled "<slug> text". Main thread.
class PropertyLineField : public PropertyFramedField {
  Q_OBJECT

 public:
  explicit PropertyLineField(PropertyLineFieldOptions options, QWidget* parent = nullptr);

  static constexpr double kHeight = 38.0;

  const PropertyLineFieldOptions& options() const { return m_options; }
  // A new slug and callback; the draft stays.
  void setOptions(PropertyLineFieldOptions options);

  QString draft() const;
  QLineEdit* lineEdit() const { return m_lineEdit; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void apply();

  PropertyLineFieldOptions m_options;
  QLineEdit* m_lineEdit;
};

}  // namespace vorn

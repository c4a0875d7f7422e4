#include "generation/views/PropertyLineField.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Typography.h"

#include <QLineEdit>
#include <QPainter>

namespace vorn {
namespace {

constexpr int kLineTextPadding = 12;

}  // namespace

PropertyLineField::PropertyLineField(PropertyLineFieldOptions options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_lineEdit(new QLineEdit(this)),
      m_background(this, PropertyFieldBackground::Motion::eased) {
  VornFoundation::installAccessibilityFactory();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(int(kHeight));
  preparePropertyLineEdit(m_lineEdit, VornTypography::system13.font());
  m_lineEdit->setText(m_options.draft);
  m_lineEdit->installEventFilter(this);
  // Connected after the start text is in, so that only the person's changes are reported.
  connect(m_lineEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (m_options.onCommit) m_options.onCommit(text);
  });
  apply();
}

void PropertyLineField::setOptions(PropertyLineFieldOptions options) {
  m_options = std::move(options);
  apply();
}

void PropertyLineField::apply() {
  VornFoundation::setAccessibility(m_lineEdit, QStringLiteral("generation-property-text-") + m_options.slug,
                                   m_options.slug + QStringLiteral(" text"));
}

QString PropertyLineField::draft() const { return m_lineEdit->text(); }

QSize PropertyLineField::sizeHint() const { return QSize(200, int(kHeight)); }
QSize PropertyLineField::minimumSizeHint() const { return QSize(2 * kLineTextPadding + 20, int(kHeight)); }

void PropertyLineField::resizeEvent(QResizeEvent*) {
  m_lineEdit->setGeometry(kLineTextPadding, 0, std::max(width() - 2 * kLineTextPadding, 0), int(kHeight));
}

void PropertyLineField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  m_background.paint(painter, QRectF(rect()));
}

bool PropertyLineField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_lineEdit) m_background.followFocusEvent(event);
  return QWidget::eventFilter(watched, event);
}

}  // namespace vorn

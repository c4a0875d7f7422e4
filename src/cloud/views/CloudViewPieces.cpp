/*
 * Builds small widgets for the cloud views: text labels, buttons, rows and symbols in the app's
 * fonts and palette colours. The builders return new widgets that belong to the parent passed in,
 * if there is one, and the row builders also take over the widgets they are given. The wrapping
 * label is the plain line with wrapping added, so both treat text and colour alike.
 */
#include "cloud/views/CloudViewPieces.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vorn {
namespace {

// The warning symbol in the label font's size.
class CloudWarningSymbol final : public QWidget {
 public:
  explicit CloudWarningSymbol(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cloud-warning-symbol"));
    setFixedSize(13, 13);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    VornIcon(QStringLiteral("exclamationmark.triangle"), VornTypography::system11.size, Palette::warning())
        .paint(painter, QRectF(rect()).center());
  }
};

}  // namespace

QString quotedProjectName(const QString& name) {
  return QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
}

void setCloudViewTextColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  // Only this colour role changes in a copy of the label's own palette, so its other colours stay
  // as they were.
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

QLabel* cloudViewText(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  QLabel* label = cloudViewLine(text, role, color, parent);
  label->setWordWrap(true);
  // The size hint becomes the least height, so a layout may give the text more room but not
  // squeeze it below the hint.
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  return label;
}

QLabel* cloudViewLine(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Left to guess, QLabel could read markup in a string as rich text; this way a name with angle
  // brackets shows as typed.
  label->setTextFormat(Qt::PlainText);
  label->setFont(role.font());
  setCloudViewTextColor(label, color);
  return label;
}

VornFoundation::ActionButton* cloudViewButton(const QString& title, VornFoundation::ActionButtonRole role,
                                              std::optional<QString> systemImage, const QString& identifier,
                                              std::function<void()> action, QWidget* parent) {
  // The values fill the button's description by position, so their order must match its fields.
  return new VornFoundation::ActionButton(
      {title, role, std::move(systemImage), QImage(), VornFoundation::ActionButtonSize::compact, true, false, 0.0,
       false, std::nullopt, identifier, std::move(action)},
      parent);
}

QWidget* cloudViewMessageLines(const QString& first, const QString& second, QWidget* parent) {
  auto* lines = new QWidget(parent);
  auto* layout = new QVBoxLayout(lines);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(cloudViewText(first, VornTypography::system13, Palette::textSecondary(), lines));
  layout->addWidget(cloudViewText(second, VornTypography::system13, Palette::textTertiary(), lines));
  return lines;
}

QWidget* cloudViewButtonRow(const QList<QWidget*>& buttons, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  // Adding a button to the layout also makes the row its parent, so the row deletes it.
  for (QWidget* button : buttons) layout->addWidget(button, 0, Qt::AlignVCenter);
  return row;
}

QWidget* cloudViewWarningRow(QLabel* note, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  // Top alignment keeps the symbol beside the first line when the note wraps.
  layout->addWidget(new CloudWarningSymbol(row), 0, Qt::AlignTop);
  layout->addWidget(note, 1);
  return row;
}

QColor cloudSyncTintColor(CloudSyncGlyphModel::Tint tint) {
  switch (tint) {
    case CloudSyncGlyphModel::Tint::variant:
      return Palette::textSecondary();
    case CloudSyncGlyphModel::Tint::muted:
      return Palette::textTertiary();
    case CloudSyncGlyphModel::Tint::faint:
      return Palette::textQuaternary();
    case CloudSyncGlyphModel::Tint::warning:
      return Palette::warning();
    case CloudSyncGlyphModel::Tint::danger:
      return Palette::danger();
  }
  // Reached only by a value outside the enumerators above; the switch has no default, so compilers
  // can warn when a new tint is left out.
  return Palette::textSecondary();
}

CloudViewSymbol::CloudViewSymbol(VornIcon icon, QSize frame, QWidget* parent)
    : QWidget(parent), m_icon(std::move(icon)) {
  setFixedSize(frame);
  VornFoundation::setAccessibilityHidden(this, true);
}

void CloudViewSymbol::setIcon(VornIcon icon) {
  m_icon = std::move(icon);
  // The frame was fixed at construction, so a new icon needs a repaint but no new layout, and a
  // larger one is clipped to the frame.
  update();
}

void CloudViewSymbol::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  m_icon.paint(painter, QRectF(rect()).center());
}

}  // namespace vorn

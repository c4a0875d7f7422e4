/*
 * Paints the warning triangle itself and keeps one flag, m_presented, for whether the popover is
 * open. Clicks, a count falling to zero and the locate action change that flag through
 * setPresented, while the popup reads and writes it through a binding. The popover content comes
 * from a factory handed to the popup, which takes the count of that moment; later counts are
 * passed on by setCount. The same count feeds the tooltip, the accessible name and the badge.
 */
#include "editor/view/toolbar/MissingMediaHeaderWarningButton.h"

#include "design/controls/ActionButton.h"
#include "design/foundation/VornIcon.h"
#include "design/overlay/Popup.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn {
namespace {

// The colour goes into the label's own palette copy, so the parent and the other labels keep
// theirs.
QLabel* missingMediaLabel(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(role.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// A symbol drawn at its box size, aligned with the first line of the text beside it.
class MissingMediaSymbol : public QWidget {
 public:
  // A fixed size keeps the layout from stretching the symbol, so painting at the centre of the
  // widget always fills the same box.
  MissingMediaSymbol(const VornIcon& icon, QWidget* parent) : QWidget(parent), m_icon(icon) {
    setFixedSize(VornIcon::boxSize(icon.size()).toSize());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_icon.paint(painter, QRectF(rect()).center());
  }

 private:
  VornIcon m_icon;
};

}  // namespace

MissingMediaHeaderWarningPopover::MissingMediaHeaderWarningPopover(int count, std::function<void()> onLocate,
                                                                   QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("editor.toolbar.missing-media-popover"));
  setFixedWidth(kWidth);
  setAccessibleName(QStringLiteral("Missing media"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(12);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(
      new MissingMediaSymbol(VornIcon(QStringLiteral("exclamationmark.triangle.fill"), 13, Palette::warning()), this),
      0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(
      missingMediaLabel(QStringLiteral("Missing media"), VornTypography::bodyEmphasis, Palette::textPrimary(), this));
  // The one label kept as a member, because setCount rewrites it while the popover is open.
  m_offline = missingMediaLabel(MissingMediaHeaderWarningButton::offlineLine(count), VornTypography::captionEmphasis,
                                Palette::warning(), this);
  m_offline->setObjectName(QStringLiteral("editor.toolbar.missing-media-offline"));
  titles->addWidget(m_offline);
  // The stretch of 1 gives the titles the width left over beside the symbol.
  header->addLayout(titles, 1);
  layout->addLayout(header);

  QLabel* explanation = missingMediaLabel(
      QStringLiteral("Affected cards render with a missing-media overlay until the source files are reconnected."),
      VornTypography::caption, Palette::textSecondary(), this);
  explanation->setWordWrap(true);
  layout->addWidget(explanation);

  // The options are positional. The callback is moved in, so onLocate is empty from here on.
  auto* locate =
      new VornFoundation::ActionButton({QStringLiteral("Locate..."), VornFoundation::ActionButtonRole::secondary,
                                        QStringLiteral("folder"), QImage(), VornFoundation::ActionButtonSize::compact,
                                        true, false, 0.0, false, std::nullopt, std::nullopt, std::move(onLocate)},
                                       this);
  locate->setToolTip(QStringLiteral("Reconnect missing media"));
  layout->addWidget(locate, 0, Qt::AlignLeft);
}

void MissingMediaHeaderWarningPopover::setCount(int count) {
  m_offline->setText(MissingMediaHeaderWarningButton::offlineLine(count));
}

MissingMediaHeaderWarningButton::MissingMediaHeaderWarningButton(int count, std::function<void()> onLocate,
                                                                 QWidget* parent)
    : QAbstractButton(parent), m_count(count), m_onLocate(std::move(onLocate)) {
  setObjectName(QStringLiteral("editor.toolbar.missing-media-warning"));
  setFocusPolicy(Qt::TabFocus);
  setAccessibleDescription(QStringLiteral("Shows missing media details and reconnect controls"));
  setFixedSize(int(kSize), int(kSize));
  connect(this, &QAbstractButton::clicked, this, [this] { setPresented(!m_presented); });
  // The closures below capture this guarded pointer rather than the raw one: it turns null when
  // the button is destroyed, and each closure then does nothing.
  QPointer<MissingMediaHeaderWarningButton> self(this);
  m_popup = VornFoundation::Popup::attach(
      this, {VornFoundation::Binding<bool>([self] { return self && self->m_presented; },
                                           [self](const bool& presented) {
                                             if (!self) return;
                                             self->m_presented = presented;
                                             self->update();
                                           }),
             Qt::AlignRight | Qt::AlignTop,
             QSizeF(0, 42),
             {},
             false,
             std::nullopt,
             false,
             [self]() -> QWidget* {
               if (!self) return nullptr;
               // The content starts with the current count. The callback goes through locate()
               // rather than copying m_onLocate, so a handler replaced by setOnLocate is the one
               // that runs.
               self->m_popover = new MissingMediaHeaderWarningPopover(self->m_count, [self] {
                 if (self) self->locate();
               });
               return self->m_popover.data();
             }});
  applyCount();
}

void MissingMediaHeaderWarningButton::setCount(int count) {
  if (count == m_count) return;
  m_count = count;
  applyCount();
  // With nothing missing the popover closes; otherwise an open one gets the new line of text.
  // m_popover is a guarded pointer, so it is null again once the popover has been deleted.
  if (m_count <= 0) {
    setPresented(false);
  } else if (m_popover) {
    m_popover->setCount(m_count);
  }
}

void MissingMediaHeaderWarningButton::applyCount() {
  const QString phrase = missingFilesPhrase(m_count);
  setToolTip(phrase);
  setAccessibleName(phrase);
  update();
}

void MissingMediaHeaderWarningButton::setPresented(bool presented) {
  // Stops a repeated request from refreshing the popup again, which also makes closing an already
  // closed popover harmless.
  if (presented == m_presented) return;
  // The flag must change before refresh(), since the popup learns the wanted state by reading it
  // through the binding.
  m_presented = presented;
  m_popup->refresh();
  update();
}

void MissingMediaHeaderWarningButton::locate() {
  setPresented(false);
  if (m_onLocate) m_onLocate();
}

QColor MissingMediaHeaderWarningButton::iconBackground() const {
  if (m_presented) return Palette::withOpacity(Palette::warning(), 0.16);
  // At rest the opacity is 0, so the fill in paintEvent runs but leaves nothing visible.
  return Palette::withOpacity(Palette::surfaceRaised(), m_hovered ? 0.72 : 0.0);
}

QString MissingMediaHeaderWarningButton::accessibilityValue() const {
  return m_presented ? QStringLiteral("Open") : QStringLiteral("Closed");
}

// Only exactly 1 takes the singular: 1 gives "1 missing media file", 0 gives "0 missing media
// files".
QString MissingMediaHeaderWarningButton::missingFilesPhrase(int count) {
  return QStringLiteral("%1 missing media %2")
      .arg(count)
      .arg(count == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}

QString MissingMediaHeaderWarningButton::badgeText(int count) {
  // 99 is still written out; 100 is the first count shown as "99+", which bounds the badge's
  // width.
  return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

QString MissingMediaHeaderWarningButton::offlineLine(int count) {
  return QStringLiteral("%1 %2 offline")
      .arg(count)
      .arg(count == 1 ? QStringLiteral("file is") : QStringLiteral("files are"));
}

QSize MissingMediaHeaderWarningButton::sizeHint() const { return QSize(int(kSize), int(kSize)); }

void MissingMediaHeaderWarningButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF square(0, 0, kSize, kSize);
  QPainterPath background;
  background.addRoundedRect(square, 5, 5);
  painter.fillPath(background, iconBackground());
  VornIcon(QStringLiteral("exclamationmark.triangle.fill"), 15, Palette::warning()).paint(painter, square.center());
  // A single missing file is told by the triangle alone, so the badge is skipped for 0 and 1.
  if (m_count < 2) return;
  const QFont font = VornTypography::system8Semibold.font();
  const QString text = badgeText(m_count);
  // The text gets 6 of padding in total, but the capsule is never narrower than 13: text 5 wide
  // would give 11 and is widened to 13, while text 14 wide gives 20.
  const double width = std::max(13.0, QFontMetricsF(font).horizontalAdvance(text) + 6);
  const double height = 12;
  // Top trailing, 1 down; it stays inside the button, which cannot draw beyond its own square.
  const QRectF badge(square.right() - width, 1, width, height);
  QPainterPath capsule;
  // A radius of half the height, 6, rounds the ends fully into a capsule.
  capsule.addRoundedRect(badge, height / 2, height / 2);
  painter.fillPath(capsule, Palette::warning());
  painter.setFont(font);
  painter.setPen(Palette::backgroundDeep());
  painter.drawText(badge, Qt::AlignCenter, text);
}

void MissingMediaHeaderWarningButton::enterEvent(QEnterEvent* event) {
  // The hover flag only affects iconBackground(), so a repaint is all that a change needs.
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void MissingMediaHeaderWarningButton::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

}  // namespace vorn

/*
 * Builds the modal dialogs as blocking layers, whose base gets a backdrop painter, a click
 * callback and a surface. For the shell and the compact dialog that surface is a ModalCardFrame,
 * which card() relies on when it casts surface() back; ModalOverlay passes the caller's widget as
 * it is. The helper functions build the surface, footer and layer options before the base
 * constructor runs, so they read the options and not the object. Answers only run the caller's
 * callbacks: nothing here closes a dialog after one, and CompactModal fades out when its owner
 * calls dismiss.
 */
#include "design/surfaces/Modals.h"

#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/VornIcon.h"
#include "design/interaction/EventShield.h"
#include "design/overlay/EscapeKeyMonitor.h"
#include "design/overlay/OverlayHost.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn::VornFoundation::Surface {
namespace {

// How a modal card is drawn.
struct ModalCardLook {
  double outerPadding;  // around the card, inside the surface
  double maxWidth;
  bool fixedWidth;
  double borderOpacity;
  double borderWidth;
  double shadowOpacity;
  double shadowRadius;
  double shadowY;
};

// The surface of a modal: the card with its layout, inside a transparent margin that keeps it off the window's
// edges and holds its shadow.
class ModalCardFrame final : public QWidget {
 public:
  ModalCardFrame(ModalCardLook look, QWidget* parent = nullptr) : QWidget(parent), m_look(look) {
    // The frame has no layout of its own: resizeEvent places the card, and paintEvent draws its
    // background behind the card's children.
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("vorn-modal-card"));
    m_layout = new QVBoxLayout(m_card);
    m_layout->setContentsMargins(20, 20, 20, 20);
    m_layout->setSpacing(16);
  }
  QVBoxLayout* cardLayout() const { return m_layout; }
  QWidget* card() const { return m_card; }

  // The width without the outer margin. With a cap of 440 and a margin of 24, a parent 400 wide
  // gives 400 - 48 = 352 and a parent 40 wide gives 0 rather than -8; with no parent, or one of no
  // width, the cap itself is used. A fixed width ignores the parent.
  int cardWidth() const {
    if (m_look.fixedWidth) return static_cast<int>(m_look.maxWidth);
    const int available = parentWidget() && parentWidget()->width() > 0
                              ? parentWidget()->width() - static_cast<int>(2 * m_look.outerPadding)
                              : static_cast<int>(m_look.maxWidth);
    return std::max(0, std::min(static_cast<int>(m_look.maxWidth), available));
  }
  // The labels wrap, so the height has to be asked for at the card's own width; the margin is
  // added on both axes afterwards, and resizeEvent takes it off again.
  QSize sizeHint() const override {
    const int width = cardWidth();
    const int height =
        m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(width) : m_layout->totalSizeHint().height();
    const int pad = static_cast<int>(2 * m_look.outerPadding);
    return QSize(width + pad, height + pad);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int pad = static_cast<int>(m_look.outerPadding);
    m_card->setGeometry(rect().adjusted(pad, pad, -pad, -pad));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(m_card->geometry());
    SoftShadow::paint(painter, card, 12, QColor::fromRgbF(0, 0, 0, static_cast<float>(m_look.shadowOpacity)),
                      m_look.shadowRadius, QPointF(0, m_look.shadowY));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::surface());
    painter.drawRoundedRect(card, 12, 12);
    // A stroke is centred on its path, so the path moves in by half the pen: a border of 1 is
    // drawn 0.5 inside with radius 11.5, and its outer edge meets the card's.
    const double inset = m_look.borderWidth / 2.0;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::withOpacity(Palette::border(), m_look.borderOpacity), m_look.borderWidth));
    painter.drawRoundedRect(card.adjusted(inset, inset, -inset, -inset), 12 - inset, 12 - inset);
  }

 private:
  ModalCardLook m_look;
  QWidget* m_card;
  QVBoxLayout* m_layout;
};

QLabel* modalText(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(role.font());
  label->setWordWrap(true);
  // The caller's text is shown letter for letter; QLabel's automatic format could read angle
  // brackets in it as markup.
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return label;
}

// A symbol in a fixed square.
class ModalSymbol final : public QWidget {
 public:
  ModalSymbol(QString name, QWidget* parent) : QWidget(parent), m_name(std::move(name)) { setFixedSize(22, 22); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    VornIcon(m_name, 16, Palette::textSecondary()).paint(painter, QRectF(rect()).center());
  }

 private:
  QString m_name;
};

// Stacks header, content and footer in the card. Adding a widget to the card's layout makes it a
// child of the card, which is how the caller's content and footer change owner; a null one leaves
// no row and no gap.
ModalCardFrame* makeShellSurface(const ModalShellOptions& options, QWidget* content, QWidget* footer) {
  auto* frame = new ModalCardFrame({24, options.maxWidth, false, 0.48, 1.0, 0.5, 32, 18});
  QWidget* card = frame->card();
  auto* header = new QWidget(card);
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  headerLayout->setSpacing(12);
  if (options.systemImage) headerLayout->addWidget(new ModalSymbol(*options.systemImage, header), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  auto* title = modalText(options.title, VornTypography::system15Semibold, Palette::textPrimary(), header);
  title->setObjectName(QStringLiteral("vorn-modal-title"));
  texts->addWidget(title);
  if (options.subtitle)
    texts->addWidget(modalText(*options.subtitle, VornTypography::system12, Palette::textSecondary(), header));
  headerLayout->addLayout(texts, 1);
  frame->cardLayout()->addWidget(header);
  if (content) frame->cardLayout()->addWidget(content);
  if (footer) frame->cardLayout()->addWidget(footer, 0, Qt::AlignRight);
  return frame;
}

BlockingInteractionLayerOptions shellLayerOptions(const ModalShellOptions& options) {
  std::function<void()> onBackdropClick;
  if (options.dismissOnBackdropTap) {
    // The callback holds its own copy of onDismiss because it outlives the options it is read
    // from. With dismissOnBackdropTap off, the layer gets an empty function.
    onBackdropClick = [onDismiss = options.onDismiss] {
      if (onDismiss) onDismiss();
    };
  }
  // The shell frames questions: its one filled button is the answer Return gives.
  return {InteractionLevel::modal, true, std::move(onBackdropClick),
          [](QPainter& painter, const QRectF& rect) {
            painter.fillRect(rect, Palette::withOpacity(Palette::backgroundDeep(), 0.55));
          },
          true};
}

// The widgets become children of the row in list order, which the confirmation dialogs count on to
// tell their buttons apart. The leading stretch pushes them right when the row fills the card's
// width; a row that is aligned right from outside does without it.
QWidget* buttonRow(QList<QWidget*> buttons, bool leadingSpacer) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  if (leadingSpacer) layout->addStretch(1);
  for (QWidget* button : buttons) layout->addWidget(button, 0, Qt::AlignVCenter);
  return row;
}

ActionButton* modalButton(const QString& title, ActionButtonRole role, std::optional<QString> systemImage,
                          std::function<void()> action) {
  return new ActionButton({title, role, std::move(systemImage), QImage(), ActionButtonSize::compact, true, false, 0.0,
                           false, std::nullopt, std::nullopt, std::move(action)});
}

void markModal(QWidget* layer, const QString& identifier, const QString& label) {
  setAccessibility(layer, identifier, label);
  layer->setProperty("accessibilityRole", static_cast<int>(QAccessible::Dialog));
}

}  // namespace

// Bases are initialised before members, so both helpers still read the full options, and the move
// into m_options comes last. The body must use m_options, since the parameter has been moved from.
ModalShell::ModalShell(ModalShellOptions options, QWidget* content, QWidget* footer, QWidget* parent)
    : BlockingInteractionLayer(shellLayerOptions(options), makeShellSurface(options, content, footer), parent),
      m_options(std::move(options)) {
  markModal(this, QStringLiteral("vorn-foundation-modal-") + accessibilitySlug(m_options.title), m_options.title);
}

QWidget* ModalShell::card() const { return static_cast<ModalCardFrame*>(surface())->card(); }

namespace {

ModalShellOptions confirmationShellOptions(const ConfirmationModalOptions& options) {
  return {options.title, std::nullopt, QStringLiteral("exclamationmark.triangle.fill"), true, options.onCancel, 400};
}

}  // namespace

ConfirmationModal::ConfirmationModal(ConfirmationModalOptions options, QWidget* parent)
    : ModalShell(
          confirmationShellOptions(options),
          modalText(options.message, VornTypography::system13, Palette::textSecondary(), nullptr),
          buttonRow(
              {modalButton(options.cancelTitle, ActionButtonRole::secondary, std::nullopt, options.onCancel),
               modalButton(options.confirmTitle, options.confirmRole, options.confirmSystemImage, options.onConfirm)},
              false),
          parent) {
  // The buttons were made inside a base argument, so they are found again here: the first is
  // cancel, the second confirm, after the order given to buttonRow. With any other count both
  // pointers stay null.
  const QList<ActionButton*> buttons = card()->findChildren<ActionButton*>();
  if (buttons.size() == 2) {
    m_cancel = buttons.at(0);
    m_confirm = buttons.at(1);
  }
}

ModalOverlay::ModalOverlay(ModalOverlayOptions options, QWidget* content, QWidget* parent)
    : BlockingInteractionLayer({InteractionLevel::modal, true, options.onBackdropClick,
                                [dim = options.dimOpacity](QPainter& painter, const QRectF& rect) {
                                  painter.fillRect(rect, Palette::withOpacity(Palette::backgroundDeep(), dim));
                                }},
                               content, parent) {
  markModal(this, options.accessibilityIdentifier, options.accessibilityLabel);
}

}  // namespace vorn::VornFoundation::Surface

namespace vorn::VornFoundation {
namespace {

QWidget* makeCompactSurface(const CompactModalOptions& options, QWidget* footer) {
  auto* frame = new Surface::ModalCardFrame({16, CompactModal::kWidth, true, 0.4, 0.5, 0.4, 24, 6});
  // Title and message share an inner layout with a gap of 8, so the card's own gap of 16 falls
  // only before the footer.
  auto* texts = new QVBoxLayout;
  texts->setSpacing(8);
  texts->addWidget(
      Surface::modalText(options.title, VornTypography::system15Medium, Palette::textPrimary(), frame->card()));
  if (options.message) {
    texts->addWidget(
        Surface::modalText(*options.message, VornTypography::system12, Palette::textSecondary(), frame->card()));
  }
  frame->cardLayout()->addLayout(texts);
  if (footer) frame->cardLayout()->addWidget(footer);
  return frame;
}

QWidget* confirmationFooter(const VornConfirmationModalOptions& options) {
  const ActionButtonRole confirmRole = options.style == VornConfirmationModalOptions::Style::destructive
                                           ? ActionButtonRole::destructive
                                           : ActionButtonRole::primary;
  return Surface::buttonRow(
      {Surface::modalButton(options.cancelLabel, ActionButtonRole::ghost, std::nullopt, options.onCancel),
       Surface::modalButton(options.confirmLabel, confirmRole, std::nullopt, options.onConfirm)},
      true);
}

}  // namespace

CompactModal::CompactModal(CompactModalOptions options, QWidget* footer, QWidget* parent)
    : BlockingInteractionLayer(
          {InteractionLevel::modal, true, options.onCancel,
           [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, QColor::fromRgbF(0, 0, 0, 0.55f)); },
           true},
          makeCompactSurface(options, footer), parent) {
  setAccessibleName(options.title);
  m_escape = EscapeKeyMonitor::attach(this, options.onCancel);
  playPresence(this, true, PresenceTransition::fade(), effectsScaledMilliseconds(kFadeSeconds));
}

QWidget* CompactModal::card() const { return static_cast<Surface::ModalCardFrame*>(surface())->card(); }

// The order matters: the window is released and Escape switched off before the fade starts, so
// that a second Escape during the fade does not run onCancel again. Deletion waits for the end of
// the fade and then for the event loop, which lets a button of this dialog call dismiss from its
// own callback.
void CompactModal::dismiss() {
  // A leaving dialog no longer blocks its window.
  stopBlocking();
  if (m_escape) m_escape->setEnabled(false);
  // The dialog can go with its window during the fade; the guard is then null and the callback
  // does nothing.
  QPointer<CompactModal> guard(this);
  playPresence(this, false, PresenceTransition::fade(), effectsScaledMilliseconds(kFadeSeconds), [guard] {
    if (guard) guard->deleteLater();
  });
}

// The options are copied into both base arguments, not moved, because the order in which the two
// are evaluated is not fixed.
VornConfirmationModal::VornConfirmationModal(VornConfirmationModalOptions options, QWidget* parent)
    : CompactModal({options.title, options.message, options.onCancel}, confirmationFooter(options), parent) {
  const QList<ActionButton*> buttons = card()->findChildren<ActionButton*>();
  if (buttons.size() == 2) {
    m_cancel = buttons.at(0);
    m_confirm = buttons.at(1);
  }
}

}  // namespace vorn::VornFoundation

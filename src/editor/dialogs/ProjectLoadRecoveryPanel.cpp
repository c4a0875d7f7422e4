/*
 * Covers its parent with a scrim and a failure card whose two buttons run callbacks supplied by
 * the owner; the panel itself neither reloads nor closes a project. The constructor builds the
 * card, hands it to a blocking layer that deals with clicks and the default button, and then
 * follows the parent's size through an event filter. Painting is split: the card draws its fill
 * and outline, and the layer calls back into the panel for the scrim and the card's shadow. Retry
 * reaches the editor through a queued call, so a reload that replaces this panel does not begin
 * inside the button's click.
 */
#include "editor/dialogs/ProjectLoadRecoveryPanel.h"

#include "design/controls/ActionButton.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/VornIcon.h"
#include "design/interaction/BlockingInteractionLayer.h"
#include "design/interaction/EventShield.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/EditorState.h"
#include "platform/MainThread.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace vorn {

namespace {

// Shared by the card and the shadow painted behind it, so that their corners match.
constexpr double kRecoveryCornerRadius = 8;

// The recovery card: its fill and hairline, and clicks on its empty parts kept from the scrim.
class RecoveryCard final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRecoveryCornerRadius, kRecoveryCornerRadius);
    painter.fillPath(shape, Palette::surface());
    QPainterPath outline;
    // A 1-point pen is centred on its path, so the path is inset by half a point: on a 420-point
    // card it runs from 0.5 to 419.5 and the stroke covers 0 to 420 without being clipped. The
    // radius shrinks by the same half, from 8 to 7.5, which keeps the two corners concentric.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRecoveryCornerRadius - 0.5,
                           kRecoveryCornerRadius - 0.5);
    painter.strokePath(outline, QPen(Palette::withOpacity(Palette::border(), 0.62), 1));
  }
  // A plain QWidget ignores mouse presses and Qt then offers them to the parent; accepting them
  // ends that here.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  // The card keeps its width and grows downwards with the message.
  QSize sizeHint() const override {
    // Needs the layout to be installed, which the panel's constructor does right after creating
    // the card. A layout with no item whose height depends on its width answers -1, and its
    // ordinary size hint is used then.
    const int height = layout()->heightForWidth(ProjectLoadRecoveryPanel::kCardWidth);
    return {ProjectLoadRecoveryPanel::kCardWidth, height > 0 ? height : layout()->sizeHint().height()};
  }
};

// The warning symbol in its 24-point frame.
class RecoveryWarningGlyph final : public QWidget {
 public:
  explicit RecoveryWarningGlyph(QWidget* parent) : QWidget(parent) {
    setFixedSize(24, 24);
    // Clicks on the symbol go to the card beneath it, which accepts them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    VornIcon(QStringLiteral("exclamationmark.triangle.fill"), 17, Palette::warning())
        .paint(painter, QRectF(rect()).center());
  }
};

QLabel* recoveryText(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(role.font());
  QPalette palette = label->palette();
  // QLabel draws plain text in the WindowText colour, so the rest of the inherited palette is left
  // alone.
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  // The default format guesses whether a text is rich text. A failure message containing something
  // like "<b>" must appear as written.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Both buttons share these fixed settings and differ only in title, role, symbol and action.
VornFoundation::ActionButton* recoveryButton(const QString& title, VornFoundation::ActionButtonRole role,
                                             const QString& systemImage, std::function<void()> action,
                                             QWidget* parent) {
  VornFoundation::ActionButtonOptions options;
  options.title = title;
  options.role = role;
  options.systemImage = systemImage;
  options.size = VornFoundation::ActionButtonSize::compact;
  options.isEnabled = true;
  options.isLoading = false;
  options.minimumWidth = 0;
  options.fillWidth = false;
  options.action = std::move(action);
  return new VornFoundation::ActionButton(std::move(options), parent);
}

}  // namespace

ProjectLoadRecoveryActions editorProjectLoadRecoveryActions(EditorState& state, std::function<void()> closeProject) {
  QPointer<EditorState> editor(&state);
  ProjectLoadRecoveryActions actions;
  // The editor is also the context object of the queued call, so Qt drops the call if the editor
  // is destroyed before the event loop gets to it.
  actions.onRetry = [editor] {
    // The button returns at once; the editor's own guard turns a retry with nothing to retry, or one while a
    // load already runs, into nothing.
    QMetaObject::invokeMethod(
        editor.data(),
        [editor] {
          if (editor) editor->retryProjectLoad();
        },
        Qt::QueuedConnection);
  };
  // Back is passed on as given, with no queued call added here, so `closeProject` must cope with
  // being run from the button's action.
  actions.onBack = std::move(closeProject);
  return actions;
}

ProjectLoadRecoveryPanel::ProjectLoadRecoveryPanel(QString message, ProjectLoadRecoveryActions actions, QWidget* parent)
    : QWidget(parent), m_message(std::move(message)), m_actions(std::move(actions)) {
  assertMainThread();
  setObjectName(QStringLiteral("editor.projectLoadRecovery"));
  setAccessibleName(QStringLiteral("Project couldn't load"));
  setAccessibleDescription(m_message);

  m_card = new RecoveryCard;
  m_card->setObjectName(QStringLiteral("editor.projectLoadRecovery.card"));
  auto* column = new QVBoxLayout(m_card);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(16);

  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  top->setAlignment(Qt::AlignTop);
  // Top alignment keeps the symbol beside the title when the message wraps onto more lines.
  top->addWidget(new RecoveryWarningGlyph(m_card), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(8);
  QLabel* title = recoveryText(QStringLiteral("Project couldn't load"), VornTypography::bodyEmphasis,
                               Palette::textPrimary(), m_card);
  title->setObjectName(QStringLiteral("editor.projectLoadRecovery.title"));
  QLabel* body = recoveryText(m_message, VornTypography::caption, Palette::textSecondary(), m_card);
  body->setObjectName(QStringLiteral("editor.projectLoadRecovery.message"));
  body->setWordWrap(true);
  texts->addWidget(title);
  texts->addWidget(body);
  // The texts take all the width that is left: 420 less two margins of 20, the 24-point symbol and
  // the 12-point gap leaves 344 points for the message to wrap in.
  top->addLayout(texts, 1);
  column->addLayout(top);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  m_back = recoveryButton(
      QStringLiteral("Back to Projects"), VornFoundation::ActionButtonRole::secondary, QStringLiteral("chevron.left"),
      [this] {
        // The callback is copied to the stack before it runs, because it may destroy this panel
        // and `m_actions` with it. Retry does the same.
        const std::function<void()> back = m_actions.onBack;
        if (back) back();
      },
      m_card);
  m_retry = recoveryButton(
      QStringLiteral("Retry"), VornFoundation::ActionButtonRole::primary, QStringLiteral("arrow.clockwise"),
      [this] {
        const std::function<void()> retry = m_actions.onRetry;
        if (retry) retry();
      },
      m_card);
  buttons->addWidget(m_back);
  buttons->addSpacing(8);
  // The stretch takes the spare width, holding Back at the left edge and Retry at the right.
  buttons->addStretch(1);
  buttons->addWidget(m_retry);
  column->addLayout(buttons);

  // A modal layer as the editor's dialogs are: the scrim takes every click, the card the keyboard (Retry, its
  // default, when it opens, Tab going round its two, Return pressing the one that has the focus).
  VornFoundation::BlockingInteractionLayerOptions options;
  options.level = VornFoundation::InteractionLevel::modal;
  options.swallowsScroll = true;
  // `paintScrim` reads the card's geometry, so `m_card` must be set before the layer can paint.
  options.backdrop = [this](QPainter& painter, const QRectF& area) { paintScrim(painter, area); };
  m_layer = new VornFoundation::BlockingInteractionLayer(std::move(options), m_card, this);
  m_layer->setDefaultButton(m_retry);
  m_layer->shield()->setObjectName(QStringLiteral("editor.projectLoadRecovery.scrim"));

  if (parent) {
    // The filter reports only later resizes, so the present size is taken over at once. Without a
    // parent the panel keeps its own geometry.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
}

bool ProjectLoadRecoveryPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  // The resize is only observed; passing it to the base class lets the parent handle it as usual.
  return QWidget::eventFilter(watched, event);
}

void ProjectLoadRecoveryPanel::paintScrim(QPainter& painter, const QRectF& area) const {
  painter.fillRect(area, Palette::withOpacity(Palette::backgroundDeep(), 0.74));
  // The shadow is painted with the backdrop because it reaches beyond the card's bounds, where the
  // card cannot draw. It goes over the scrim fill, which would otherwise dim it.
  VornFoundation::SoftShadow::paint(painter, QRectF(m_card->geometry()), kRecoveryCornerRadius,
                                    Palette::withOpacity(Palette::backgroundDeep(), 0.54), 28, QPointF(0, 16));
}

}  // namespace vorn

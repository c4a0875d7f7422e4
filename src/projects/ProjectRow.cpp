/*
 * Shows one project as a list row and turns clicks on it into the project's actions. New inputs
 * arrive through the constructor or setInputs; apply then brings the enabled state, accessibility
 * texts, transfer ring and trailing buttons into line, and paintEvent draws the remainder from the
 * same inputs. Wording, status colours and the accessibility actions come from
 * ProjectItemPresentation. Whether the cloud actions popup is open lives in one shared flag, read
 * by the button's tint and by the popup's binding and changed mainly through
 * setCloudActionsPresented. The cover is requested when the row is shown and cancelled when it is
 * hidden.
 */
#include "projects/ProjectRow.h"

#include "design/controls/ActivityRing.h"
#include "design/controls/GlyphButton.h"
#include "design/editor/ProjectCloudActions.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/ReduceMotion.h"
#include "design/foundation/VornIcon.h"
#include "design/overlay/Popup.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/PlatformText.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <functional>

namespace vorn {

namespace {

using VornFoundation::GlyphButton;
using VornFoundation::GlyphButtonOptions;
using VornFoundation::GlyphButtonRole;

// Inset, cover and spacing fix where the text begins: 12 + 42 + 12 = 66 from the left edge, in
// both layoutChildren and paintEvent.
constexpr int kRowInset = 12;
constexpr int kRowSpacing = 12;
constexpr int kStatusIconSide = 14;
constexpr double kRowCorner = 5;
constexpr double kCoverCorner = 4;

// Mixes each channel linearly, alpha included: 0 gives `from`, 1 gives `to`. Halfway from alpha 1
// to alpha 0.10 is 1 + (0.10 - 1) * 0.5 = 0.55. The amount is not clamped, so callers keep it
// between 0 and 1.
QColor blendRowColors(const QColor& from, const QColor& to, double amount) {
  const auto mix = [amount](double a, double b) { return a + (b - a) * amount; };
  return QColor::fromRgbF(
      static_cast<float>(mix(from.redF(), to.redF())), static_cast<float>(mix(from.greenF(), to.greenF())),
      static_cast<float>(mix(from.blueF(), to.blueF())), static_cast<float>(mix(from.alphaF(), to.alphaF())));
}

QString openingBadgeText() { return QStringLiteral("Opening"); }

}  // namespace

ProjectRow::ProjectRow(ProjectItemInputs inputs, ProjectThumbnailLoader loader, double effectsIntensity,
                       QWidget* parent)
    : QAbstractButton(parent),
      m_inputs(std::move(inputs)),
      m_effectsIntensity(effectsIntensity),
      m_thumbnail(new ProjectItemThumbnailTask(std::move(loader), this)),
      m_trailing(new QWidget(this)),
      m_trailingLayout(new QHBoxLayout(m_trailing)),
      m_ring(new VornFoundation::Surface::ActivityRing({0.0, false, 14.0, 1.5, false}, this)),
      m_openingAnimation(new QVariantAnimation(this)) {
  VornFoundation::installAccessibilityFactory();
  // The row never takes Qt's keyboard focus; the focus border follows the inputs'
  // isKeyboardFocused instead.
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_Hover);
  m_trailingLayout->setContentsMargins(0, 0, 0, 0);
  m_trailingLayout->setSpacing(4);
  m_ring->hide();
  // Set directly, without the animation, so a row created for a project that is already opening
  // starts in its final look.
  m_opening = m_inputs.isOpening ? 1 : 0;
  m_openingAnimation->setEasingCurve(QEasingCurve::OutCubic);
  // Each animation step only stores the value and asks for a repaint; background() and the
  // border's colour are worked out from it while painting.
  connect(m_openingAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_opening = value.toDouble();
    update();
  });
  connect(m_thumbnail, &ProjectItemThumbnailTask::imageChanged, this, qOverload<>(&QWidget::update));
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (m_inputs.isOpening || !m_inputs.onOpen) return;
    // A copy: the opening may give this item new inputs (the list shown again reuses its items), which would
    // destroy the function while it runs.
    const std::function<void()> open = m_inputs.onOpen;
    open();
  });
  // Comes last because it uses the ring, the trailing bar and its layout, all of which must exist
  // by then.
  apply();
}

ProjectRow::~ProjectRow() = default;

// Replaces the inputs while the row lives on. The opening state is remembered before the move,
// since only a change of it starts the animation; other changes appear at once through apply.
void ProjectRow::setInputs(ProjectItemInputs inputs) {
  const bool wasOpening = m_inputs.isOpening;
  m_inputs = std::move(inputs);
  if (wasOpening != m_inputs.isOpening) {
    // Stopped in both cases: an animation still running would overwrite the value that the reduced
    // motion branch sets.
    m_openingAnimation->stop();
    if (VornFoundation::reducesMotion()) {
      // Less motion asked for: the row shows it is opening at once.
      m_opening = m_inputs.isOpening ? 1.0 : 0.0;
    } else {
      m_openingAnimation->setDuration(openingAnimationMilliseconds());
      // Starts from the value on screen, not from 0 or 1, so an opening that ends when the fade
      // has reached 0.4 goes back from 0.4 without a jump.
      m_openingAnimation->setStartValue(m_opening);
      m_openingAnimation->setEndValue(m_inputs.isOpening ? 1.0 : 0.0);
      m_openingAnimation->start();
    }
  }
  // A hidden row asks for no cover here; showEvent asks for whichever project the row holds by
  // then.
  if (isVisible()) m_thumbnail->update(m_inputs.project);
  apply();
}

// Converts seconds to whole milliseconds, never below 1: 0.25 s gives 250, while 0.0004 s would
// round to 0 and gives 1.
int ProjectRow::openingAnimationMilliseconds() const {
  return std::max(
      1, static_cast<int>(std::lround(ProjectItemPresentation::openingAnimationSeconds(m_effectsIntensity) * 1000.0)));
}

// Brings everything that is not painted into line with m_inputs. The order matters: the buttons
// are rebuilt before layoutChildren, which places the trailing bar by a size hint that depends on
// them.
void ProjectRow::apply() {
  const ProjectCloudBadge badge = m_inputs.badge();
  // A disabled row emits no clicks, and Qt disables its child buttons with it, so a project that
  // is opening cannot be opened a second time from here.
  setEnabled(!m_inputs.isOpening);
  VornFoundation::setAccessibility(
      this, QStringLiteral("project-row-") + ProjectItemPresentation::idText(m_inputs.project.id),
      ProjectItemPresentation::label(m_inputs), ProjectItemPresentation::hint(m_inputs, badge));
  // The ring takes the same 14 by 14 box as the painted status icon and is shown only while data
  // moves in either direction. Outside a transfer its options stay as they were, since it is
  // hidden.
  const bool transfer =
      badge.kind == ProjectCloudBadge::Kind::syncing || badge.kind == ProjectCloudBadge::Kind::downloading;
  if (transfer) m_ring->setOptions({badge.progress, false, 14.0, 1.5, false});
  m_ring->setVisible(transfer);
  rebuildButtons();
  m_trailing->setVisible(!m_inputs.isOpening);
  layoutChildren();
  update();
  // Emitted on every apply, whether or not the value or the action names really differ.
  Q_EMIT accessibilityChanged();
}

// Plans the buttons for the project's state, then either creates them anew or gives the existing
// ones new options. Runs on each apply and whenever the popup opens or closes, so it has to cope
// with being called from a button's own action.
void ProjectRow::rebuildButtons() {
  const QString id = ProjectItemPresentation::idText(m_inputs.project.id);
  struct ButtonPlan {
    QString title;
    // The middle of the button's identifier; it stays the same whatever the title calls the file manager.
    QString identifier;
    // Also the mark of the cloud button: the code below finds it by "ellipsis", so no other plan
    // may use that symbol.
    QString symbol;
    GlyphButtonRole role;
    std::function<void()> action;
  };
  QList<ButtonPlan> plans;
  if (m_inputs.project.isDownloaded() && m_inputs.isAnotherAccounts) {
    // Another account's project is its owner's to rename, delete and keep in the cloud: it is only revealed here.
    plans = {{QStringLiteral("Reveal in ") + PlatformText::fileManager(), QStringLiteral("reveal-in-finder"),
              QStringLiteral("folder"), GlyphButtonRole::standard, m_inputs.onReveal}};
  } else if (m_inputs.project.isDownloaded()) {
    // The account's own project on this device gets all four buttons. The Cloud Actions entry has
    // an empty action here and in the cases below, because the loop gives that button the popup
    // toggle instead.
    plans = {{QStringLiteral("Rename"), QStringLiteral("rename"), QStringLiteral("pencil"), GlyphButtonRole::standard,
              m_inputs.onEdit},
             {QStringLiteral("Reveal in ") + PlatformText::fileManager(), QStringLiteral("reveal-in-finder"),
              QStringLiteral("folder"), GlyphButtonRole::standard, m_inputs.onReveal},
             {QStringLiteral("Cloud Actions"),
              QStringLiteral("cloud-actions"),
              QStringLiteral("ellipsis"),
              GlyphButtonRole::standard,
              {}},
             {QStringLiteral("Delete"), QStringLiteral("delete"), QStringLiteral("trash"), GlyphButtonRole::destructive,
              m_inputs.onDelete}};
  } else if (m_inputs.badge().kind == ProjectCloudBadge::Kind::downloading) {
    // Reached only for a project that is not on the device yet; one that is downloaded has taken a
    // branch above, whatever its badge says.
    plans = {{QStringLiteral("Stop Downloading"), QStringLiteral("stop-downloading"), QStringLiteral("stop.circle"),
              GlyphButtonRole::standard, m_inputs.onCancelDownload},
             {QStringLiteral("Cloud Actions"),
              QStringLiteral("cloud-actions"),
              QStringLiteral("ellipsis"),
              GlyphButtonRole::standard,
              {}}};
  } else {
    // Everything else that is not on the device, including another account's project, since the
    // first branch asks for a downloaded one.
    plans = {{QStringLiteral("Download"), QStringLiteral("download"), QStringLiteral("arrow.down.circle"),
              GlyphButtonRole::standard, m_inputs.onDownload},
             {QStringLiteral("Cloud Actions"),
              QStringLiteral("cloud-actions"),
              QStringLiteral("ellipsis"),
              GlyphButtonRole::standard,
              {}}};
  }

  QStringList titles;
  for (const ButtonPlan& plan : plans) titles << plan.title;
  // A row handed to another project (a scrolling list reuses its rows) keeps buttons of the same kinds and only
  // renews their options, unless a mouse button is held (a press that began on one project's button never ends on
  // another's) or its cloud actions are open (the popup goes with its button and opens again for the new project).
  const bool keepsAcrossProjects = QGuiApplication::mouseButtons() == Qt::NoButton && !*m_cloudActionsPresented;
  // On the first call the stored titles are empty, so the buttons are built. Later, new inputs for
  // the same project with the same titles keep the buttons, even while the mouse is pressed.
  const bool rebuild = titles != m_buttonTitles || (id != m_buttonProject && !keepsAcrossProjects);
  m_buttonTitles = titles;
  m_buttonProject = id;
  if (rebuild) {
    // The popup lives on the old Cloud Actions button; it goes with it.
    m_popup = nullptr;
    // Deleted later rather than at once, because one of these buttons may be running the action
    // that led here. Until then they still exist, so they are also taken out of the layout and no
    // longer count in its size hint.
    for (GlyphButton* button : m_buttons) button->deleteLater();
    for (GlyphButton* button : m_buttons) m_trailingLayout->removeWidget(button);
    m_buttons.clear();
  }

  // The closures below can be called after the row is gone; the guarded pointer is null then.
  QPointer<ProjectRow> self(this);
  for (qsizetype i = 0; i < plans.size(); ++i) {
    const ButtonPlan& plan = plans[i];
    const bool isCloudActions = plan.symbol == QStringLiteral("ellipsis");
    GlyphButtonOptions options;
    options.systemImage = plan.symbol;
    options.size = 26;
    options.glyphSize = 12;
    options.weight = VornTypography::Weight::medium;
    options.role = plan.role;
    options.isActive = isCloudActions && *m_cloudActionsPresented;
    options.activeTint = Palette::accent();
    options.accessibilityLabel = plan.title;
    // Holds the action and the project's id, as in "project-row-rename-" followed by the id, so
    // equal buttons of different rows stay distinct. It is renewed for a kept button too, which
    // may now serve another project.
    options.accessibilityIdentifier = QStringLiteral("project-row-") + plan.identifier + QLatin1Char('-') + id;
    if (isCloudActions) {
      options.action = [self] {
        if (self) self->setCloudActionsPresented(!self->isCloudActionsPresented());
      };
    } else {
      options.action = plan.action;
    }
    if (rebuild) {
      auto* button = new GlyphButton(std::move(options), m_trailing);
      // Needed only for a new button: a kept one has the same title, and so the same tooltip.
      button->setToolTip(plan.title);
      m_trailingLayout->addWidget(button);
      m_buttons.append(button);
    } else {
      // Buttons are kept only when the titles are equal in number and order, so index i is the
      // same kind of button in both lists.
      m_buttons[i]->setOptions(std::move(options));
    }
  }
  GlyphButton* cloudButton = nullptr;
  for (GlyphButton* button : m_buttons) {
    if (button->options().systemImage == QStringLiteral("ellipsis")) cloudButton = button;
  }
  // A row without cloud actions (another account's project) has no popup to open.
  if (!cloudButton) *m_cloudActionsPresented = false;
  // The popup is attached once per cloud button. When the buttons were kept, the earlier popup
  // still hangs on its button and a second one would be too many.
  if (rebuild && cloudButton) {
    // The binding holds its own share of the flag, so reading and writing it still work after the
    // row is destroyed.
    auto presented = m_cloudActionsPresented;
    VornFoundation::PopupOptions popup;
    popup.isPresented = VornFoundation::Binding<bool>([presented] { return *presented; },
                                                      [self, presented](const bool& value) {
                                                        if (self) {
                                                          self->setCloudActionsPresented(value);
                                                        } else {
                                                          *presented = value;
                                                        }
                                                      });
    popup.alignment = Qt::AlignRight | Qt::AlignBottom;
    popup.popupOffset = QSizeF(0, -32);
    // The popup is given an empty widget rather than null when the row no longer exists.
    popup.content = [self]() -> QWidget* { return self ? self->buildCloudActions() : new QWidget; };
    m_popup = VornFoundation::Popup::attach(cloudButton, std::move(popup));
    // A popup that was open on the previous button stays open on its successor.
    if (*m_cloudActionsPresented) m_popup->refresh();
  }
}

// Builds the menu from the inputs as they are at the call. The widget is returned without a
// parent, so the caller takes it over; the rows inside belong to it.
QWidget* ProjectRow::buildCloudActions() {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("project-row-cloud-actions-menu"));
  content->setFixedWidth(kCloudActionsWidth);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(0);
  QPointer<ProjectRow> self(this);
  const ProjectCloudBadge badge = m_inputs.badge();
  layout->addWidget(new VornFoundation::Editor::ProjectCloudActionRows(
      ProjectItemPresentation::cloudContext(m_inputs, badge, QStringLiteral("project-row-")),
      VornFoundation::accessibilitySlug(m_inputs.project.name),
      [self] {
        // Handed to the action rows so that they can close the popup through the row, which also
        // clears the button's active tint.
        if (self) self->setCloudActionsPresented(false);
      },
      content));
  return content;
}

// The button and the popup's binding both come through here. Returning early on an equal value
// ends the round trip in which refreshing the popup writes the same value back. The flag changes
// before the refresh, because the popup reads it through the binding.
void ProjectRow::setCloudActionsPresented(bool presented) {
  if (*m_cloudActionsPresented == presented) return;
  *m_cloudActionsPresented = presented;
  if (m_popup) m_popup->refresh();
  // The Cloud Actions button shows the open popup in the active tint.
  if (!m_buttons.isEmpty()) rebuildButtons();
}

QString ProjectRow::statusText() const { return ProjectItemPresentation::rowStatusText(m_inputs, m_inputs.badge()); }

QColor ProjectRow::statusColor() const { return ProjectItemPresentation::rowStatusColor(m_inputs.badge()); }

// Opening wins over keyboard focus. The width applies at once, while paintEvent fades the colour
// in from the resting one. When the opening ends, the border takes its new colour immediately and
// only the background fades out.
ProjectRow::Border ProjectRow::border() const {
  if (m_inputs.isOpening) return {Palette::accent(), 1.0};
  if (m_inputs.isKeyboardFocused) return {Palette::withOpacity(Palette::tintBlue(), 0.85), 1.0};
  return {Palette::withOpacity(Palette::border(), 0.45), 0.5};
}

// Follows m_opening rather than isOpening, so the accent tint comes and goes gradually.
QColor ProjectRow::background() const {
  return blendRowColors(Palette::background(), Palette::withOpacity(Palette::accent(), 0.10), m_opening);
}

QString ProjectRow::accessibilityValue() const { return ProjectItemPresentation::value(m_inputs, m_inputs.badge()); }

// Built with the same context as performAccessibilityAction, so the names offered here are the
// ones it can be asked to perform.
QStringList ProjectRow::accessibilityActionNames() const {
  return ProjectItemPresentation::actionNames(
      m_inputs, ProjectItemPresentation::cloudContext(m_inputs, m_inputs.badge(), QStringLiteral("project-row-")));
}

void ProjectRow::performAccessibilityAction(const QString& name) {
  ProjectItemPresentation::performAction(
      m_inputs, ProjectItemPresentation::cloudContext(m_inputs, m_inputs.badge(), QStringLiteral("project-row-")),
      name);
}

QSize ProjectRow::sizeHint() const { return {480, kHeight}; }

// Room for the cover and its margins only: 24 + 42 + 12 = 78. The texts are elided down to nothing
// before the row gets narrower.
QSize ProjectRow::minimumSizeHint() const { return {kRowInset * 2 + kCoverSide + kRowSpacing, kHeight}; }

void ProjectRow::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  layoutChildren();
}

// Covers both a first showing and inputs that changed while the row was hidden.
void ProjectRow::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  m_thumbnail->update(m_inputs.project);
}

void ProjectRow::hideEvent(QHideEvent* event) {
  QAbstractButton::hideEvent(event);
  m_thumbnail->cancel();
}

// Places the trailing bar by its size hint, centred, with its right edge 12 from the row's. Four
// buttons 26 wide with gaps of 4 take 116, so in a row 480 wide the bar starts at 480 - 12 - 116 =
// 352.
void ProjectRow::layoutChildren() {
  const QSize trailing = m_trailing->sizeHint();
  m_trailing->setGeometry(width() - kRowInset - trailing.width(), (height() - trailing.height()) / 2, trailing.width(),
                          trailing.height());
  // These two values repeat the icon box of paintEvent, 66 from the left and 29 + 2 = 31 from the
  // top, and must change together with it.
  const int textLeft = kRowInset + kCoverSide + kRowSpacing;
  const int statusTop = height() / 2 + 2;
  m_ring->setGeometry(textLeft, statusTop, kStatusIconSide, kStatusIconSide);
}

// Draws from back to front: background, cover, texts, opening badge, border. The ring and the
// buttons are child widgets and appear above all of it.
void ProjectRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = QRectF(rect());
  const Border line = border();
  QPainterPath shape;
  // Inset by half the line width, because a pen is centred on its path: a border 1 wide would
  // otherwise lose its outer half at the widget's edge.
  shape.addRoundedRect(frame.adjusted(line.width / 2, line.width / 2, -line.width / 2, -line.width / 2), kRowCorner,
                       kRowCorner);
  painter.fillPath(shape, background());

  // Cover: the thumbnail filling the square (cropped), or the tone's gradient.
  const QRectF cover(kRowInset, (height() - kCoverSide) / 2.0, kCoverSide, kCoverSide);
  QPainterPath coverShape;
  coverShape.addRoundedRect(cover, kCoverCorner, kCoverCorner);
  // The saved state confines the clip to the cover; without the restore below, the texts and the
  // border would be cut off at it.
  painter.save();
  painter.setClipPath(coverShape);
  const QImage& image = m_thumbnail->image();
  if (!image.isNull()) {
    // Scales until both sides cover the square and lets the clip cut the excess. A 160 by 90 image
    // becomes about 74.7 by 42 and loses about 16.3 on the left and on the right.
    const QSizeF filled = QSizeF(image.size()).scaled(cover.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(cover.center() - QPointF(filled.width() / 2, filled.height() / 2), filled), image);
  } else {
    painter.fillRect(cover, VornFoundation::Editor::projectToneGradient(
                                ProjectItemPresentation::tone(m_inputs.project.tone), cover));
  }
  painter.restore();
  painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.40), 0.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(cover.adjusted(0.25, 0.25, -0.25, -0.25), kCoverCorner, kCoverCorner);

  // Title and status line.
  const int textLeft = kRowInset + kCoverSide + kRowSpacing;
  // The texts end at the row's inset, or 12 before whatever stands at the trailing end: the
  // opening badge or the visible button bar.
  int textRight = width() - kRowInset;
  QString openingText;
  QRectF openingBadge;
  const QFont caption = VornTypography::caption.font();
  if (m_inputs.isOpening) {
    openingText = openingBadgeText();
    const QFontMetricsF metrics(caption);
    // Padding of 8 on the left and right and 4 above and below the text.
    const QSizeF badgeSize(metrics.horizontalAdvance(openingText) + 16, metrics.height() + 8);
    openingBadge =
        QRectF(QPointF(width() - kRowInset - badgeSize.width(), (height() - badgeSize.height()) / 2), badgeSize);
    textRight = static_cast<int>(openingBadge.left()) - kRowSpacing;
  } else if (m_trailing->isVisible()) {
    // With the bar starting at 352 the texts end at 340, which leaves the title 340 - 66 = 274.
    textRight = m_trailing->geometry().left() - kRowSpacing;
  }
  const int textWidth = std::max(0, textRight - textLeft);
  const QFont title = VornTypography::body.font();
  painter.setFont(title);
  painter.setPen(Palette::textPrimary());
  const QFontMetricsF titleMetrics(title);
  // The title's box ends 2 above the middle and the icon box begins 2 below it, so the two lines
  // keep a gap of 4 at any title font size.
  const QRectF titleRect(textLeft, height() / 2.0 - 2 - titleMetrics.height(), textWidth, titleMetrics.height());
  painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(m_inputs.project.name, Qt::ElideRight, textWidth));

  const ProjectCloudBadge badge = m_inputs.badge();
  const QRectF iconBox(textLeft, height() / 2.0 + 2, kStatusIconSide, kStatusIconSide);
  // Without a glyph the box stays empty, and the status text keeps its place.
  if (const auto glyph = ProjectItemPresentation::syncBadge(badge).glyph()) {
    VornIcon(glyph->symbol, glyph->pointSize, glyph->color).paint(painter, iconBox.center());
  }
  painter.setFont(caption);
  painter.setPen(statusColor());
  const QFontMetricsF captionMetrics(caption);
  const double statusLeft = iconBox.right() + 8;
  // Clamped on its own, because the status text starts 22 further right than the title: with a
  // text end of 70 the title still has 4, the status nothing.
  const double statusWidth = std::max(0.0, textRight - statusLeft);
  painter.drawText(QRectF(statusLeft, iconBox.top() - 2, statusWidth, kStatusIconSide + 4),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   captionMetrics.elidedText(statusText(), Qt::ElideRight, statusWidth));

  // The painter still has the caption font from the status line, the one the badge was measured
  // with.
  if (!openingText.isEmpty()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::withOpacity(Palette::surfaceRaised(), 0.88));
    painter.drawRoundedRect(openingBadge, kRowCorner, kRowCorner);
    painter.setPen(Palette::accent());
    painter.drawText(openingBadge, Qt::AlignCenter, openingText);
  }

  // The border is drawn over everything, in the state's colour.
  painter.setPen(QPen(
      blendRowColors(Palette::withOpacity(Palette::border(), 0.45), line.color, m_inputs.isOpening ? m_opening : 1.0),
      line.width));
  // Clears the brush the opening badge may have left, which would otherwise fill the whole row
  // over its contents.
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(shape);
}

}  // namespace vorn

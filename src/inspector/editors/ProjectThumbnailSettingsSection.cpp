/*
 * Shows the project's thumbnail, or an empty state in its place, and keeps it in step with the
 * editor. The first show event starts the first load; after that a new thumbnail token or a change
 * of the picture's file on disk runs load() again. The answer arrives asynchronously and ends in
 * present(), which swaps between the two states. The capture and clear buttons only ask the editor
 * for the change and ignore its result, so the picture here follows the token signal and not the
 * click. Loading, capturing and clearing must run on the main thread.
 */
#include "inspector/editors/ProjectThumbnailSettingsSection.h"

#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/EditorState.h"
#include "platform/FutureHandOff.h"
#include "platform/MainThread.h"
#include "platform/MediaFileWatch.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace vorn::inspector {

namespace {

using Palette::srgb;
using Palette::withOpacity;

// A symbol on a capsule, 26 by 24, without chrome of its own; drawn at the section's hover opacity.
class ThumbnailHoverButton final : public QAbstractButton {
 public:
  ThumbnailHoverButton(const QString& symbol, const QString& label, QWidget* parent)
      : QAbstractButton(parent), m_symbol(symbol) {
    setFixedSize(26, 24);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(label);
    setAccessibleName(label);
    // The name comes from the label, so "Use frame" becomes "project-thumbnail-use-frame";
    // rewording a label also renames the widget for anything that finds it by name.
    setObjectName(QStringLiteral("project-thumbnail-") + label.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
  }
  // Only painting depends on this value. The button keeps its place in the layout at opacity 0, so
  // nothing moves when the pointer enters.
  void setShownOpacity(double opacity) {
    m_opacity = opacity;
    update();
  }
  double shownOpacity() const { return m_opacity; }

 protected:
  // Builds the same capsule as paintEvent, so the two must change together. With a height of 24
  // the end radius is 12, and a press at the corner (0, 0) misses the button.
  bool hitButton(const QPoint& pos) const override {
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    return capsule.contains(pos);
  }
  void paintEvent(QPaintEvent*) override {
    if (m_opacity <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The two factors multiply: a disabled button on a hovered thumbnail is drawn at 0.48, and at
    // 0 when not hovered.
    painter.setOpacity(m_opacity * (isEnabled() ? 1.0 : 0.48));
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(capsule, srgb(0.176, 0.169, 0.161, 0.9));
    VornIcon(m_symbol, 11, Palette::textPrimary()).paint(painter, QRectF(rect()).center());
  }

 private:
  QString m_symbol;
  double m_opacity = 0;
};

// The image scaled to fill 120 points high, clipped to radius 5 with a hairline; reports hover to the section.
class ThumbnailImageView final : public QWidget {
 public:
  // The callback must not be empty, because the enter and leave handlers call it without a test.
  ThumbnailImageView(std::function<void(bool)> onHover, QWidget* parent)
      : QWidget(parent), m_onHover(std::move(onHover)) {
    setFixedHeight(120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setObjectName(QStringLiteral("project-thumbnail-image"));
  }
  void setImage(const QImage& image) {
    m_image = image;
    update();
  }

 protected:
  void enterEvent(QEnterEvent* event) override {
    QWidget::enterEvent(event);
    m_onHover(true);
  }
  void leaveEvent(QEvent* event) override {
    QWidget::leaveEvent(event);
    m_onHover(false);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    painter.setClipPath(shape);
    if (!m_image.isNull()) {
      // The larger of the two scale factors wins, so the picture covers the view and the excess is
      // cut evenly. A 768 by 432 image in a view 240 wide becomes 240 by 135, placed at y = -7.5,
      // and the clip removes 7.5 points at the top and at the bottom.
      const QSizeF filled = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
      const QRectF target(QPointF((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled);
      painter.drawImage(target, m_image);
    }
    // The stroke is centred on the path that was the clip, so with the clip still set its outer
    // half would be lost at the rounded corners.
    painter.setClipping(false);
    painter.setPen(QPen(withOpacity(Palette::border(), 0.3), 0.5));
    painter.drawPath(shape);
  }

 private:
  std::function<void(bool)> m_onHover;
  QImage m_image;
};

// The dashed box with "No thumbnail set".
class ThumbnailPlaceholder final : public QWidget {
 public:
  explicit ThumbnailPlaceholder(QWidget* parent) : QWidget(parent) {
    setFixedHeight(72);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setObjectName(QStringLiteral("project-thumbnail-placeholder"));
    setAccessibleName(text());
  }
  static QString text() { return QStringLiteral("No thumbnail set"); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen dashed(withOpacity(Palette::border(), 0.4), 0.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt counts dash lengths in pen widths.
    dashed.setDashPattern({4 / 0.5, 3 / 0.5});
    dashed.setMiterLimit(10);
    painter.setPen(dashed);
    // The inset is half the pen width, which keeps the whole stroke inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
    painter.setFont(VornTypography::system11.font());
    painter.setPen(Palette::textQuaternary());
    painter.drawText(rect(), Qt::AlignCenter, text());
  }
};

VornFoundation::ActionButtonOptions useFrameOptions(EditorState& state) {
  VornFoundation::ActionButtonOptions options;
  options.title = QStringLiteral("Use Frame at Playhead");
  options.role = VornFoundation::ActionButtonRole::secondary;
  options.systemImage = QStringLiteral("play.rectangle");
  options.size = VornFoundation::ActionButtonSize::compact;
  options.fillWidth = true;
  // The action can outlive the editor, so it holds a guarded pointer; once the editor is destroyed
  // the pointer is null and a click does nothing.
  QPointer<EditorState> editor(&state);
  options.action = [editor] {
    if (editor) editor->captureProjectThumbnailFromPlayhead([](const std::optional<QImage>&) {});
  };
  return options;
}

}  // namespace

ProjectThumbnailUseFrameButton::ProjectThumbnailUseFrameButton(EditorState& state, QWidget* parent)
    : ActionButton(useFrameOptions(state), parent) {
  setFixedHeight(28);
}

// Builds both states in one column and wires the signals, but starts no load: a section that is
// never shown never asks the loader for an image.
ProjectThumbnailSettingsSection::ProjectThumbnailSettingsSection(EditorState& state, Loader loader,
                                                                 std::function<bool()> isPlayerReady, QWidget* parent)
    : QWidget(parent), m_state(state), m_load(std::move(loader)), m_isPlayerReady(std::move(isPlayerReady)) {
  assertMainThread();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* imageView = new ThumbnailImageView([this](bool hovered) { setThumbnailHovered(hovered); }, this);
  m_thumbnailView = imageView;
  // The layout belongs to the image view, so the buttons lie over the picture. The stretch pushes
  // them right and the alignment down, 8 points from the edges, and as children of the view they
  // are hidden along with it.
  auto* overlay = new QHBoxLayout(imageView);
  overlay->setContentsMargins(8, 8, 8, 8);
  overlay->setSpacing(4);
  overlay->addStretch(1);
  m_useFrameHover = new ThumbnailHoverButton(QStringLiteral("play.rectangle"), QStringLiteral("Use frame"), imageView);
  m_clearHover = new ThumbnailHoverButton(QStringLiteral("xmark"), QStringLiteral("Clear"), imageView);
  overlay->addWidget(m_useFrameHover, 0, Qt::AlignBottom);
  overlay->addWidget(m_clearHover, 0, Qt::AlignBottom);
  connect(m_useFrameHover, &QAbstractButton::clicked, this, &ProjectThumbnailSettingsSection::useFrame);
  connect(m_clearHover, &QAbstractButton::clicked, this, &ProjectThumbnailSettingsSection::clear);
  column->addWidget(imageView);

  m_emptyState = new QWidget(this);
  m_emptyState->setObjectName(QStringLiteral("project-thumbnail-empty"));
  auto* empty = new QVBoxLayout(m_emptyState);
  empty->setContentsMargins(0, 0, 0, 0);
  empty->setSpacing(8);
  empty->addWidget(new ThumbnailPlaceholder(m_emptyState));
  m_useFrameButton = new ProjectThumbnailUseFrameButton(state, m_emptyState);
  empty->addWidget(m_useFrameButton);
  column->addWidget(m_emptyState);

  // Changes before the first show are skipped, since the load in showEvent reads the url and token
  // current at that time.
  connect(&state, &EditorState::thumbnailTokenChanged, this, [this] {
    if (m_started) load();
  });
  // The thumbnail's file changed on disk: the cache gives it as it is now, the earlier picture shown until then.
  connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, this, [this](const QString& path) {
    // The signal carries a path, which is compared with the path of the present thumbnail; changes
    // to other files, or any change while there is no thumbnail, start no load.
    const std::optional<QUrl>& url = m_state.projectThumbnailURL();
    if (m_started && url && MediaFileWatch::pathOf(*url) == path) load();
  });
  // Needs both states to exist already; it leaves the empty state visible until a load delivers an
  // image.
  present(std::nullopt);
  playerReadinessChanged();
}

// Only the first show loads. Later shows keep the picture, because the signals have kept it
// current since m_started was set.
void ProjectThumbnailSettingsSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_started) return;
  m_started = true;
  load();
}

void ProjectThumbnailSettingsSection::playerReadinessChanged() {
  // Readiness is read only at this call and not watched; a missing function counts as not ready.
  m_useFrameHover->setEnabled(m_isPlayerReady && m_isPlayerReady());
}

void ProjectThumbnailSettingsSection::setThumbnailHovered(bool hovered) {
  m_hovered = hovered;
  const double opacity = hovered ? 1.0 : 0.0;
  // The casts rely on the constructor, which makes both buttons of this file's local class; the
  // header knows them only as QAbstractButton.
  static_cast<ThumbnailHoverButton*>(m_useFrameHover)->setShownOpacity(opacity);
  static_cast<ThumbnailHoverButton*>(m_clearHover)->setShownOpacity(opacity);
}

void ProjectThumbnailSettingsSection::load() {
  assertMainThread();
  // Counted up before the early return, so that removing the thumbnail also cancels a running
  // load. If load 4 is pending when the url goes away, the counter becomes 5 and the late answer
  // of 4 is dropped instead of bringing the old picture back.
  const std::uint64_t generation = ++m_loadGeneration;
  const std::optional<QUrl>& url = m_state.projectThumbnailURL();
  if (!url || !m_load) {
    present(std::nullopt);
    return;
  }
  QPointer<ProjectThumbnailSettingsSection> self(this);
  thenOnMainThread(
      m_load(*url, m_state.project().id, m_state.thumbnailToken().toString(QUuid::WithoutBraces), kMaximumPixels), this,
      [self, generation](const std::optional<QImage>& image) {
        // The pointer is tested first, as the counter can only be read while the section exists.
        if (!self || generation != self->m_loadGeneration) return;
        // A load that gave nothing and one that gave a null image are treated alike: both replace
        // the earlier picture with the empty state.
        self->present(image && !image->isNull() ? image : std::nullopt);
      });
}

// Visibility of both states derives from the one optional, so exactly one of them is set visible.
// Without an image the view receives a null QImage, which its paintEvent skips.
void ProjectThumbnailSettingsSection::present(std::optional<QImage> image) {
  m_image = std::move(image);
  static_cast<ThumbnailImageView*>(m_thumbnailView)->setImage(m_image.value_or(QImage()));
  m_thumbnailView->setVisible(m_image.has_value());
  m_emptyState->setVisible(!m_image.has_value());
}

void ProjectThumbnailSettingsSection::useFrame() {
  assertMainThread();
  m_state.captureProjectThumbnailFromPlayhead([](const std::optional<QImage>&) {});
}

// m_image is left alone here; the picture stays until load() runs again and finds no url.
void ProjectThumbnailSettingsSection::clear() {
  assertMainThread();
  m_state.removeProjectThumbnail();
}

}  // namespace vorn::inspector

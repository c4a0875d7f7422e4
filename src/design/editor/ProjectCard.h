#pragma once

#include "design/editor/ProjectCloudActions.h"
#include "design/editor/ProjectSyncBadge.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;

namespace vorn {
class HoverLift;
}

namespace vorn::VornFoundation {
class GlyphButton;
class Popup;
namespace Surface {
class ActivityRing;
}
}  // namespace vorn::VornFoundation

namespace vorn::VornFoundation::Editor {

// Fields of a ProjectCard, in order. The project list fills one per project; only title, date and onOpen are
// needed, the identifiers default from the title's slug.
struct ProjectCardOptions {
  QString title;
  QString date;      // caller-formatted; the status line shows it when nothing else applies
  QImage thumbnail;  // null shows the tone placeholder
  ProjectTone tone = ProjectTone::Vorn;
  std::optional<double> width;  // fixed card width; absent takes the width the container offers
  bool isKeyboardFocused = false;
  bool isOpening = false;                          // accent border and veil, "Opening", no bar, clicks ignored
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-project-card-" + slug
  std::optional<QString> accessibilityLabel;       // default: "Open " + title
  std::optional<QString> accessibilityValue;       // default: date
  std::optional<QString> renameAccessibilityIdentifier;
  std::optional<QString> revealAccessibilityIdentifier;
  std::optional<QString> moreAccessibilityIdentifier;
  std::optional<QString> deleteAccessibilityIdentifier;  // default: "vorn-foundation-project-card-delete-" + slug
  ProjectCardCloudContext cloud;
  std::function<void()> onOpen;
  std::function<void()> onEdit;
  std::function<void()> onReveal;
  std::function<void()> onDelete;
  // The opaque colour the card's owner paints under the whole card, when it paints exactly that: the card then
  // keeps the picture of its ground (shadow, cover, scrim, strip and border) for its size and look, shares it with
  // cards that look the same, and at rest only copies it and writes its text over it.
  std::optional<QColor> opaqueGround;
};

// The tile of one project in the project browser's grid, 210 high: the thumbnail (or the tone's placeholder), a
// scrim and an info strip with the title and a status line beside its sync glyph; while hovered, focused or with
// its menu open, a bar of glyph buttons (rename and reveal, or download / stop) and the more-actions menu. The card
// owns no data: every action leaves through the options' callbacks, menu rows only after the menu has closed.
class ProjectCard : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)

 public:
  static constexpr int kHeight = 210;
  static constexpr double kCornerRadius = 8;
  static constexpr int kBarButtonSize = 30;
  static constexpr int kMenuWidth = 208;

  explicit ProjectCard(ProjectCardOptions options, QWidget* parent = nullptr);
  ~ProjectCard() override;

  const ProjectCardOptions& options() const { return m_options; }
  void setOptions(ProjectCardOptions options);

  // The status line: the transfer's percentage, the lease holder, a failure, or the date. A progress that is not
  // finite or lies outside 0…1 is clamped first, so a bad report never reads "Syncing -3%".
  static QString statusText(const ProjectCardCloudContext& cloud, const QString& date);
  static QColor statusColor(const ProjectSyncBadge& badge);
  // Room the info strip leaves at its trailing edge for the action bar.
  static int trailingPadding(bool isOpening, bool isActive, bool isDownloaded);
  struct Border {
    QColor color;
    double width;
  };
  static Border border(bool isOpening, bool isKeyboardFocused, bool isHovered);

  QString slug() const;
  QString identifier() const;
  QString deleteIdentifier() const;
  QString accessibilityValue() const;

  bool isHovered() const { return m_hovered; }
  bool isMoreActionsPresented() const { return *m_moreActionsPresented; }
  void setMoreActionsPresented(bool presented);
  // Hovered, focused or with its menu open, and not opening.
  bool isBarShown() const;
  // The bar's buttons in order, the more-actions button last; empty while the bar is hidden.
  QList<GlyphButton*> barButtons() const;
  GlyphButton* moreButton() const { return m_moreButton; }
  // The transfer ring beside the status text; null unless the badge is a transfer.
  Surface::ActivityRing* activityRing() const { return m_ring; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  void applyOptions();
  void rebuildBarButtons();
  void updateBar();
  void layoutChildren();
  void setHovered(bool hovered);
  bool isActive() const;
  int infoStripHeight() const;
  QWidget* buildMenu();
  // The face in layers: the ground under the card's shape (cover or placeholder, opening veil, scrim, strip),
  // the border, and the labels over the strip, which stay clear of the border and the rounded corners.
  void paintGround(QPainter& painter, const QRectF& face) const;
  void paintBorder(QPainter& painter, const QRectF& face) const;
  void paintLabels(QPainter& painter, const QRectF& face) const;
  // Copies the kept ground (drawing it first when no card kept it yet); false when the card cannot use one now:
  // no opaque ground, lifted or easing, or a painter that is more than moved by whole pixels.
  bool paintKeptGround(QPainter& painter) const;

  ProjectCardOptions m_options;
  bool m_hovered = false;
  std::shared_ptr<bool> m_moreActionsPresented = std::make_shared<bool>(false);
  QWidget* m_bar;
  QHBoxLayout* m_barLayout;
  QList<QWidget*> m_barButtonChromes;  // the leading buttons of the bar, rebuilt with the cloud state
  GlyphButton* m_moreButton;
  Popup* m_popup;
  Surface::ActivityRing* m_ring = nullptr;
  HoverLift* m_lift;
};

}  // namespace vorn::VornFoundation::Editor

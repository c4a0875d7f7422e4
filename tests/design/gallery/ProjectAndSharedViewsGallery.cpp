// The project browser's pieces and the shared views: the canvas card surface in its states.
#include "DesignGallery.h"
#include "design/editor/CanvasCardSurface.h"
#include "design/shared/AccountProfilePopover.h"
#include "design/tokens/Palette.h"

#include <QLabel>
#include <QWidget>

namespace vorn {
namespace {

using VornFoundation::Editor::CanvasCardSurface;

QWidget* buildCardSurface(CanvasCardSurface::Options options, bool snapshot) {
  auto* canvas = new QWidget;
  canvas->setObjectName(QStringLiteral("vorn-canvas-card-surface"));
  canvas->resize(260, 180);
  canvas->setMinimumSize(260, 180);
  VornFoundation::ViewEnvironment::set(canvas, VornFoundation::Environment::suppressSnapshotChrome, snapshot);
  auto* face = new QLabel(QStringLiteral("Card face"));
  face->setAlignment(Qt::AlignCenter);
  face->setStyleSheet(QStringLiteral("color: %1").arg(Palette::textPrimary().name()));
  auto* surface = new CanvasCardSurface(options, face, canvas);
  surface->setClock([] { return 0.25; });
  surface->setGeometry(canvas->rect());
  return canvas;
}

void addAccountPopovers(QList<DesignGallery::Entry>& entries);

void addProjectAndSharedViews(QList<DesignGallery::Entry>& entries) {
  addAccountPopovers(entries);
  const QColor hover = Palette::accent();
  const struct {
    const char* state;
    bool selected;
    bool hovered;
    bool generating;
    bool snapshot;
  } surfaces[] = {
      {"idle", false, false, false, false},
      {"hovered", false, true, false, false},
      {"selected", true, false, false, false},
      {"generating", false, false, true, false},
      {"generating-selected", true, false, true, false},
      {"snapshot", true, false, false, true},
  };
  for (const auto& c : surfaces) {
    const CanvasCardSurface::Options options{c.selected, c.hovered, c.generating, 14, std::nullopt, hover};
    const bool snapshot = c.snapshot;
    entries.append({QStringLiteral("Canvas card surface"),
                    QString::fromLatin1(c.state),
                    [options, snapshot] { return buildCardSurface(options, snapshot); },
                    {}});
  }
}

QWidget* buildAccountPopover(bool withPlan) {
  UserDTO user;
  user.email = QStringLiteral("mira.kovac@example.com");
  user.displayName = QStringLiteral("Mira Kovac");
  user.emailVerified = true;
  std::optional<VornFoundation::AccountProfilePlanPresentation> plan;
  if (withPlan)
    plan = VornFoundation::AccountProfilePlanPresentation{
        QStringLiteral("Creator · 420 credits left"), QStringLiteral("Manage"), true, false, {}};
  auto* card = new VornFoundation::AccountProfilePopover(user, plan, {});
  card->adjustSize();
  return card;
}

void addAccountPopovers(QList<DesignGallery::Entry>& entries) {
  entries.append({QStringLiteral("Account profile popover"),
                  QStringLiteral("credentials"),
                  [] { return buildAccountPopover(false); },
                  {}});
  entries.append({QStringLiteral("Account profile popover"),
                  QStringLiteral("plan"),
                  [] { return buildAccountPopover(true); },
                  {}});
}

const bool projectAndSharedViewsRegistered =
    DesignGallery::addSection(QStringLiteral("62-project-and-shared-views"), &addProjectAndSharedViews);

}  // namespace
}  // namespace vorn

#pragma once

#include "design/interaction/InteractionEnvironment.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

class QWidget;

namespace vorn::VornFoundation {

class WindowGeometryWatch;

// Marks a widget as a surface of an interaction layer: the widget's rectangle in its window is reported to the
// window's coordinator (from the view environment) on every show, move, resize and reparent, so presses on it
// belong to the layer's content even where the layer's blocker covers the whole window; the widget's subtree sees
// the layer in `Environment::interactionContext`. A hidden widget keeps its last rectangle; the rectangle goes when
// the widget leaves its window, when its coordinator or layer changes, and when it dies. Each attached widget is a
// surface of its own. Used by the blocking layer and by floating overlays.
class InteractionSurface final : public QObject {
 public:
  // The attachment lives as a child of `widget`.
  static InteractionSurface* attach(QWidget* widget, const QUuid& ownerID, InteractionLevel level);
  ~InteractionSurface() override;

  // Moves the surface to another layer or level. A new layer removes the old rectangle first; a new level alone
  // keeps the layer's presentation order.
  void setLayer(const QUuid& ownerID, InteractionLevel level);

  const QUuid& ownerID() const { return m_ownerID; }
  const QUuid& surfaceID() const { return m_surfaceID; }
  InteractionLevel level() const { return m_level; }

 private:
  InteractionSurface(QWidget* widget, const QUuid& ownerID, InteractionLevel level);
  void sync();
  void unregister();

  QWidget* m_widget;
  QUuid m_ownerID;
  QUuid m_surfaceID;
  InteractionLevel m_level;
  // Where the rectangle was last reported, so leaving that window or coordinator removes it.
  QPointer<WindowInteractionCoordinator> m_reportedTo;
  const QWidget* m_reportedWindow = nullptr;
  WindowGeometryWatch* m_watch = nullptr;
};

}  // namespace vorn::VornFoundation

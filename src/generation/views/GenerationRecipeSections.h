#pragma once

#include "generation/views/GenerationRecipeRules.h"
#include "model/CanvasCard.h"
#include "model/GenerationRequest.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace vorn {

class ImageThumbnailCache;
class ReferenceThumbnailSlot;

namespace VornFoundation {
class GlyphButton;
template <typename T>
class EnvironmentValue;
}  // namespace VornFoundation

// The sections of the recipe group below its prompts. Main thread.

// Model, Generated and Credits used, one chip each, with hairlines between them. The model's name follows the
// resolver of the view environment.
class GenerationRecipeProvenanceRow : public QWidget {
  Q_OBJECT

 public:
  GenerationRecipeProvenanceRow(const CanvasCard& card, const GenerationRequest& request, QWidget* parent = nullptr);

  const QList<GenerationRecipeProvenanceFact>& facts() const { return m_facts; }

 private:
  void rebuild(const QString& modelName);

  CanvasCard m_card;
  GenerationRequest m_request;
  QList<GenerationRecipeProvenanceFact> m_facts;
  QVBoxLayout* m_stack;
};

// One reference picture with its title and caption lines: the asset's thumbnail from the shared caches, or a
// placeholder (a warning face for an asset the project no longer has).
class GenerationRecipeReferenceThumb : public QWidget {
  Q_OBJECT

 public:
  explicit GenerationRecipeReferenceThumb(const GenerationRecipeReferenceItem& item, QWidget* parent = nullptr);

  const GenerationRecipeReferenceItem& item() const { return m_item; }
  bool hasPicture() const;

 private:
  void loadThroughEnvironmentCache(bool force);

  GenerationRecipeReferenceItem m_item;
  ReferenceThumbnailSlot* m_slot;
  VornFoundation::EnvironmentValue<ImageThumbnailCache*>* m_thumbnails = nullptr;
  // The cache the picture was last asked of.
  const ImageThumbnailCache* m_loadedThrough = nullptr;
};

// The inputs of the recorded request: "Inputs · References" over a sideways-scrolling strip of thumbnails, then
// the attached texts. Nothing when it has neither.
class GenerationRecipeInputsBlock : public QWidget {
  Q_OBJECT

 public:
  GenerationRecipeInputsBlock(const GenerationRequest& request, const QList<GenerationRecipeReferenceItem>& items,
                              QWidget* parent = nullptr);
};

// The recorded parameters under "Settings", six at first when there are seven or more, with a toggle and a
// "Show N more settings" button.
class GenerationRecipeConfigBlock : public QWidget {
  Q_OBJECT

 public:
  explicit GenerationRecipeConfigBlock(const GenerationRequest& request, QWidget* parent = nullptr);

  bool isExpanded() const { return m_expanded; }
  void setExpanded(bool expanded);
  QList<GenerationRecipeConfigItem> visibleItems() const;

 private:
  void rebuild();

  GenerationRequest m_request;
  bool m_expanded = false;
  QVBoxLayout* m_stack;
};

}  // namespace vorn

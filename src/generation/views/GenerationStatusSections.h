#pragma once

#include "generation/views/GenerationStatusRules.h"
#include "model/CanvasCard.h"
#include "model/GenerationRequest.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace vorn {

class ReferenceThumbnailSlot;

// The sections of the generation status group. Main thread.

// What a prompt row is built from.
struct PromptRowOptions {
  QString prompt;
  std::optional<QString> systemPrompt;
  std::function<void()> onRegenerate;  // no regenerate button without it
  QString regenerateLabel;
  std::optional<QString> regenerateDisabledReason;  // disables the regenerate button and explains why
};

// The prompt and the system prompt in capped, selectable boxes, each under its caption with copy and
// expand-or-collapse buttons, and a regenerate button beside the prompt's when given.
class PromptRow : public QWidget {
  Q_OBJECT

 public:
  explicit PromptRow(PromptRowOptions options, QWidget* parent = nullptr);

  const PromptRowOptions& options() const { return m_options; }
  std::optional<QString> trimmedSystemPrompt() const;
  bool isPromptExpanded() const { return m_promptExpanded; }
  bool isSystemPromptExpanded() const { return m_systemPromptExpanded; }
  void setPromptExpanded(bool expanded);
  void setSystemPromptExpanded(bool expanded);

 private:
  void easeExpansion();
  void rebuild();

  PromptRowOptions m_options;
  bool m_promptExpanded = false;
  bool m_systemPromptExpanded = false;
};

// One reference image of the request: a 58 × 48 tile with its role and the name of the card showing it. The
// picture comes scaled from the shared image cache, for the file the view environment's resolver names.
class GenerationAttachmentThumb : public QWidget {
  Q_OBJECT

 public:
  explicit GenerationAttachmentThumb(const GenerationStatusReferenceItem& item, QWidget* parent = nullptr);

  const GenerationStatusReferenceItem& item() const { return m_item; }
  // Shows another image; the old picture goes at once, before the new one has loaded.
  void setItem(const GenerationStatusReferenceItem& item);
  bool hasPicture() const;

 private:
  void reloadIfNeeded(bool force);
  void applyItem();

  GenerationStatusReferenceItem m_item;
  ReferenceThumbnailSlot* m_slot;
  std::optional<QUrl> m_loadedURL;
  bool m_loaded = false;
  QWidget* m_tile;
  QWidget* m_role;
  QWidget* m_name;
};

// "References" over a sideways-scrolling strip of thumbnails.
class GenerationAttachmentsRow : public QWidget {
  Q_OBJECT

 public:
  explicit GenerationAttachmentsRow(const QList<GenerationStatusReferenceItem>& items, QWidget* parent = nullptr);
};

// "Frames" over the start and end frame thumbnails, kept at the leading edge.
class GenerationFramesRow : public QWidget {
  Q_OBJECT

 public:
  GenerationFramesRow(const std::optional<GenerationStatusReferenceItem>& startFrame,
                      const std::optional<GenerationStatusReferenceItem>& endFrame, QWidget* parent = nullptr);
};

// "Config": the model line (with the raw id under a name that differs from it) and the recorded parameters in key
// order.
class GenerationConfigSection : public QWidget {
  Q_OBJECT

 public:
  explicit GenerationConfigSection(const GenerationRequest& request, QWidget* parent = nullptr);
};

// What a failed generation's section is built from.
struct FailedGenerationSectionOptions {
  CanvasCard card;
  std::optional<GenerationRequest> request;
  QString message;
  QList<GenerationStatusReferenceItem> attachedImageItems;
  std::optional<GenerationStatusReferenceItem> startFrameItem;
  std::optional<GenerationStatusReferenceItem> endFrameItem;
  std::function<void()> onRetry;
  std::function<void()> onRefine;
};

// A failed generation: what did not come out and why, the model and the credits, what the request carried, what
// Retry or Refine would carry over, the refund, and one action button.
class FailedGenerationPrimarySection : public QWidget {
  Q_OBJECT

 public:
  explicit FailedGenerationPrimarySection(FailedGenerationSectionOptions options, QWidget* parent = nullptr);
};

}  // namespace vorn

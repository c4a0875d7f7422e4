/*
 * Builds sample states of the generation attachments section and the input selection chip and
 * registers them as one gallery section. The cards, and the pictures behind two of them, are
 * created once and shared, so the ids in a draft, in its card list and in the asset resolver
 * agree. An entry pairs a builder, which returns a framed widget, with an optional second step
 * that takes that widget, waits for its thumbnails or sets a hover. Content has to be set on a
 * view before the view is framed, because the frame's size is worked out from the view's size hint
 * at that moment.
 */
#include "DesignGallery.h"
#include "GenerationGalleryFrame.h"

#include "editor/InputSelectionMode.h"
#include "generation/views/GenerationAttachmentTile.h"
#include "generation/views/GenerationAttachmentsSection.h"
#include "generation/views/GenerationPickActiveCue.h"
#include "generation/views/InputSelectionChip.h"
#include "generation/views/VideoFrameSlot.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

namespace vorn {
namespace {

// Pictures for the gallery's cards, drawn once into a folder that lives as long as the program.
struct GalleryPictures {
  // Removes its folder when destroyed, so the paths in files are good for as long as this object
  // lives.
  QTemporaryDir dir;
  QHash<QUuid, QString> files;

  // Paints a diagonal gradient with a translucent disc, saves it as a PNG named after a new id and
  // records the path under that id. The disc is placed in proportion to the size: for 1600 by 900
  // its centre is (1040, 360) and its radius 198.
  QUuid add(const QColor& from, const QColor& to, QSize size) {
    const QUuid asset = QUuid::createUuid();
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 70));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(size.width() * 0.65, size.height() * 0.4), size.height() * 0.22,
                        size.height() * 0.22);
    // Painting ends before the save, so the file gets the finished image and nothing is still
    // drawing on it.
    painter.end();
    const QString path = dir.filePath(asset.toString(QUuid::WithoutBraces) + QStringLiteral(".png"));
    image.save(path);
    files.insert(asset, path);
    return asset;
  }
  // The returned function holds a pointer to this object and must not outlive it; the single
  // static instance meets that. An id that add did not hand out gives nullopt.
  GenerationAssetResolver resolver() {
    return [this](const QUuid& asset) -> std::optional<QUrl> {
      const auto found = files.constFind(asset);
      return found == files.cend() ? std::nullopt : std::optional(QUrl::fromLocalFile(*found));
    };
  }
};

// The instance is made on the first call, which comes while the entries are being listed, since
// addGenerationInputs asks for the cards and the cards need their pictures.
GalleryPictures& galleryPictures() {
  static GalleryPictures pictures;
  return pictures;
}

CanvasCard galleryCard(CardKind kind, const char* label, std::optional<QUuid> asset = std::nullopt) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  // A card given no asset still gets an id of its own, one the resolver has no file for. That is
  // how the script and clip cards come to have no picture.
  card.assetID = asset.value_or(QUuid::createUuid());
  card.kind = kind;
  card.label = QString::fromLatin1(label);
  return card;
}

// Two image cards, one landscape (1600 by 900) and one portrait (900 by 1200), plus a text card
// and a video card without pictures.
struct GalleryCards {
  CanvasCard harbour, dunes, script, clip;
};

// Ids are random per run but fixed after the first call. Builders rely on this: they hold a
// reference to the same cards that allCards copies, so the ids they pick match the list.
const GalleryCards& galleryCards() {
  static const GalleryCards cards = [] {
    GalleryPictures& pictures = galleryPictures();
    return GalleryCards{
        galleryCard(CardKind::image, "Harbour", pictures.add(QColor(38, 84, 140), QColor(214, 140, 82), {1600, 900})),
        galleryCard(CardKind::image, "Dunes", pictures.add(QColor(196, 150, 92), QColor(92, 60, 44), {900, 1200})),
        galleryCard(CardKind::text, "Script"), galleryCard(CardKind::video, "Pier")};
  }();
  return cards;
}

QList<CanvasCard> allCards() {
  const GalleryCards& cards = galleryCards();
  return {cards.harbour, cards.dunes, cards.script, cards.clip};
}

// Lets the thumbnails the views asked for arrive before the picture is taken.
void awaitPictures(QWidget* root) {
  // Caps the wait at three seconds. When the time runs out the function simply returns, and the
  // view stays as it is by then.
  const QDeadlineTimer deadline(3000);
  // True while a picture is still outstanding. Tiles count just for image cards, as a text tile
  // would otherwise hold the wait until the deadline; slots count while they show their loading
  // face.
  const auto pending = [root] {
    for (GenerationAttachmentTile* tile : root->findChildren<GenerationAttachmentTile*>()) {
      if ((tile->card().kind == CardKind::image) && !tile->hasPicture()) return true;
    }
    for (VideoFrameSlot* slot : root->findChildren<VideoFrameSlot*>()) {
      if (slot->face() == VideoFrameSlot::Face::loading) return true;
    }
    return false;
  };
  while (pending() && !deadline.hasExpired()) {
    // Results reach the views through the event loop, so it has to be run here. The short sleep
    // afterwards leaves time to other threads instead of spinning.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

// The draft is set before framing because the frame fixes its height from the content's size hint.
QWidget* sectionFrame(const GenerationAttachmentsInput& input) {
  auto* section = new GenerationAttachmentsSection({}, galleryPictures().resolver());
  section->set(input);
  return generationGalleryFrame(QStringLiteral("generation-attachments-section"), 400, section);
}

// The common starting point for the section's entries: an image draft that takes references and
// knows the four cards. Other states are made by changing fields of the returned value.
GenerationAttachmentsInput imageDraft(QList<QUuid> attached) {
  GenerationAttachmentsInput input;
  input.hasDraft = true;
  input.kind = CardKind::image;
  input.attachedIDs = std::move(attached);
  input.cards = allCards();
  input.takesReferences = true;
  return input;
}

QWidget* chipFrame(InputSelectionMode mode) {
  auto* chip = new InputSelectionChip({}, {});
  chip->set(mode, allCards());
  // The 24 makes room for the frame's margins of 12 on both sides, so a chip with a hint of 200
  // gets a frame of 224. The hint is read after set, when the chip has its mode.
  return generationGalleryFrame(QStringLiteral("generation-input-selection-chip"), chip->sizeHint().width() + 24,
                                chip);
}

InputSelectionMode galleryMode(int capacity, QList<QUuid> picked, QSet<CardKind> kinds, bool frame = false) {
  InputSelectionMode mode;
  mode.acceptedInputKinds = std::move(kinds);
  mode.imageCapacity = capacity;
  mode.picked = std::move(picked);
  // Without the flag the frame target keeps its default value.
  if (frame) mode.videoFrameTarget = InputSelectionMode::VideoFrameTarget::startFrame;
  return mode;
}

void addGenerationInputs(QList<DesignGallery::Entry>& entries) {
  using DesignGallery::Entry;
  // Refers to the static cards, so the builders can go on using it after this function has
  // returned.
  const GalleryCards& cards = galleryCards();
  entries.append({QStringLiteral("GenerationAttachmentsSection"), QStringLiteral("references-hovered-tile"),
                  [&cards] { return sectionFrame(imageDraft({cards.harbour.id, cards.dunes.id, cards.script.id})); },
                  [](QWidget* frame) {
                    // Waits before hovering, so the thumbnails are in place when the hover is
                    // applied to the second tile found.
                    awaitPictures(frame);
                    frame->findChildren<GenerationAttachmentTile*>().value(1)->setHovered(true);
                  }});
  entries.append({QStringLiteral("GenerationAttachmentsSection"), QStringLiteral("references-empty"),
                  [] { return sectionFrame(imageDraft({})); }, {}});
  entries.append({QStringLiteral("GenerationAttachmentsSection"), QStringLiteral("audio-empty-hovered"),
                  [] {
                    GenerationAttachmentsInput audio = imageDraft({});
                    // Just the kind changes; takesReferences stays true from imageDraft.
                    audio.kind = CardKind::audio;
                    return sectionFrame(audio);
                  },
                  [](QWidget* frame) { frame->findChild<GenerationReferenceEmptyState*>()->setHovered(true); }});
  entries.append({QStringLiteral("GenerationAttachmentsSection"), QStringLiteral("picking-cue"),
                  [&cards] {
                    GenerationAttachmentsInput picking = imageDraft({cards.harbour.id});
                    picking.isPickingReferences = true;
                    // The staged set differs from the attached one on purpose: harbour is in both,
                    // script is staged but not attached, and dunes and clip are in neither.
                    picking.stagedReferenceIDs = {cards.harbour.id, cards.script.id};
                    return sectionFrame(picking);
                  },
                  &awaitPictures});
  entries.append({QStringLiteral("GenerationAttachmentsSection"), QStringLiteral("frames"),
                  [&cards] {
                    GenerationAttachmentsInput video = imageDraft({cards.dunes.id, cards.script.id});
                    video.kind = CardKind::video;
                    video.takesStartFrame = true;
                    video.takesEndFrame = true;
                    // A start frame is chosen while the end frame is allowed but left unset, so
                    // one picture covers a filled and an empty slot beside two references.
                    video.startFrameCardID = cards.harbour.id;
                    return sectionFrame(video);
                  },
                  &awaitPictures});
  entries.append({QStringLiteral("GenerationAttachmentsSection"), QStringLiteral("frame-without-picture-hovered"),
                  [&cards] {
                    GenerationAttachmentsInput video = imageDraft({});
                    video.kind = CardKind::video;
                    video.takesReferences = false;
                    video.takesStartFrame = true;
                    video.takesEndFrame = true;
                    // The clip's asset id is unknown to the resolver, so this start frame has a
                    // card but no picture to show.
                    video.startFrameCardID = cards.clip.id;
                    return sectionFrame(video);
                  },
                  [](QWidget* frame) {
                    awaitPictures(frame);
                    frame->findChildren<VideoFrameSlot*>().value(0)->setHovered(true);
                    frame->findChildren<VideoFrameSlot*>().value(1)->setHovered(true);
                  }});

  entries.append({QStringLiteral("InputSelectionChip"), QStringLiteral("nothing-staged"),
                  [] { return chipFrame(galleryMode(2, {}, {CardKind::image, CardKind::text})); }, {}});
  entries.append({QStringLiteral("InputSelectionChip"), QStringLiteral("references-at-capacity"),
                  [&cards] {
                    // Three cards are picked against an image capacity of 2: harbour and dunes use
                    // it up, and script is a text card.
                    return chipFrame(galleryMode(2, {cards.harbour.id, cards.dunes.id, cards.script.id},
                                                 {CardKind::image, CardKind::text}));
                  },
                  {}});
  entries.append({QStringLiteral("InputSelectionChip"), QStringLiteral("frame"),
                  [&cards] {
                    return chipFrame(galleryMode(1, {cards.clip.id}, {CardKind::image, CardKind::video}, true));
                  },
                  {}});
  // With an image capacity of 0, the single picked card is text.
  entries.append({QStringLiteral("InputSelectionChip"), QStringLiteral("text-cards"),
                  [&cards] { return chipFrame(galleryMode(0, {cards.script.id}, {CardKind::image, CardKind::text})); },
                  {}});
}

// Initialising this constant is what registers the section; the stored value is not read here.
const bool generationInputsRegistered =
    DesignGallery::addSection(QStringLiteral("52-generation-inputs"), &addGenerationInputs);

}  // namespace
}  // namespace vorn

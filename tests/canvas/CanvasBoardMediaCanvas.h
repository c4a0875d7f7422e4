#pragma once

#include "editor/CanvasState.h"
#include "mediasupport/TestAudio.h"
#include "mediasupport/TestClip.h"
#include "model/Asset.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>
#include <vector>

namespace vorn {

// A canvas with one card of every kind, a region board around the first cards and a planning arrow below
// them. The video, image, audio and music cards are backed by small files written into a temporary
// folder; the text and sticky-note cards carry their text. The resolvers answer what the editor would.
class CanvasBoardMediaCanvas {
 public:
  CanvasBoardMediaCanvas() {
    test::TestClipRecipe clip;
    clip.frameCount = 6;
    clip.keyframeInterval = 3;
    m_failure = test::writeTestClip(m_folder.filePath(QStringLiteral("shot.mp4")), clip);
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    if (!image.save(m_folder.filePath(QStringLiteral("still.png")))) m_failure += QStringLiteral("image; ");
    // A short tone for each audio card: a tenth of a second at 8 kHz.
    std::vector<float> tone(800);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = (i / 20) % 2 ? 0.25f : -0.25f;
    m_failure += test::writeTestAudio(m_folder.filePath(QStringLiteral("voice.wav")), tone, 1, 8000);
    m_failure += test::writeTestAudio(m_folder.filePath(QStringLiteral("score.wav")), tone, 1, 8000);
  }

  // Empty when every media file was written.
  const QString& failure() const { return m_failure; }

  void populate(CanvasState& state) {
    struct Content {
      CardKind kind;
      const char* file;  // none for text content
      Asset::AssetType type;
    };
    const Content contents[] = {
        {CardKind::video, "shot.mp4", Asset::AssetType::video},
        {CardKind::image, "still.png", Asset::AssetType::image},
        {CardKind::audio, "voice.wav", Asset::AssetType::audio},
        {CardKind::music, "score.wav", Asset::AssetType::audio},
        {CardKind::text, nullptr, Asset::AssetType::image},
        {CardKind::stickyNote, nullptr, Asset::AssetType::image},
    };
    QList<CanvasCard> cards;
    double x = 0;
    for (const Content& content : contents) {
      CanvasCard card;
      card.id = QUuid::createUuid();
      card.assetID = QUuid::createUuid();
      card.kind = content.kind;
      card.label = QStringLiteral("Card %1").arg(cards.size() + 1);
      card.worldPosition = WorldPoint{x, 0};
      card.worldSize = WorldSize{200, 150};
      if (content.file) {
        Asset asset;
        asset.id = card.assetID;
        asset.type = content.type;
        asset.name = QString::fromLatin1(content.file);
        asset.url = QUrl::fromLocalFile(m_folder.filePath(asset.name));
        m_assets.insert(asset.id, asset);
      } else {
        card.metadata.scriptText = QStringLiteral("Open on the harbour at dawn.");
      }
      cards.append(card);
      x += 300;
    }
    state.setCards(cards);
    CanvasRegionBoard board;
    board.id = QUuid::createUuid();
    board.title = QStringLiteral("Scene one");
    board.worldOrigin = WorldPoint{-150, -100};
    board.worldSize = WorldSize{900, 300};
    state.setRegionBoards({board});
    CanvasPlanningArrow arrow;
    arrow.id = QUuid::createUuid();
    arrow.start = WorldPoint{0, 400};
    arrow.end = WorldPoint{600, 400};
    state.setPlanningArrows({arrow});
  }

  std::optional<Asset> asset(const QUuid& id) const {
    const auto found = m_assets.constFind(id);
    return found == m_assets.constEnd() ? std::nullopt : std::optional<Asset>(*found);
  }
  std::optional<QUrl> assetURL(const QUuid& id) const {
    const std::optional<Asset> found = asset(id);
    return found ? found->url : std::nullopt;
  }

 private:
  QTemporaryDir m_folder;
  QString m_failure;
  QHash<QUuid, Asset> m_assets;
};

}  // namespace vorn

#pragma once

#include "export/options/ExportPreviewParts.h"
#include "model/CanvasCard.h"
#include "model/Modifier.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>

namespace vorn {

class FloatingPreviewCardSession;

// What the card's media is loaded for: a new card, kind or file loads it again.
struct ExportPreviewCardLoadKey {
  std::optional<QUuid> cardID;
  std::optional<CardKind> kind;
  std::optional<QUrl> url;

  static ExportPreviewCardLoadKey of(const std::optional<CanvasCard>& card, const std::optional<QUrl>& url);
  friend bool operator==(const ExportPreviewCardLoadKey&, const ExportPreviewCardLoadKey&) = default;
};

// What an image card's still is filtered for: the card, the session's source still (by its
// replacement count, so a new decode filters again even at the same size) and the modifiers that
// change a still. The card's content hash is in it too: the session shows a filtered still only
// under the key of the card's whole content, so any other edit (a label, a switched-off modifier)
// must filter again or the plain still would show until the next visible change.
struct ExportPreviewCardFilterKey {
  std::optional<QUuid> cardID;
  std::uint64_t sourceGeneration = 0;
  QList<Modifier> modifiers;
  std::uint64_t content = 0;

  friend bool operator==(const ExportPreviewCardFilterKey&, const ExportPreviewCardFilterKey&) = default;
};

// Lets the export screen's card preview play through a floating preview card session: while the
// screen follows a card, the session is configured for it, its still is decoded again whenever the
// load key changes and filtered again whenever the filter key changes. Every change of the session is
// passed on through onChange.
class FloatingPreviewExportSource final : public QObject, public ExportCardPreviewSource {
  Q_OBJECT

 public:
  explicit FloatingPreviewExportSource(FloatingPreviewCardSession* session, QObject* parent = nullptr);

  bool hasPlayer() const override;
  double currentTime() const override;
  double duration() const override;
  bool isPlaying() const override;
  void seek(double seconds) override;
  void togglePlayback(const CanvasCard& card) override;
  void pause() override;
  std::optional<QImage> displayImage(const CanvasCard& card) const override;
  QWidget* makePlayerView(QWidget* parent) override;
  void follow(const std::optional<CanvasCard>& card, const std::optional<QUrl>& url) override;
  void stopFollowing() override;

  ExportPreviewCardFilterKey filterKey() const;

 private:
  void refilter();

  QPointer<FloatingPreviewCardSession> m_session;
  bool m_following = false;
  std::optional<CanvasCard> m_card;
  std::optional<QUrl> m_url;
  QList<Modifier> m_previewable;
  std::uint64_t m_content = 0;
  std::optional<ExportPreviewCardLoadKey> m_loadKey;
  std::optional<ExportPreviewCardFilterKey> m_filterKey;
};

// Owns the card session behind an export screen's card preview: hand source() to the screen, and
// destroy the owner after the screen; the player stops and pending stills are dropped with it.
class ExportCardPreviewOwner final {
 public:
  ExportCardPreviewOwner();
  explicit ExportCardPreviewOwner(std::unique_ptr<FloatingPreviewCardSession> session);
  ~ExportCardPreviewOwner();
  ExportCardPreviewOwner(const ExportCardPreviewOwner&) = delete;
  ExportCardPreviewOwner& operator=(const ExportCardPreviewOwner&) = delete;

  ExportCardPreviewSource* source() { return m_source.get(); }
  FloatingPreviewCardSession& session() { return *m_session; }

 private:
  std::unique_ptr<FloatingPreviewCardSession> m_session;
  std::unique_ptr<FloatingPreviewExportSource> m_source;
};

}  // namespace vorn

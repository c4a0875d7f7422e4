#pragma once

#include "editor/ClipFrames.h"
#include "media/WaveformEnvelope.h"
#include "model/Asset.h"
#include "render/export/ExportScope.h"

#include <QObject>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

class EditorState;

// What a track row needs from the open project: asset lookups and the two shared preview caches. The
// row talks to this instead of the editor so that lanes can be driven by a stand-in in tests and benches.
class TrackRowServices {
 public:
  using EnvelopeReply = std::function<void(std::optional<WaveformEnvelope>)>;
  using FramesReply = std::function<void(std::optional<ClipFrames>)>;

  virtual ~TrackRowServices() = default;

  virtual std::optional<QUrl> assetURL(const QUuid& assetID) = 0;
  // The asset of the project with this id, or null.
  virtual const Asset* asset(const QUuid& assetID) const = 0;
  virtual bool isAssetMissing(const QUuid& assetID) const = 0;
  // Replies on the main thread, at most once; never when `context` went away first.
  virtual void requestEnvelope(const QUrl& url, int targetCount, QObject* context, EnvelopeReply reply) = 0;
  virtual void requestFrames(const QUrl& url, double clipDuration, double pixelsPerSecond, double localTime,
                             QObject* context, FramesReply reply) = 0;

  // The editor's side of the lane's clicks and menu; a stand-in without an editor ignores them.
  virtual void soloClipInProgramMonitor(const QUuid& clipID) { Q_UNUSED(clipID); }
  virtual void showInspector() {}
  virtual void requestExportDialog(const ExportScope& scope) { Q_UNUSED(scope); }

  // The length of the asset's media, or none when the asset or its length is unknown.
  std::optional<double> assetDuration(const QUuid& assetID) const;
};

// The services of an open editor.
class EditorTrackRowServices final : public TrackRowServices {
 public:
  explicit EditorTrackRowServices(EditorState& editor) : m_editor(editor) {}

  std::optional<QUrl> assetURL(const QUuid& assetID) override;
  const Asset* asset(const QUuid& assetID) const override;
  bool isAssetMissing(const QUuid& assetID) const override;
  void requestEnvelope(const QUrl& url, int targetCount, QObject* context, EnvelopeReply reply) override;
  void requestFrames(const QUrl& url, double clipDuration, double pixelsPerSecond, double localTime, QObject* context,
                     FramesReply reply) override;
  void soloClipInProgramMonitor(const QUuid& clipID) override;
  void showInspector() override;
  void requestExportDialog(const ExportScope& scope) override;

 private:
  EditorState& m_editor;
};

}  // namespace vorn

#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRectF>
#include <QString>
#include <QVector>

#include <optional>

namespace vorn::VornFoundation::Editor {

// The cloud-sync state drawn beside a project's status text. Every state but the two transfers has a fixed symbol;
// the transfers draw a progress ring instead.
class ProjectSyncBadge {
 public:
  enum class Kind {
    Syncing,
    Downloading,
    Local,
    Synced,
    OfflinePending,
    OverQuota,
    Failed,
    NotDownloaded,
    DownloadFailed
  };

  struct Glyph {
    QString symbol;
    double pointSize = 0;
    QColor color;
    bool operator==(const Glyph&) const = default;
  };

  static ProjectSyncBadge syncing(double progress) { return {Kind::Syncing, progress}; }
  static ProjectSyncBadge downloading(double progress) { return {Kind::Downloading, progress}; }
  static ProjectSyncBadge local() { return {Kind::Local}; }
  static ProjectSyncBadge synced() { return {Kind::Synced}; }
  static ProjectSyncBadge offlinePending() { return {Kind::OfflinePending}; }
  static ProjectSyncBadge overQuota() { return {Kind::OverQuota}; }
  static ProjectSyncBadge failed() { return {Kind::Failed}; }
  static ProjectSyncBadge notDownloaded() { return {Kind::NotDownloaded}; }
  static ProjectSyncBadge downloadFailed() { return {Kind::DownloadFailed}; }

  Kind kind() const { return m_kind; }
  // The transfer's progress; meaningful only for the two transfers.
  double progress() const { return m_progress; }
  bool isTransfer() const { return m_kind == Kind::Syncing || m_kind == Kind::Downloading; }

  // The symbol to draw, or nothing for the transfers (which draw a ring).
  std::optional<Glyph> glyph() const;

  bool operator==(const ProjectSyncBadge& other) const {
    return m_kind == other.m_kind && (!isTransfer() || m_progress == other.m_progress);
  }

 private:
  ProjectSyncBadge(Kind kind, double progress = 0) : m_kind(kind), m_progress(progress) {}

  Kind m_kind;
  double m_progress;
};

// A project's colour tone, which tints the placeholder standing in for a missing thumbnail.
enum class ProjectTone { Vorn, Oak, Ember, Smoke, Grove, Amber };

// Every tone, in its declared order.
QVector<ProjectTone> allProjectTones();
// The tone's own colour (opaque).
QColor projectToneColor(ProjectTone tone);
// The placeholder gradient across `rect`: the tone colour at 0.55 at the top-left fading to 0.18 at the bottom-right.
QLinearGradient projectToneGradient(ProjectTone tone, const QRectF& rect);

}  // namespace vorn::VornFoundation::Editor

#pragma once

#include "render/retime/RetimeCurve.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <exception>
#include <memory>
#include <mutex>

namespace vorn {

class VideoFrameReader;

// Single frames of one video file at fractional source times, for clips played slower or faster
// than real time: the nearest source frame, or a linear mix of the two neighbouring frames (the
// optical-flow tier falls back to the mix). One renderer serves one file; its operations are
// serialised, and the file's decoder is opened once and reused.
class RetimeRenderer {
 public:
  struct AssetSummary {
    double duration = 0;  // seconds
    double fps = 30;      // always > 0
    int width = 0;
    int height = 0;
  };

  enum class Quality { nearest, blend, opticalFlow };

  // 8-bit B, G, R, A pixels, rows top to bottom, `bytesPerRow` bytes each.
  struct RenderedFrame {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    QByteArray bgra;

    friend bool operator==(const RenderedFrame&, const RenderedFrame&) = default;
  };

  class RenderError : public std::exception {
   public:
    enum class Kind { kernelCompileFailed, outOfRange, noVideoTrack, decodeFailed, metalUnavailable };
    RenderError(Kind kind, double time = 0, QString detail = {}) : m_kind(kind), m_time(time), m_detail(detail) {}
    Kind kind() const { return m_kind; }
    // The requested source time of an outOfRange failure.
    double time() const { return m_time; }
    const char* what() const noexcept override { return "retime render failed"; }

   private:
    Kind m_kind;
    double m_time;
    QString m_detail;
  };

  // Probes the file; fails with decodeFailed when its duration, size or frame rate is unusable
  // (a missing frame rate means 30) and noVideoTrack for a file without video.
  static std::unique_ptr<RetimeRenderer> open(const QString& path);
  // Takes an already probed summary and skips probing.
  RetimeRenderer(QString path, AssetSummary summary);
  ~RetimeRenderer();

  const AssetSummary& summary() const { return m_summary; }

  RenderedFrame frame(double outputTime, const RetimeCurve& curve, Quality quality);
  RenderedFrame frameAtSourceTime(double sourceTime, Quality quality);
  // Frame `index` after clamping it into 0 … floor(duration × fps).
  QImage sourceFrame(qint64 index);
  // Frame `index` as it is; decodeFailed past the end of the stream.
  QImage decodeFrame(qint64 index);
  // (1 − fraction) × a + fraction × b per channel, rounded to 8 bits; a and b of one size.
  static QImage blend(const QImage& a, const QImage& b, float fraction);
  static RenderedFrame package(const QImage& image);

 private:
  QString m_path;
  AssetSummary m_summary;
  std::recursive_mutex m_mutex;
  std::unique_ptr<VideoFrameReader> m_reader;
};

}  // namespace vorn

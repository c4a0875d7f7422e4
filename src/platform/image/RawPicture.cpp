#include "platform/image/RawPicture.h"

#include "platform/ProcessKeeps.h"
#include "platform/image/PictureReader.h"

#include <QColorSpace>
#include <QFile>
#include <QIODevice>

#include <dlfcn.h>
#include <libraw/libraw.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace vorn {

namespace {

// Linear light in ProPhoto's primaries, as LibRaw develops it (its white D65's, adapted), to linear light in BT.709's:
// the inverse of the matrix LibRaw takes sRGB's primaries to ProPhoto's with.
constexpr std::array<std::array<float, 3>, 3> kProPhotoToBt709{
    {{2.034193f, -0.727420f, -0.306766f}, {-0.228811f, 1.231729f, -0.002922f}, {-0.008565f, -0.153273f, 1.161839f}}};

// The share of a develop's pixels LibRaw's automatic brightness lets be brighter than white.
constexpr double kAutoBrightShare = 0.01;

// LibRaw's own callbacks write its complaints to the standard error; the reader reports them instead.
constexpr unsigned kQuietOptions = LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK;

QString rawErrorText(int code) {
  const char* text = libraw_strerror(code);
  return text && *text ? QString::fromUtf8(text) : QStringLiteral("LibRaw error %1").arg(code);
}

// How the picture is developed. The sensor's data may take no more memory than a decoded picture may.
void setDevelopment(LibRaw& raw) {
  libraw_output_params_t& params = raw.imgdata.params;
  params.output_color = 1;  // sRGB primaries
  params.output_bps = 16;
  params.gamm[0] = 1 / 2.4;  // sRGB's curve: its power and the slope of its linear foot
  params.gamm[1] = 12.92;
  params.use_camera_wb = 1;
  // The reader turns the picture by its orientation itself, as it turns every other.
  params.user_flip = 0;
  params.max_raw_memory_mb = unsigned(PictureReader::kAllocationLimitMegabytes);
}

// A develop takes seconds for a large sensor and nothing else can stop it part-way: LibRaw asks this between its
// steps and through its demosaic, and stops when the process's work is ending, so the end of the work does not wait
// the develop out (or pass its bound for it on a busy machine). The picture then fails, as cancelled, and is kept
// nowhere.
int stopWhenWorkEnds(void*, LibRaw_progress, int, int) { return processkeeps::workIsEnding() ? 1 : 0; }

// The same from the moment the end begins, rather than at LibRaw's next step (most of a second away on a busy core,
// where a develop the end left running gives way to every other thread): LibRaw looks at its cancel through its
// unpacking and its demosaic, line by line. Set once, it holds for the develop, which then fails as cancelled even
// should the end itself be over by then (a test's).
std::unique_ptr<processkeeps::WhenWorkEnds> stopsWhenWorkEnds(LibRaw& raw) {
  raw.set_progress_handler(&stopWhenWorkEnds, nullptr);
  return std::make_unique<processkeeps::WhenWorkEnds>([cancelled = &raw] { cancelled->setCancelFlag(); });
}

QString failureText(int code) {
  if (code == LIBRAW_CANCELLED_BY_CALLBACK) return QStringLiteral("the develop was cancelled: the work is ending");
  return rawErrorText(code);
}

// This LibRaw develops with OpenMP, which would start a team of a thread per core for each picture beside the pools
// the readers run on (several pictures develop at once); the thread that asks develops its picture alone. OpenMP is
// loaded with LibRaw, so its setting is found where it lies; it holds for the calling thread's later work.
void developOnThisThreadOnly() {
  using SetThreads = void (*)(int);
  static const auto setThreads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
  if (setThreads) setThreads(1);
}

// dcraw's flip (bit 4 transposes, then bit 2 flips, bit 1 mirrors) as the Exif orientation it was read from.
int orientationOfFlip(int flip) {
  constexpr std::array<int, 8> kOrientation{1, 2, 4, 3, 5, 8, 6, 7};
  return kOrientation[std::size_t(flip & 7)];
}

// LibRaw whose develop becomes the picture's memory. LibRaw develops into four 16-bit channels a pixel, the layout
// of RGBX64, so its output is written over its own develop and the object lives on as the owner of those pixels for
// as long as the picture does, having let go of everything else it held. A develop then takes the memory LibRaw's
// own tool takes for it: its sensor data beside one picture, never a second picture beside both. LibRaw's allocator
// frees what it made when the object goes, so the pixels cannot be handed on without it.
class DevelopingRaw final : public LibRaw {
 public:
  explicit DevelopingRaw(unsigned options) : LibRaw(options) {}

  // The sensor's data, which the develop has read, and the file.
  void releaseSensorData() {
    recycle_datastream();
    libraw_rawdata_t& sensor = imgdata.rawdata;
    if (sensor.raw_alloc && sensor.raw_alloc != static_cast<void*>(imgdata.image)) free(sensor.raw_alloc);
    sensor.raw_alloc = nullptr;
    sensor.raw_image = nullptr;
    sensor.color4_image = nullptr;
    sensor.color3_image = nullptr;
    sensor.float_image = nullptr;
    sensor.float3_image = nullptr;
    sensor.float4_image = nullptr;
  }

  // What the output's curve was made from.
  void releaseHistogram() {
    if (libraw_internal_data.output_data.histogram) free(libraw_internal_data.output_data.histogram);
    libraw_internal_data.output_data.histogram = nullptr;
  }

  static void deleteWithPicture(void* raw) { delete static_cast<DevelopingRaw*>(raw); }
};

// Opens `raw` on the picture's file, or on its bytes when it was read from a device.
int openRaw(LibRaw& raw, const QString& path, const QByteArray& bytes) {
  if (!bytes.isEmpty()) return raw.open_buffer(const_cast<char*>(bytes.constData()), std::size_t(bytes.size()));
  return raw.open_file(QFile::encodeName(path).constData());
}

}  // namespace

RawPicture::~RawPicture() = default;

bool RawPicture::readMetadata(QString& error) {
  // LibRaw's object is large; it lives on the heap.
  const auto raw = std::make_unique<LibRaw>(kQuietOptions);
  setDevelopment(*raw);
  const int code = openRaw(*raw, m_path, m_bytes);
  if (code != LIBRAW_SUCCESS) {
    error = rawErrorText(code);
    return false;
  }
  if (raw->imgdata.idata.colors < 1 || raw->imgdata.sizes.width < 1 || raw->imgdata.sizes.height < 1) {
    error = QStringLiteral("no picture in the file");
    return false;
  }
  m_orientation = orientationOfFlip(raw->imgdata.sizes.flip);
  // The developed size, a pixel aspect or a Fuji sensor's diagonal layout taken into account, the flip left out.
  if (raw->adjust_sizes_info_only() != LIBRAW_SUCCESS) {
    error = QStringLiteral("the picture's size cannot be read");
    return false;
  }
  m_size = QSize(raw->imgdata.sizes.iwidth, raw->imgdata.sizes.iheight);
  if (m_size.isEmpty()) {
    error = QStringLiteral("no picture in the file");
    return false;
  }
  return true;
}

std::unique_ptr<RawPicture> RawPicture::open(const QString& path, QString& error) {
  std::unique_ptr<RawPicture> picture(new RawPicture());
  picture->m_path = path;
  if (!picture->readMetadata(error)) return nullptr;
  return picture;
}

std::unique_ptr<RawPicture> RawPicture::open(QIODevice& device, qint64 mostBytes, QString& error) {
  if (!device.isOpen() || device.isSequential() || device.size() > mostBytes) {
    error = QStringLiteral("the raw file is larger than a picture may be");
    return nullptr;
  }
  const qint64 start = device.pos();
  device.seek(0);
  QByteArray bytes = device.read(device.size());
  device.seek(start);
  if (bytes.size() != device.size() || bytes.isEmpty()) {
    error = QStringLiteral("the file could not be read");
    return nullptr;
  }
  std::unique_ptr<RawPicture> picture(new RawPicture());
  picture->m_bytes = std::move(bytes);
  if (!picture->readMetadata(error)) return nullptr;
  return picture;
}

bool RawPicture::unpacks(QString& error) const {
  const auto raw = std::make_unique<LibRaw>(kQuietOptions);
  setDevelopment(*raw);
  const std::unique_ptr<processkeeps::WhenWorkEnds> stopping = stopsWhenWorkEnds(*raw);
  int code = openRaw(*raw, m_path, m_bytes);
  if (code == LIBRAW_SUCCESS) code = raw->unpack();
  if (code != LIBRAW_SUCCESS) {
    error = failureText(code);
    return false;
  }
  return true;
}

QImage RawPicture::decode(QString& error, bool halfSize) const { return develop(error, halfSize, false); }

RawPicture::WideDevelop RawPicture::decodeWide(QString& error) const {
  WideDevelop wide;
  wide.linear = develop(error, false, true);
  if (wide.linear.isNull()) return wide;
  // LibRaw's sRGB develop is brightened so that its 99th percentile, of each channel and the brightest of them, is
  // white: the same level is read from this develop's light taken to sRGB's primaries and cut to its range, as
  // LibRaw's histogram of that develop counts it (in eighths of its 16-bit levels).
  constexpr int kBins = 0x2000;
  std::vector<std::uint32_t> histogram(std::size_t(kBins) * 3, 0);
  const int width = wide.linear.width(), height = wide.linear.height();
  for (int y = 0; y < height; ++y) {
    const auto* pixel = reinterpret_cast<const std::uint16_t*>(wide.linear.constScanLine(y));
    for (int x = 0; x < width; ++x, pixel += 4) {
      const float r = pixel[0], g = pixel[1], b = pixel[2];
      for (int c = 0; c < 3; ++c) {
        const auto& row = kProPhotoToBt709[std::size_t(c)];
        const float level = std::clamp(row[0] * r + row[1] * g + row[2] * b, 0.0f, 65535.0f);
        ++histogram[std::size_t(c) * kBins + (std::size_t(level) >> 3)];
      }
    }
  }
  const double passedOver = double(width) * double(height) * kAutoBrightShare;
  int white = 0;
  for (int c = 0; c < 3; ++c) {
    int level = kBins;
    std::uint64_t total = 0;
    while (--level > 32) {
      total += histogram[std::size_t(c) * kBins + std::size_t(level)];
      if (double(total) > passedOver) break;
    }
    white = std::max(white, level);
  }
  wide.white = float(white << 3);
  return wide;
}

QImage RawPicture::wideInWorkingSpace(const QImage& linear, float white) {
  if (linear.isNull() || !(white > 0)) return {};
  const QImage source = linear.format() == QImage::Format_RGBX64 || linear.format() == QImage::Format_RGBA64
                            ? linear
                            : linear.convertToFormat(QImage::Format_RGBX64);
  QImage wide(linear.size(), QImage::Format_RGBA32FPx4_Premultiplied);
  if (source.isNull() || wide.isNull()) return {};
  // Each level of the develop as light relative to its white, cut there as LibRaw cuts its own sRGB develop.
  std::vector<float> light(65536);
  for (std::size_t level = 0; level < light.size(); ++level) light[level] = std::min(float(level) / white, 1.0f);
  const auto encoded = [](float value) {
    const float size = std::abs(value);
    return std::copysign(size <= 0.0031308f ? 12.92f * size : 1.055f * std::pow(size, 1 / 2.4f) - 0.055f, value);
  };
  for (int y = 0; y < source.height(); ++y) {
    const auto* in = reinterpret_cast<const std::uint16_t*>(source.constScanLine(y));
    auto* out = reinterpret_cast<float*>(wide.scanLine(y));
    for (int x = 0; x < source.width(); ++x, in += 4, out += 4) {
      const float r = light[in[0]], g = light[in[1]], b = light[in[2]];
      for (int c = 0; c < 3; ++c) {
        const auto& row = kProPhotoToBt709[std::size_t(c)];
        out[c] = encoded(row[0] * r + row[1] * g + row[2] * b);
      }
      out[3] = 1.0f;
    }
  }
  wide.setColorSpace(QColorSpace(QColorSpace::SRgb));
  return wide;
}

QImage RawPicture::develop(QString& error, bool halfSize, bool wide) const {
  auto raw = std::make_unique<DevelopingRaw>(kQuietOptions);
  setDevelopment(*raw);
  // Half the size in each direction, each pixel made of one site of each colour, without demosaicing.
  raw->imgdata.params.half_size = halfSize ? 1 : 0;
  if (wide) {
    libraw_output_params_t& params = raw->imgdata.params;
    params.output_color = 4;  // ProPhoto primaries
    params.gamm[0] = 1;       // linear light
    params.gamm[1] = 1;
    // The brightness LibRaw's sRGB develop would give it is set as the develop is taken to the working space.
    params.no_auto_bright = 1;
  }
  // Goes before the object it cancels, which the picture may keep.
  const std::unique_ptr<processkeeps::WhenWorkEnds> stopping = stopsWhenWorkEnds(*raw);
  developOnThisThreadOnly();
  int code = openRaw(*raw, m_path, m_bytes);
  if (code == LIBRAW_SUCCESS) code = raw->unpack();
  if (code == LIBRAW_SUCCESS) code = raw->dcraw_process();
  if (code != LIBRAW_SUCCESS) {
    error = failureText(code);
    return {};
  }
  raw->releaseSensorData();
  int width = 0, height = 0, colors = 0, bits = 0;
  raw->get_mem_image_format(&width, &height, &colors, &bits);
  const QSize developed(width, height);
  const bool sized = halfSize ? developed.width() >= 1 && developed.height() >= 1 &&
                                    developed.width() <= m_size.width() && developed.height() <= m_size.height()
                              : developed == m_size;
  // Unturned, LibRaw's develop lies line after line, four channels a pixel.
  if (bits != 16 || colors != 3 || !sized || raw->imgdata.sizes.flip != 0 || !raw->imgdata.image) {
    error = QStringLiteral("the picture developed to another size or layout than its file names");
    return {};
  }
  auto* pixels = reinterpret_cast<std::uint16_t*>(raw->imgdata.image);
  const qsizetype lineValues = qsizetype(width) * 4;
  // LibRaw writes its output (the curve and the brightness its histogram sets, as dcraw_make_mem_image gives it)
  // over its develop, each line where it lies, three channels a pixel: it goes through a line from its start, and
  // each value it writes lies at or before the one it reads next. Each line is then widened to four channels from
  // its end.
  code = raw->copy_mem_image(pixels, int(lineValues * 2), 0);
  if (code != LIBRAW_SUCCESS) {
    error = rawErrorText(code);
    return {};
  }
  raw->releaseHistogram();
  for (int y = 0; y < height; ++y) {
    std::uint16_t* line = pixels + y * lineValues;
    for (int x = width - 1; x >= 0; --x) {
      const std::uint16_t red = line[3 * x], green = line[3 * x + 1], blue = line[3 * x + 2];
      line[4 * x] = red;
      line[4 * x + 1] = green;
      line[4 * x + 2] = blue;
      line[4 * x + 3] = 0xFFFF;
    }
  }
  QImage picture(reinterpret_cast<uchar*>(pixels), width, height, lineValues * 2, QImage::Format_RGBX64,
                 &DevelopingRaw::deleteWithPicture, raw.get());
  if (picture.isNull()) {
    error = QStringLiteral("the developed picture could not be made");
    return {};
  }
  // The picture owns LibRaw's object now, and lets it go with its last copy.
  raw.release();
  if (!wide) picture.setColorSpace(QColorSpace(QColorSpace::SRgb));
  return picture;
}

}  // namespace vorn

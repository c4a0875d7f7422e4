#include "platform/media/FfmpegSupport.h"

#include "platform/Logging.h"
#include "platform/RegularFile.h"
#include "platform/image/PixelLoops.h"
#include "platform/image/PixelMemory.h"
#include "platform/media/MovieDataReferences.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

namespace vorn::ffmpeg {

namespace {

MediaStream::Kind streamKind(AVMediaType type) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO:
      return MediaStream::Kind::video;
    case AVMEDIA_TYPE_AUDIO:
      return MediaStream::Kind::audio;
    case AVMEDIA_TYPE_SUBTITLE:
      return MediaStream::Kind::subtitle;
    case AVMEDIA_TYPE_DATA:
      return MediaStream::Kind::data;
    default:
      return MediaStream::Kind::other;
  }
}

// Phones store portrait video as landscape pictures with a display matrix that turns them; only
// quarter turns are honoured (other angles are rare and would need resampling).
int displayRotation(const AVStream* stream) {
  const auto* matrix =
      reinterpret_cast<const std::int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
  if (!matrix) return 0;
  const double counterClockwise = av_display_rotation_get(matrix);
  if (std::isnan(counterClockwise)) return 0;
  const int quarterTurns = static_cast<int>(std::lround(-counterClockwise / 90.0));
  return ((quarterTurns % 4) + 4) % 4 * 90;
}

// The widest block swscale's vector code stores at once, in pixels, and the spare bytes after the last
// row for stores that start at its last aligned position.
constexpr int kScaleBlockPixels = 32;
constexpr std::size_t kScaleTailBytes = 64;

// How many ticks of the stream, from its start, the file holds when its index names samples that lie
// past the file's end; nothing when the index is whole or there is none. Indexes are ordered by time,
// so the first sample missing from the file marks the end of what decodes.
std::optional<std::int64_t> heldTicks(AVFormatContext* context, const AVStream* stream) {
  if (!context || !context->pb) return std::nullopt;
  const std::int64_t fileSize = avio_size(context->pb);
  if (fileSize <= 0) return std::nullopt;
  auto* indexed = const_cast<AVStream*>(stream);
  const int count = avformat_index_get_entries_count(indexed);
  for (int i = 0; i < count; ++i) {
    const AVIndexEntry* entry = avformat_index_get_entry(indexed, i);
    if (!entry || entry->pos < 0 || entry->pos + entry->size <= fileSize) continue;
    const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    return std::max<std::int64_t>(0, entry->timestamp - start);
  }
  return std::nullopt;
}

}  // namespace

ScaledPictureLayout scaledPictureLayout(int width, int height, int bytesPerPixel) {
  ScaledPictureLayout layout;
  if (width <= 0 || height <= 0 || bytesPerPixel <= 0) return layout;
  const std::size_t paddedWidth = (static_cast<std::size_t>(width) + kScaleBlockPixels - 1) / kScaleBlockPixels *
                                  kScaleBlockPixels;
  const std::size_t stride = paddedWidth * static_cast<std::size_t>(bytesPerPixel);
  if (stride > static_cast<std::size_t>(std::numeric_limits<int>::max())) return layout;
  layout.stride = static_cast<int>(stride);
  layout.bytes = stride * static_cast<std::size_t>(height) + kScaleTailBytes;
  return layout;
}

QImage scaleToImage(SwsContext* scaler, const AVFrame* frame, QSize size, QImage::Format format) {
  const int bytesPerPixel = QImage::toPixelFormat(format).bitsPerPixel() / 8;
  const ScaledPictureLayout layout = scaledPictureLayout(size.width(), size.height(), bytesPerPixel);
  if (layout.bytes == 0) return QImage();
  // A decoder makes a picture a frame and its readers drop them a few frames later: recycled memory
  // spares faulting in fresh pages for every one.
  QImage image = pixelmemory::image(size.width(), size.height(), layout.stride, layout.bytes, format);
  if (image.isNull()) return QImage();
  std::uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
  const int strides[4] = {layout.stride, 0, 0, 0};
  sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
  return image;
}

QImage scaleToImageThroughPlanes(SwsContext* scaler, const AVFrame* frame, QSize size, bool alpha) {
  const ScaledPictureLayout plane = scaledPictureLayout(size.width(), size.height(), 1);
  const ScaledPictureLayout packed = scaledPictureLayout(size.width(), size.height(), 4);
  if (plane.bytes == 0 || packed.bytes == 0) return QImage();
  QImage image = pixelmemory::image(size.width(), size.height(), packed.stride, packed.bytes, QImage::Format_RGBA8888);
  std::size_t capacity = 0;
  auto* planes = static_cast<std::uint8_t*>(
      pixelmemory::take(plane.bytes * (alpha ? 4 : 3), capacity, pixelmemory::Keeper::thisThread));
  if (image.isNull() || !planes) {
    if (planes) pixelmemory::release(planes, capacity, pixelmemory::Keeper::thisThread);
    return QImage();
  }
  // Planar RGB's planes are green, blue and red, then alpha.
  std::uint8_t* green = planes;
  std::uint8_t* blue = green + plane.bytes;
  std::uint8_t* red = blue + plane.bytes;
  std::uint8_t* opacity = alpha ? red + plane.bytes : nullptr;
  std::uint8_t* destinations[4] = {green, blue, red, opacity};
  const int strides[4] = {plane.stride, plane.stride, plane.stride, alpha ? plane.stride : 0};
  sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, destinations, strides);
  for (int y = 0; y < size.height(); ++y) {
    const std::ptrdiff_t at = std::ptrdiff_t(y) * plane.stride;
    pixelloops::interleaveRgba8(red + at, green + at, blue + at, opacity ? opacity + at : nullptr, size.width(),
                                image.scanLine(y));
  }
  pixelmemory::release(planes, capacity, pixelmemory::Keeper::thisThread);
  return image;
}

MediaStream describeStream(AVFormatContext* context, const AVStream* stream) {
  const AVCodecParameters* parameters = stream->codecpar;
  MediaStream result;
  result.index = stream->index;
  result.kind = streamKind(parameters->codec_type);
  result.codecName = QString::fromUtf8(avcodec_get_name(parameters->codec_id));
  result.duration = toRationalTime(stream->duration, stream->time_base);
  if (const std::optional<std::int64_t> held = heldTicks(context, stream)) {
    const RationalTime end = toRationalTime(*held, stream->time_base);
    if (!result.duration.isValid() || end < result.duration) result.duration = end;
    result.cutShort = true;
  }
  if (result.kind == MediaStream::Kind::video) {
    result.size = QSize(parameters->width, parameters->height);
    if (const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(parameters->format))) {
      result.bitsPerComponent = format->comp[0].depth;
    }
    result.rotation = displayRotation(stream);
    // The container's aspect overrides the codec's, as players take it.
    AVRational aspect = stream->sample_aspect_ratio;
    if (aspect.num <= 0 || aspect.den <= 0) aspect = parameters->sample_aspect_ratio;
    if (aspect.num > 0 && aspect.den > 0) {
      av_reduce(&aspect.num, &aspect.den, aspect.num, aspect.den, std::numeric_limits<int>::max());
      result.pixelAspectWidth = aspect.num;
      result.pixelAspectHeight = aspect.den;
    }
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) result.frameRate = av_q2d(rate);
  } else if (result.kind == MediaStream::Kind::audio) {
    result.sampleRate = parameters->sample_rate;
    result.channelCount = parameters->ch_layout.nb_channels;
  }
  return result;
}

QString errorText(int code) {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buffer, sizeof buffer);
  return QString::fromUtf8(buffer);
}

namespace {

// FFmpeg's own messages (damaged streams, files that end early) go to the media log category
// instead of straight to stderr: warnings and errors as warnings, the chatter not at all.
void routeLibraryMessage(void* object, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_WARNING) return;
  char line[1024];
  int printPrefix = 1;
  av_log_format_line2(object, level, format, arguments, line, sizeof line, &printPrefix);
  qCWarning(logMedia).noquote() << QString::fromUtf8(line).trimmed();
}

}  // namespace

void routeLibraryLogging() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(routeLibraryMessage); });
}

namespace {

std::mutex& inputOpenedHookMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const std::function<void(const QString&)>>& inputOpenedHook() {
  static std::shared_ptr<const std::function<void(const QString&)>> hook;
  return hook;
}

void noteInputOpened(const QString& path) {
  std::shared_ptr<const std::function<void(const QString&)>> hook;
  {
    const std::lock_guard lock(inputOpenedHookMutex());
    hook = inputOpenedHook();
  }
  if (hook) (*hook)(path);
}

}  // namespace

namespace {

// The demuxers of the containers and streams that cameras, phones, recorders and editors write, movies and sounds,
// none of which reads anything but its own bytes. FFmpeg's others include playlists and manifests (HLS, DASH, IMF),
// lists of files (concat), picture sequences (image2, which reads the numbered files a name's pattern names) and
// session descriptions (SDP, RTSP), which open the files and addresses they name as they are read: a file that is one
// of them is not media of its own, whatever it is named. Pictures are the picture reader's.
constexpr const char* kSelfContainedFormats =
    "mov,matroska,avi,mpegts,mpeg,mpegvideo,m4v,h264,hevc,av1,obu,ivf,flv,live_flv,asf,mxf,dv,nut,rm,wtv,"
    "yuv4mpegpipe,mjpeg,vc1,dirac,wav,w64,aiff,caf,au,flac,mp3,aac,loas,ac3,eac3,dts,dtshd,truehd,mlp,ogg,wv,ape,tta,"
    "tak,mpc,mpc8,amr,amrnb,amrwb,dsf,voc,xwma,oma";

// The one open FFmpeg may make for an input: of the input itself, once. A demuxer that opens what its file names
// (a movie's external data references, which the mov demuxer opens when asked) is refused.
struct InputOpening {
  QByteArray url;
  bool opened = false;
  int (*open)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) = nullptr;
};

int openOnlyTheInput(AVFormatContext* context, AVIOContext** io, const char* url, int flags, AVDictionary** options) {
  auto* opening = static_cast<InputOpening*>(context->opaque);
  if (opening && opening->open && !opening->opened && !(flags & AVIO_FLAG_WRITE) && opening->url == url) {
    opening->opened = true;
    return opening->open(context, io, url, flags, options);
  }
  qCWarning(logMedia).noquote()
      << QStringLiteral("A media file names %1 outside itself: it is not read").arg(QString::fromUtf8(url));
  return AVERROR(EPERM);
}

// The options every input opens with: its bytes read by the file protocol alone (no address, no other protocol
// however its name begins), as one of the self-contained formats, with no data reference followed.
AVDictionary* inputOptions() {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", kSelfContainedFormats, 0);
  av_dict_set(&options, "enable_drefs", "0", 0);
  return options;
}

// Formats whose files name others for FFmpeg to read: playlists and manifests, lists of files, session
// descriptions, scripts.
constexpr const char* kNamingOthersFormats = "hls,dash,imf,concat,sdp,rtsp,rtp,sap,avisynth,vapoursynth";

// Whether FFmpeg's `format` reads the file named `name` as one still picture: its picture demuxers, and image2 given
// a name that is no pattern of numbered files.
bool readsAsAStill(const char* format, const QByteArray& name) {
  const QByteArray named(format);
  if (named == "image2") return av_filename_number_test(name.constData()) == 0;
  return named.endsWith("_pipe") || named == "image2pipe" || named == "apng" || named == "gif";
}

// Why FFmpeg refused to open an input that starts with `head`, named `name`, in words a person reads after the file's
// name, where its first bytes say it is no movie or sound of its own (a format outside the self-contained ones);
// empty otherwise.
QString formatRefusal(QByteArray head, const QString& name, int status) {
  if (status != AVERROR(EINVAL)) return {};
  const QByteArray encodedName = QFile::encodeName(name);
  const int size = int(head.size());
  head.append(QByteArray(AVPROBE_PADDING_SIZE, '\0'));
  AVProbeData probe{};
  probe.filename = encodedName.constData();
  probe.buf = reinterpret_cast<unsigned char*>(head.data());
  probe.buf_size = size;
  const AVInputFormat* format = av_probe_input_format(&probe, 1);
  if (!format || av_match_list(format->name, kSelfContainedFormats, ',') > 0) return {};
  const QString formatName = QString::fromLatin1(format->name);
  if (readsAsAStill(format->name, encodedName)) {
    return QStringLiteral("it is a still picture, not a movie or a sound");
  }
  if (av_match_list(format->name, kNamingOthersFormats, ',') > 0 || QByteArray(format->name) == "image2") {
    return QStringLiteral("it is read as %1, which names other files or addresses to read").arg(formatName);
  }
  return QStringLiteral("it is read as %1, which is not a movie or sound format this build reads").arg(formatName);
}

// The refusal of an input FFmpeg would not open, named `name` in its description.
MediaError openRefusal(const QByteArray& head, const QString& name, int status) {
  const QString reason = formatRefusal(head, name, status);
  return MediaError{
      MediaError::Kind::notMedia,
      QStringLiteral("cannot open %1 as media: %2").arg(name, reason.isEmpty() ? errorText(status) : reason), reason};
}

// The bytes FFmpeg's own input reads, as a device: what is looked at in them opens the file no second time. The
// input's position is put back once the look is done.
class InputBytes : public QIODevice {
 public:
  explicit InputBytes(AVIOContext* io) : m_io(io), m_start(avio_tell(io)) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  ~InputBytes() override { avio_seek(m_io, m_start, SEEK_SET); }
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;

  bool isSequential() const override { return false; }
  qint64 size() const override { return std::max<std::int64_t>(avio_size(m_io), 0); }
  bool seek(qint64 position) override { return QIODevice::seek(position) && avio_seek(m_io, position, SEEK_SET) >= 0; }

 protected:
  qint64 readData(char* data, qint64 most) override {
    const int read = avio_read(m_io, reinterpret_cast<unsigned char*>(data),
                               int(std::min<qint64>(most, std::numeric_limits<int>::max())));
    if (read == AVERROR_EOF) return 0;
    return read < 0 ? -1 : read;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  AVIOContext* m_io;
  std::int64_t m_start;
};

// The refusal of a movie the mov demuxer opened whose samples another file holds: FFmpeg would read the track from
// the movie's own bytes or not at all, and say nothing of it.
std::optional<MediaError> keptElsewhereRefusal(AVFormatContext* context, const QString& name) {
  if (!context->pb || !QByteArray(context->iformat->name).split(',').contains("mov")) return std::nullopt;
  std::optional<QString> elsewhere;
  {
    InputBytes bytes(context->pb);
    elsewhere = MovieDataReferences::keptElsewhere(bytes);
  }
  if (!elsewhere) return std::nullopt;
  qCWarning(logMedia).noquote() << QStringLiteral("%1 keeps its media in another file: it is not read").arg(name);
  return MediaError{MediaError::Kind::notMedia, QStringLiteral("cannot open %1 as media: %2").arg(name, *elsewhere),
                    *elsewhere};
}

// The first bytes of the file at `path`, as FFmpeg probes them.
QByteArray headOf(const QString& path) {
  QFile file(path);
  return openRegularFileForReading(file) ? file.read(4096) : QByteArray();
}

}  // namespace

void setInputOpenedHook(std::function<void(const QString& path)> hook) {
  const std::lock_guard lock(inputOpenedHookMutex());
  inputOpenedHook() = hook ? std::make_shared<const std::function<void(const QString&)>>(std::move(hook)) : nullptr;
}

MediaResult<FormatContextPtr> openInput(const QString& path) {
  routeLibraryLogging();
  // FFmpeg's own open of a named pipe waits for a writer, and a device reads on without end.
  const FileAtPath found = fileAtPath(path);
  if (found == FileAtPath::notRegular) {
    return MediaError{MediaError::Kind::fileNotFound, QStringLiteral("%1 is not a regular file").arg(path)};
  }
  const QFileInfo info(path);
  if (found == FileAtPath::absent || !info.isReadable()) {
    return MediaError{MediaError::Kind::fileNotFound, QStringLiteral("no readable file at %1").arg(path)};
  }
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return MediaError{MediaError::Kind::notMedia, QStringLiteral("no memory for %1").arg(path)};
  // By the file protocol's name, so that nothing in the path reads as another protocol's.
  InputOpening opening{QByteArrayLiteral("file:") + QFile::encodeName(QFileInfo(path).absoluteFilePath()), false,
                       raw->io_open};
  raw->opaque = &opening;
  raw->io_open = &openOnlyTheInput;
  noteInputOpened(path);
  AVDictionary* options = inputOptions();
  // On failure avformat_open_input frees the context.
  int status = avformat_open_input(&raw, opening.url.constData(), nullptr, &options);
  av_dict_free(&options);
  if (status < 0) return openRefusal(headOf(path), path, status);
  FormatContextPtr context(raw);
  if (std::optional<MediaError> refused = keptElsewhereRefusal(context.get(), path)) return *refused;
  status = avformat_find_stream_info(context.get(), nullptr);
  // Every open from here on is refused: the input is open.
  context->opaque = nullptr;
  if (status < 0) {
    return MediaError{MediaError::Kind::notMedia,
                      QStringLiteral("cannot read the streams of %1: %2").arg(path, errorText(status))};
  }
  return context;
}

namespace {
// What FFmpeg reads at a time from memory; it may grow the buffer itself.
constexpr int kMemoryInputBufferSize = 32 * 1024;
}  // namespace

MemoryInput::MemoryInput(QByteArray bytes) : m_bytes(std::move(bytes)) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kMemoryInputBufferSize));
  if (!buffer) return;
  m_context = avio_alloc_context(buffer, kMemoryInputBufferSize, 0, this, &MemoryInput::read, nullptr,
                                 &MemoryInput::seek);
  if (!m_context) av_free(buffer);
}

MemoryInput::~MemoryInput() {
  if (!m_context) return;
  // The context may have replaced its buffer; the one it holds now is the one to free.
  av_freep(&m_context->buffer);
  avio_context_free(&m_context);
}

int MemoryInput::read(void* opaque, std::uint8_t* buffer, int size) {
  auto* input = static_cast<MemoryInput*>(opaque);
  const std::int64_t left = static_cast<std::int64_t>(input->m_bytes.size()) - input->m_position;
  if (left <= 0 || size <= 0) return AVERROR_EOF;
  const int count = static_cast<int>(std::min<std::int64_t>(left, size));
  std::memcpy(buffer, input->m_bytes.constData() + input->m_position, static_cast<std::size_t>(count));
  input->m_position += count;
  return count;
}

std::int64_t MemoryInput::seek(void* opaque, std::int64_t offset, int whence) {
  auto* input = static_cast<MemoryInput*>(opaque);
  const auto size = static_cast<std::int64_t>(input->m_bytes.size());
  if (whence & AVSEEK_SIZE) return size;
  std::int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = input->m_position; break;
    case SEEK_END: base = size; break;
    default: return AVERROR(EINVAL);
  }
  // Positions outside the bytes (or an offset that would overflow) are refused rather than clamped.
  if ((offset > 0 && base > size - offset) || base + offset < 0) return AVERROR(EINVAL);
  input->m_position = base + offset;
  return input->m_position;
}

MediaResult<FormatContextPtr> openMemoryInput(MemoryInput& input, const QString& name) {
  routeLibraryLogging();
  if (!input.context()) return MediaError{MediaError::Kind::notMedia, QStringLiteral("no memory for %1").arg(name)};
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return MediaError{MediaError::Kind::notMedia, QStringLiteral("no memory for %1").arg(name)};
  raw->pb = input.context();
  raw->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Its bytes are all it reads: no open of anything else is allowed.
  raw->opaque = nullptr;
  raw->io_open = &openOnlyTheInput;
  AVDictionary* options = inputOptions();
  // On failure avformat_open_input frees the context (not the I/O context, which stays the input's).
  int status = avformat_open_input(&raw, nullptr, nullptr, &options);
  av_dict_free(&options);
  if (status < 0) return openRefusal(input.head(), name, status);
  FormatContextPtr context(raw);
  if (std::optional<MediaError> refused = keptElsewhereRefusal(context.get(), name)) return *refused;
  status = avformat_find_stream_info(context.get(), nullptr);
  if (status < 0) {
    return MediaError{MediaError::Kind::notMedia,
                      QStringLiteral("cannot read the streams of %1: %2").arg(name, errorText(status))};
  }
  return context;
}

RationalTime toRationalTime(std::int64_t ticks, AVRational timeBase) {
  if (ticks == AV_NOPTS_VALUE || timeBase.num <= 0 || timeBase.den <= 0) return RationalTime::invalid();
  if (timeBase.num == 1) return RationalTime(ticks, timeBase.den);
  // Bases like 1001/30000 have no integer timescale of their own; restate at the base's denominator.
  const std::int64_t value = av_rescale_q(ticks, timeBase, AVRational{1, timeBase.den});
  return RationalTime(value, timeBase.den);
}

RationalTime containerDuration(const AVFormatContext* context) {
  if (context->duration == AV_NOPTS_VALUE || context->duration <= 0) return RationalTime::invalid();
  return RationalTime(context->duration, AV_TIME_BASE);
}

int receiveFrame(const DecodeInput& input, AVFrame* out) {
  // Consecutive decoder errors after which the stream counts as broken at this point.
  constexpr int kMaxConsecutiveDecodeErrors = 64;
  int consecutiveErrors = 0;
  while (true) {
    int status = avcodec_receive_frame(input.codec, out);
    if (status == 0 || status == AVERROR_EOF) return status;
    if (status != AVERROR(EAGAIN)) {
      // A damaged picture: the decoder reports it and goes on with the next one.
      if (++consecutiveErrors > kMaxConsecutiveDecodeErrors) return status;
      continue;
    }
    if (*input.draining) return AVERROR_EOF;
    if (input.stopped && (*input.stopped)()) return AVERROR_EXIT;
    status = av_read_frame(input.format, input.packet);
    if (status < 0) {
      // End of file, or a truncated or unreadable one: either way nothing more arrives, so let the
      // decoder hand out what it still holds.
      if (status != AVERROR_EOF) {
        logNonFatal(logMedia(), QStringLiteral("Stopped reading %1 early").arg(input.path), errorText(status));
      }
      *input.draining = true;
      avcodec_send_packet(input.codec, nullptr);
      continue;
    }
    if (input.packet->stream_index == input.streamIndex) {
      status = avcodec_send_packet(input.codec, input.packet);
      if (status < 0 && status != AVERROR(EAGAIN) && ++consecutiveErrors > kMaxConsecutiveDecodeErrors) {
        av_packet_unref(input.packet);
        return status;
      }
    }
    av_packet_unref(input.packet);
  }
}

}  // namespace vorn::ffmpeg

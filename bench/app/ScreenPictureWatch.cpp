// Watches an X screen from outside every program on it for a picture: the screen of an Xvfb server started with
// `-fbdir DIR`, whose frame buffer the server keeps in DIR/Xvfb_screen0 as an XWD image it draws into. The screen is
// read again and again (several times a millisecond), and the first reading in which a rectangle of at least WIDTH x
// HEIGHT pixels is all of one of the colours given (each channel within TOLERANCE of R,G,B; up to 64 colours, such as
// every frame of a movie whose frames are solid colours) is the moment the picture reached the screen: what a person
// looking at it would see.
//
//   vorn_screen_picture_watch <Xvfb_screen0> <TOLERANCE> <WIDTH> <HEIGHT> <TIMEOUT seconds> <R,G,B>[/<R,G,B>...]
//                             [grab.ppm]
//
// Prints "watching" once it has read the screen without the picture ("shown already", exit 3, when it is there), then
// "found <seconds>" with the CLOCK_MONOTONIC time of the reading that showed the picture (the clock Python's
// time.monotonic reads), and exits 0; exits 1 when the picture did not come within the timeout, 2 on a screen it cannot
// read. With a file name, the screen of that reading (or of the last one, on a timeout) is written there as a PPM
// image, to see what was on screen.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

struct Screen {
  const unsigned char* pixels = nullptr;
  std::uint32_t width = 0, height = 0, bytesPerLine = 0;
  bool littleEndian = true;
  std::uint32_t redMask = 0, greenMask = 0, blueMask = 0;
  int redShift = 0, greenShift = 0, blueShift = 0;
};

std::uint32_t bigEndianAt(const unsigned char* at) {
  return (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) | (std::uint32_t(at[2]) << 8) | at[3];
}

int shiftOf(std::uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

double monotonicSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The XWD header: 25 big-endian 32-bit fields, then the colour map, then the pixels.
bool readHeader(const unsigned char* file, std::size_t size, Screen& screen) {
  if (size < 100) return false;
  const auto field = [&](int index) { return bigEndianAt(file + 4 * index); };
  const std::uint32_t headerSize = field(0), format = field(2), byteOrder = field(7), bitsPerPixel = field(11);
  const std::uint32_t colours = field(19);
  screen.width = field(4);
  screen.height = field(5);
  screen.bytesPerLine = field(12);
  screen.redMask = field(14);
  screen.greenMask = field(15);
  screen.blueMask = field(16);
  screen.littleEndian = byteOrder == 0;
  screen.redShift = shiftOf(screen.redMask);
  screen.greenShift = shiftOf(screen.greenMask);
  screen.blueShift = shiftOf(screen.blueMask);
  // Only the 32-bit true-colour screens Xvfb makes at depth 24.
  if (format != 2 || bitsPerPixel != 32) return false;
  const std::size_t offset = std::size_t(headerSize) + std::size_t(colours) * 12;
  if (offset + std::size_t(screen.bytesPerLine) * screen.height > size) return false;
  screen.pixels = file + offset;
  return true;
}

struct Rgb {
  int r, g, b;
};

// Which of the colours each channel's value may belong to, one bit a colour: a pixel is of a colour when its three
// channels all are.
struct Colours {
  std::uint64_t red[256] = {}, green[256] = {}, blue[256] = {};

  void add(int index, Rgb colour, int tolerance) {
    for (int value = 0; value < 256; ++value) {
      const std::uint64_t bit = std::uint64_t(1) << index;
      if (std::abs(value - colour.r) <= tolerance) red[value] |= bit;
      if (std::abs(value - colour.g) <= tolerance) green[value] |= bit;
      if (std::abs(value - colour.b) <= tolerance) blue[value] |= bit;
    }
  }
  // The colours the pixel may be of.
  std::uint64_t of(Rgb pixel) const { return red[pixel.r & 255] & green[pixel.g & 255] & blue[pixel.b & 255]; }
};

Rgb pixelAt(const Screen& screen, std::uint32_t x, std::uint32_t y) {
  const unsigned char* at = screen.pixels + std::size_t(y) * screen.bytesPerLine + std::size_t(x) * 4;
  const std::uint32_t value = screen.littleEndian ? (std::uint32_t(at[3]) << 24) | (std::uint32_t(at[2]) << 16) |
                                                        (std::uint32_t(at[1]) << 8) | at[0]
                                                  : bigEndianAt(at);
  return {int((value & screen.redMask) >> screen.redShift), int((value & screen.greenMask) >> screen.greenShift),
          int((value & screen.blueMask) >> screen.blueShift)};
}

// Every kStep-th pixel of every kStep-th row is read: a reading then takes a fraction of a millisecond, so that even
// a picture on screen for a millisecond or two is seen, and a rectangle of the sizes watched for still spans tens of
// them each way.
constexpr std::uint32_t kStep = 4;

// Whether some WIDTH x HEIGHT rectangle is all of one of the colours: rows each holding a run of at least WIDTH
// pixels of one colour, HEIGHT rows one after another, their runs overlapping by WIDTH (the colour of the rectangle
// is taken as that of its rows' runs, which a solid picture keeps). In pixels read, to within a step.
bool shows(const Screen& screen, const Colours& colours, std::uint32_t width, std::uint32_t height) {
  std::uint32_t rows = 0, from = 0, to = 0;
  for (std::uint32_t y = 0; y < screen.height; y += kStep) {
    // The longest run of this row of pixels that share a colour, from its first pixel read to past its last.
    std::uint32_t bestFrom = 0, bestTo = 0, runFrom = 0;
    std::uint64_t run = 0;
    for (std::uint32_t x = 0;; x += kStep) {
      const bool inside = x < screen.width;
      const std::uint64_t of = inside ? colours.of(pixelAt(screen, x, y)) : 0;
      const std::uint64_t shared = run & of;
      if (run && shared) {
        run = shared;
        continue;
      }
      if (run && x - runFrom > bestTo - bestFrom) {
        bestFrom = runFrom;
        bestTo = x;
      }
      if (!inside) break;
      run = of;
      runFrom = x;
    }
    if (bestTo - bestFrom < width) {
      rows = 0;
      continue;
    }
    if (rows == 0) {
      from = bestFrom;
      to = bestTo;
    } else {
      from = std::max(from, bestFrom);
      to = std::min(to, bestTo);
    }
    if (to <= from || to - from < width) {
      rows = 1;
      from = bestFrom;
      to = bestTo;
    } else {
      ++rows;
    }
    if (rows * kStep >= height) return true;
  }
  return false;
}

void writeGrab(const Screen& screen, const char* path) {
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return;
  std::fprintf(out, "P6\n%u %u\n255\n", screen.width, screen.height);
  std::vector<unsigned char> row(std::size_t(screen.width) * 3);
  for (std::uint32_t y = 0; y < screen.height; ++y) {
    for (std::uint32_t x = 0; x < screen.width; ++x) {
      const Rgb pixel = pixelAt(screen, x, y);
      row[3 * x] = static_cast<unsigned char>(pixel.r);
      row[3 * x + 1] = static_cast<unsigned char>(pixel.g);
      row[3 * x + 2] = static_cast<unsigned char>(pixel.b);
    }
    std::fwrite(row.data(), 1, row.size(), out);
  }
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fputs(
        "usage: vorn_screen_picture_watch <Xvfb_screen0> <TOLERANCE> <WIDTH> <HEIGHT> <TIMEOUT>"
        " <R,G,B>[/<R,G,B>...] [grab.ppm]\n",
        stderr);
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 2;
  }
  const std::size_t size = static_cast<std::size_t>(info.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) {
    std::fprintf(stderr, "cannot map %s\n", argv[1]);
    return 2;
  }
  Screen screen;
  if (!readHeader(static_cast<const unsigned char*>(mapped), size, screen)) {
    std::fprintf(stderr, "%s is not a 32-bit XWD screen\n", argv[1]);
    return 2;
  }
  const int tolerance = std::atoi(argv[2]);
  const auto width = static_cast<std::uint32_t>(std::atoi(argv[3]));
  const auto height = static_cast<std::uint32_t>(std::atoi(argv[4]));
  const double deadline = monotonicSeconds() + std::atof(argv[5]);
  Colours colours;
  int count = 0;
  for (const char* at = argv[6]; *at;) {
    Rgb colour{};
    int used = 0;
    if (count == 64 || std::sscanf(at, "%d,%d,%d%n", &colour.r, &colour.g, &colour.b, &used) != 3) {
      std::fprintf(stderr, "colours are R,G,B/R,G,B..., at most 64: %s\n", argv[6]);
      return 2;
    }
    colours.add(count++, colour, tolerance);
    at += used;
    if (*at == '/') ++at;
  }
  const char* grab = argc > 7 ? argv[7] : nullptr;
  // A screen that shows the picture already would time nothing.
  if (shows(screen, colours, width, height)) {
    std::puts("shown already");
    return 3;
  }
  std::puts("watching");
  std::fflush(stdout);
  while (true) {
    const double readAt = monotonicSeconds();
    if (shows(screen, colours, width, height)) {
      std::printf("found %.6f\n", readAt);
      std::fflush(stdout);
      if (grab) writeGrab(screen, grab);
      return 0;
    }
    if (readAt > deadline) {
      if (grab) writeGrab(screen, grab);
      std::puts("timed out");
      return 1;
    }
    ::usleep(200);
  }
}

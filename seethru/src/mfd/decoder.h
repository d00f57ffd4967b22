#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// mfd: the media frame decoder, over FFmpeg.
namespace seethru::mfd {

// Ticks of the media times handed out: 1/10000000 s.
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;

// Converts `value` in units of `num/den` seconds to ticks, rounding half away from zero;
// 0 when the value is negative, unknown (`known` false) or the time base is not positive.
std::uint64_t TicksOf(std::int64_t value, int num, int den, bool known = true);

// Default frame duration in ticks for a frame rate of `num/den` frames per second:
// 10000000 / rate in single precision, plus 0.5, truncated; 0 when the rate is not
// positive (what Decoder::Open uses when a frame carries no duration).
std::uint64_t DefaultFrameDuration(int num, int den);

// Decodes the first video stream of a media file into packed BGRA frames (FFmpeg's
// libavformat, libavcodec and libswscale: the "platform reader" on Linux).
//
// Frames are converted with the frame's own colour space and range; every alpha byte is
// 255. Times are ticks of 1/10000000 s: a frame's best-effort time stamp and its packet
// duration (or the default duration from the stream's average frame rate when that is
// 0). The decoder is drained at the end of the file.
//
// NextFrame tells a clean end (false, failed() false) from a failure (false, failed()
// true), also after frames were delivered. A failure is: a read error other than the
// end of the file; a packet that the demuxer marks damaged (also one cut short by the
// end of the file); a decode error; a frame the decoder marks as damaged or concealed;
// a frame whose size differs from the opened size; or an end of file before the last
// packet that the file's own index lists (a cut-off MP4 whose index is in front, even
// when the cut falls between two packets). A file cut between two packets in a format
// whose index comes last (AVI, Matroska, NUT) or that has none (MPEG-TS) cannot be told
// from a shorter file and ends cleanly; cut inside a packet, it fails.
//
// Movable, not copyable. Decoding runs on the calling thread only (one codec thread);
// one thread uses a decoder at a time.
class Decoder {
  public:
    // Empty when `path` is not an existing regular file, has no video stream (attached
    // cover pictures do not count), the stream's codec cannot be opened, or the stream's
    // width or height is 0.
    static std::optional<Decoder> Open(const std::string& path);

    Decoder(Decoder&&) noexcept;
    Decoder& operator=(Decoder&&) noexcept;
    ~Decoder();

    // True: `pixels` (resized to width * height * 4) holds the next frame in
    // presentation order, rows packed without gaps. False: no frame; failed() tells a
    // failure from the clean end of the stream. After false, further calls return false.
    bool NextFrame(std::vector<std::uint8_t>& pixels, std::uint64_t& presentationTime,
                   std::uint64_t& duration);

    std::uint32_t width() const { return _width; }
    std::uint32_t height() const { return _height; }
    std::uint64_t defaultFrameDuration() const { return _defaultDuration; }
    std::uint64_t clipDuration() const { return _clipDuration; }
    std::uint64_t lastPresentationTime() const { return _lastPresentationTime; }
    bool failed() const { return _failed; }

  private:
    struct Media;  // the FFmpeg objects
    explicit Decoder(std::unique_ptr<Media> media);

    bool _fail();
    bool _deliver(std::vector<std::uint8_t>& pixels, std::uint64_t& presentationTime,
                  std::uint64_t& duration);

    std::unique_ptr<Media> _media;  // null once moved from
    std::uint32_t _width = 0;
    std::uint32_t _height = 0;
    std::uint64_t _defaultDuration = 0;
    std::uint64_t _clipDuration = 0;
    std::uint64_t _lastPresentationTime = 0;
    bool _failed = false;
    bool _ended = false;  // NextFrame has returned false
};

}  // namespace seethru::mfd

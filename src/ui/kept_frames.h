#pragma once

// The scaled frames of a looping clip, kept so that its later rounds neither decode nor
// scale: playback then costs a small decompression per frame instead of a canvas decode
// and a scale. Each frame is the rows its drawn rectangle spans of the view-sized image,
// whole and zero outside the rectangle, LZ4-compressed: transparent pixels pack well, and
// whole rows are one contiguous block that unpacks straight into the image. Frames are kept only
// once the clip has come round to a frame it showed before (or its source says it loops), so a clip
// played once costs no compression, and only while the total stays under a budget.

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kibbo::ui {

class KeptFrames {
  public:
    // What the kept frames were scaled for; frames of any other key are never mixed in.
    struct Key {
        std::int64_t textureId = 0;
        QSize target;
        bool mirrored = false;
        bool operator==(const Key&) const = default;
    };

    // The most compressed bytes kept by default: the shiba's stand clip takes about 5 MiB
    // at 360 px and about 21 MiB at 720 (a 360 px pet at device pixel ratio 2).
    static constexpr qsizetype kBudget = qsizetype{32} << 20;

    explicit KeptFrames(qsizetype budget = kBudget) : _budget(budget) {}

    // Drops every frame unless they were kept for `key`.
    void use(const Key& key);
    void clear();

    // Frame `index` went on show; a frame shown before (other than the one just shown)
    // means the clip has come round.
    void shown(std::uint32_t index);
    // The clip is known to loop: its frames are wanted from now on.
    void loops() { _cameRound = true; }
    // Whether keep(index, ...) would store the frame.
    bool wanted(std::uint32_t index) const;
    // Keeps frame `index` as the `rect` part of `image` (Format_ARGB32_Premultiplied, the
    // view-sized image, rect inside it); an empty rect keeps a frame that draws nothing.
    void keep(std::uint32_t index, const QImage& image, const QRect& rect);

    bool contains(std::uint32_t index) const { return _frames.contains(index); }
    // Writes kept frame `index` into `image` (the same size as when kept): the rows of its
    // rectangle, cleared outside it. Gives the rectangle; none when it is not kept or cannot
    // be unpacked (then those rows may have been written).
    std::optional<QRect> restore(std::uint32_t index, QImage& image);

    qsizetype bytes() const { return _bytes; }
    std::size_t count() const { return _frames.size(); }

  private:
    struct Frame {
        QRect rect;
        std::vector<char> packed;
    };

    qsizetype _budget;
    std::optional<Key> _key;
    std::unordered_map<std::uint32_t, Frame> _frames;
    std::unordered_set<std::uint32_t> _seen;  // frames shown under this key
    std::optional<std::uint32_t> _last;       // the frame shown last
    bool _cameRound = false;
    qsizetype _bytes = 0;
    std::vector<char> _scratch;  // one frame's rows while they are packed
};

}  // namespace kibbo::ui

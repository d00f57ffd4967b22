/*
 * Draws a walking pet on a green backdrop in code and encodes it as two clips through a shared
 * writer. Each clip has its own fill function, which gets the pose from the frame number and asks
 * one shape test which part of the pet a pixel belongs to. The silhouette of a given frame is
 * therefore the same in both clips, and only the colouring differs. Nothing is kept between
 * frames: even the noise is seeded from the frame number, so a frame's pixels do not depend on
 * which frames were drawn before it.
 */
#include "bench_clips.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "clip_writer.h"

namespace seethru_bench {

namespace {

std::uint8_t Clamp(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

void Put(std::uint8_t* px, int b, int g, int r) {
    px[0] = Clamp(b);
    px[1] = Clamp(g);
    px[2] = Clamp(r);
    px[3] = 255;
}

// A small deterministic generator (xorshift32) for noise and fur.
struct Noise {
    // Must not start at 0: shifts and xors of 0 give 0 for ever. The seed in FillCamera cannot be
    // 0, since frame * 7919 + 1 stays below a million for the 120 frames and so never equals the
    // constant.
    std::uint32_t state;
    int next(int amplitude) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The remainder is shifted to be symmetric around 0: amplitude 5 gives state % 11 - 5,
        // which is -5 to 5.
        return static_cast<int>(state % static_cast<std::uint32_t>(2 * amplitude + 1)) - amplitude;
    }
};

// The pet: a body ellipse, a head circle, two ears and eyes; it walks and bobs.
struct Pose {
    double cx, cy;  // body centre
    double bob;
};

// The body centre swings between x 300 and 660 and between y 535 and 585. Head, ears and legs hang
// off it with fixed offsets, so larger swings must still leave them room inside the 960 pixel
// frame.
Pose PoseAt(int frame) {
    const double t = frame / 24.0;
    return Pose{480 + 180 * std::sin(t * 1.3), 560 + 25 * std::sin(t * 6.0), std::sin(t * 6.0)};
}

// 0 outside the pet, 1 body, 2 head, 3 eye, 4 outline
int PetPart(const Pose& p, double x, double y) {
    const double bx = (x - p.cx) / 230, by = (y - p.cy) / 150;
    const double hx = x - (p.cx + 150), hy = y - (p.cy - 150 + 10 * p.bob);
    const double eye1 = std::hypot(hx - 35, hy + 20), eye2 = std::hypot(hx + 25, hy + 20);
    if (eye1 < 16 || eye2 < 16) {
        return 3;
    }
    const double head = std::hypot(hx, hy);
    if (head < 110) {
        return 2;
    }
    if (head < 118) {
        return 4;
    }
    const double body = bx * bx + by * by;
    if (body < 1.0) {
        return 1;
    }
    // The limit applies to a squared distance, so 1.07 means a radius about 3.4 % larger: an
    // outline about 8 pixels wide at the sides and 5 at the top.
    if (body < 1.07) {
        return 4;
    }
    // ears: two triangles above the head
    for (int side : {-1, 1}) {
        const double ex = hx - side * 55, ey = hy + 95;
        // y grows downwards, so ey = -90 is the tip with half-width 0 and ey = 0 the base with
        // half-width 40.5.
        if (ey < 0 && ey > -90 && std::abs(ex) < (90 + ey) * 0.45) {
            return 2;
        }
    }
    // legs
    for (int leg = 0; leg < 4; ++leg) {
        const double lx = p.cx - 170 + leg * 110 + 12 * std::sin(p.bob * 2 + leg);
        if (std::abs(x - lx) < 26 && y > p.cy + 80 && y < p.cy + 260) {
            return 1;
        }
    }
    return 0;
}

void FillCartoon(int frame, std::uint8_t* bgra, int stride) {
    const Pose pose = PoseAt(frame);
    for (int y = 0; y < kClipEdge; ++y) {
        std::uint8_t* row = bgra + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < kClipEdge; ++x) {
            std::uint8_t* px = row + x * 4;
            switch (PetPart(pose, x, y)) {
                case 0:
                    Put(px, 24, 232, 16);
                    break;  // backdrop
                case 1:
                    Put(px, 60, 140, 235);
                    break;  // orange body
                case 2:
                    Put(px, 90, 170, 245);
                    break;  // lighter head
                case 3:
                    Put(px, 30, 30, 30);
                    break;  // eyes
                default:
                    Put(px, 20, 40, 70);
                    break;  // outline
            }
        }
    }
}

void FillCamera(int frame, std::uint8_t* bgra, int stride) {
    const Pose pose = PoseAt(frame);
    Noise noise{0x9E3779B9u ^ static_cast<std::uint32_t>(frame * 7919 + 1)};
    for (int y = 0; y < kClipEdge; ++y) {
        std::uint8_t* row = bgra + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < kClipEdge; ++x) {
            std::uint8_t* px = row + x * 4;
            const int part = PetPart(pose, x, y);
            // Drawn for each pixel before the branch, so the noise sequence does not depend on the
            // pet's position.
            const int grain = noise.next(5);
            if (part == 0) {
                // unevenly lit backdrop with a soft shadow under the pet
                const double light = 0.92 + 0.08 * std::sin(x * 0.004) * std::cos(y * 0.003);
                const double shadow = std::exp(-std::pow((x - pose.cx) / 260.0, 2) -
                                               std::pow((y - pose.cy - 270) / 40.0, 2));
                const double k = light * (1.0 - 0.15 * shadow);
                Put(px, static_cast<int>(30 * k) + grain, static_cast<int>(228 * k) + grain,
                    static_cast<int>(38 * k) + grain);
            } else {
                // fur: a striped texture with fine grain
                const int fur = static_cast<int>(22 * std::sin(x * 0.21 + y * 0.05) +
                                                 14 * std::sin(y * 0.33 - x * 0.02));
                // Sums may leave the byte range and rely on Put to clamp them: an eye with no fur
                // or grain gives blue 70 - 150 = -80, stored as 0, and red 200 - 150 = 50.
                const int shade = part == 3 ? -150 : (part == 4 ? -90 : (part == 2 ? 20 : 0));
                Put(px, 70 + fur / 2 + shade + grain, 125 + fur + shade + grain,
                    200 + fur + shade + grain);
            }
        }
    }
}

bool Write(const std::string& path, const seethru_testing::FrameFill& fill, const char* crf,
           std::string* error) {
    seethru_testing::ClipSpec params;
    params.path = path;
    params.encoder = "libx264";
    params.pixelFormat = "yuv420p";
    params.width = kClipEdge;
    params.height = kClipEdge;
    params.frames = kClipFrames;
    params.encoderOptions = {{"crf", crf}, {"preset", "veryfast"}};
    params.muxerOptions = {{"movflags", "+faststart"}};
    return seethru_testing::WriteClip(params, fill, error);
}

}  // namespace

bool WriteBenchClips(const std::string& directory, std::string* error) {
    // The && stops after a failed first clip, so its reason in error is not overwritten by the
    // second.
    return Write(directory + "/cartoon.mp4", FillCartoon, "20", error) &&
           Write(directory + "/camera.mp4", FillCamera, "20", error);
}

}  // namespace seethru_bench

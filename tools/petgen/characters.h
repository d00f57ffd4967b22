#pragma once
// The built-in pets: what each package holds and how each frame of each clip is drawn.

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

namespace petgen {

inline constexpr int kCanvas = 960;
inline constexpr int kFps = 24;
inline constexpr double kGroundY = 898.0;

struct ActionSpec {
    QString key;
    double seconds = 3.0;
    bool loop = false;

    int frames() const;
    // The time parameter of frame `i`: loops end one frame short of wrapping round,
    // one-shots end exactly at 1 so their last frame is the rest pose again.
    double at(int i) const;
};

struct VoiceSpec {
    QString id;
    QString name;
    QString espeakVoice;                   // espeak-ng voice and variant, e.g. "cmn+f3"
    int pitch = 50;                        // espeak-ng pitch, 0 .. 99
    int speed = 160;                       // words per minute
    std::map<QString, QStringList> lines;  // action key -> lines, in order
};

struct PetSpec {
    QString id;
    QString name;
    QString species;
    QString blurb;
    QStringList tags;
    bool facesLeft = false;  // the walk clip faces left
    std::vector<ActionSpec> actions;
    std::vector<VoiceSpec> voices;
    // Draws one frame in canvas pixels; the caller clears the canvas first.
    std::function<void(QPainter&, const QString& action, double u)> drawFrame;
    // Draws the character at rest in the given rectangle (covers, cards, banners), on
    // whatever the caller painted there.
    std::function<void(QPainter&, const QRectF& box, const QString& action, double u)> drawPosed;
};

std::vector<PetSpec> builtinPets();

// A frame of `action` on the pure green backdrop.
QImage renderFrame(const PetSpec& pet, const ActionSpec& action, int frame);

}  // namespace petgen

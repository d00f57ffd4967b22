/*
 * Defines the built-in pets and renders single frames of their clips. A pet is a record of texts,
 * a list of actions and two drawing functions, one for the full canvas and one for any given box.
 * Both functions go through the same placement step before calling the shared quadruped or girl
 * drawing code, so a character keeps its proportions in clips and in pictures. For a clip, a frame
 * number becomes a time parameter, which the drawing code turns into a pose.
 */
#include "characters.h"

#include <QPainter>
#include <cmath>

#include "girl_actions.h"
#include "quadruped_actions.h"
#include "voices.h"

namespace petgen {

// Rounds to the nearest whole frame: 3.0 seconds at 24 frames a second gives 72, and 2.9 seconds
// gives 69.6 and so 70.
int ActionSpec::frames() const {
    return static_cast<int>(std::lround(seconds * kFps));
}

// With 72 frames, the last one (i = 71) gives 71/72 for a loop, leaving the step to 1 for the
// restart at 0, and 71/71 = 1 for a one-shot.
double ActionSpec::at(int i) const {
    const int n = frames();
    return loop ? static_cast<double>(i) / n : static_cast<double>(i) / (n - 1);
}

namespace {

// Local drawing units to canvas pixels: ground on the common line, character centred.
struct Placement {
    double scale;
    double centreX;  // local x that lands on the canvas centre
};

// QPainter applies these steps to a point in reverse order: shift by centreX, mirror, scale, then
// move to the target. With centreX 60 and scale 1.12, local x 70 lands 11.2 pixels right of
// canvasX. The transform stays on the painter, so callers save and restore around it.
void place(QPainter& p, const Placement& where, bool facesLeft, double canvasX, double groundY,
           double extraScale) {
    p.translate(canvasX, groundY);
    p.scale(where.scale * extraScale, where.scale * extraScale);
    if (facesLeft) {
        // Mirrors about the character's centre, because the centreX shift is applied to points
        // first. With centreX -5, local x 5 is 10 units right of centre and ends up 10 units left.
        p.scale(-1.0, 1.0);
    }
    p.translate(-where.centreX, 0);
}

std::vector<ActionSpec> quadActions(const QStringList& keys) {
    std::vector<ActionSpec> out;
    for (const QString& key : keys) {
        // These three keys repeat; any other action, "run" included, is a one-shot that ends at
        // time 1.
        const bool loop = key == "stand" || key == "walk" || key == "sleep";
        out.push_back(ActionSpec{key, quadActionSeconds(key), loop});
    }
    return out;
}

std::vector<ActionSpec> girlActions(const QStringList& keys) {
    std::vector<ActionSpec> out;
    for (const QString& key : keys) {
        const bool loop = key == "stand" || key == "walk" || key == "sleep";
        out.push_back(ActionSpec{key, girlActionSeconds(key), loop});
    }
    return out;
}

PetSpec ragdoll() {
    PetSpec pet;
    pet.id = "builtin-ragdoll";
    pet.name = "糯米";
    pet.species = "cat";
    pet.blurb = "蓝眼睛的布偶猫，软乎乎、黏人又安静，最爱被摸摸头。";
    pet.tags = {"布偶猫", "温柔", "黏人"};
    pet.facesLeft = true;
    pet.actions =
        quadActions({"stand", "walk", "sleep", "feed", "play", "act_cute", "lick_paw", "spin"});
    const Placement where{1.08, -5.0};
    const QuadStyle style = ragdollStyle();
    // Placement and style are captured by value because the function object outlives the local
    // variables here.
    pet.drawFrame = [where, style](QPainter& p, const QString& action, double u) {
        p.save();
        // `true` mirrors the drawing and has to agree with facesLeft above, which describes the
        // finished clip.
        place(p, where, true, kCanvas / 2.0, kGroundY, 1.0);
        drawQuadFrame(p, style, action, u);
        p.restore();
    };
    pet.drawPosed = [where, style](QPainter& p, const QRectF& box, const QString& action,
                                   double u) {
        p.save();
        const double k = box.height() / kCanvas;
        place(p, where, true, box.center().x(), box.top() + kGroundY * k, k);
        drawQuadFrame(p, style, action, u);
        p.restore();
    };
    return pet;
}

PetSpec shiba() {
    PetSpec pet;
    pet.id = "builtin-shiba";
    pet.name = "豆柴";
    pet.species = "dog";
    pet.blurb = "元气满满的柴犬，笑眯眯地陪你上班摸鱼，跑起来像一阵小旋风。";
    pet.tags = {"柴犬", "活泼", "爱笑"};
    pet.facesLeft = false;
    pet.actions =
        quadActions({"stand", "walk", "sleep", "feed", "play", "act_cute", "run", "spin"});
    // The centre is at local x 60, so the body is shifted left by that much before scaling to sit
    // mid-canvas.
    const Placement where{1.12, 60.0};
    const QuadStyle style = shibaStyle();
    pet.drawFrame = [where, style](QPainter& p, const QString& action, double u) {
        p.save();
        place(p, where, false, kCanvas / 2.0, kGroundY, 1.0);
        drawQuadFrame(p, style, action, u);
        p.restore();
    };
    pet.drawPosed = [where, style](QPainter& p, const QRectF& box, const QString& action,
                                   double u) {
        p.save();
        const double k = box.height() / kCanvas;
        place(p, where, false, box.center().x(), box.top() + kGroundY * k, k);
        drawQuadFrame(p, style, action, u);
        p.restore();
    };
    return pet;
}

PetSpec vemira() {
    PetSpec pet;
    pet.id = "builtin-vemira";
    pet.name = "薇米拉";
    pet.species = "girl";
    pet.blurb = "爱笑的邻家女孩，会跳舞、会撒娇，累了就在你桌角打个盹。";
    pet.tags = {"元气", "治愈", "爱跳舞"};
    pet.facesLeft = false;
    pet.actions = girlActions({"stand", "walk", "sleep", "act_coy", "dance", "talk"});
    const Placement where{1.0, 0.0};
    // There is no style to capture here, since the girl drawing code takes only the action and the
    // time.
    pet.drawFrame = [where](QPainter& p, const QString& action, double u) {
        p.save();
        place(p, where, false, kCanvas / 2.0, kGroundY, 1.0);
        drawGirlFrame(p, action, u);
        p.restore();
    };
    pet.drawPosed = [where](QPainter& p, const QRectF& box, const QString& action, double u) {
        p.save();
        const double k = box.height() / kCanvas;
        place(p, where, false, box.center().x(), box.top() + kGroundY * k, k);
        drawGirlFrame(p, action, u);
        p.restore();
    };
    return pet;
}

}  // namespace

std::vector<PetSpec> builtinPets() {
    std::vector<PetSpec> pets{ragdoll(), shiba(), vemira()};
    // Runs once all the pets are in the vector, and fills in their voices in place.
    attachVoices(pets);
    return pets;
}

QImage renderFrame(const PetSpec& pet, const ActionSpec& action, int frame) {
    QImage image(kCanvas, kCanvas, QImage::Format_RGB32);
    // Fills the whole canvas first, as drawFrame paints only the character and expects a cleared
    // canvas.
    image.fill(QColor(0, 255, 0));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    pet.drawFrame(p, action.key, action.at(frame));
    p.end();
    return image;
}

}  // namespace petgen

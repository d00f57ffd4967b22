/*
 * Builds the spoken lines of each pet as WAV files by running two command-line tools. attachVoices
 * picks voices by species, and writeVoices then walks voice, action and line, handing each text to
 * speak, which runs espeak-ng once and sox twice. A pet that has not been through attachVoices
 * first may have no voices to write. A failure in any step travels back as false and ends the
 * writing.
 */
#include "voices.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace petgen {

namespace {

VoiceSpec catVoice() {
    // The numbers reach espeak-ng as -p and -s: here pitch 88 on its 0 to 99 scale and 175 words
    // per minute.
    VoiceSpec v{"nuonuo", "糯糯奶音", "cmn+f3", 88, 175, {}};
    // The key becomes part of the file name, so renaming it renames the WAV files.
    v.lines["feed"] = {"好香呀，谢谢你，喵。", "开饭啦，喵呜！"};
    v.lines["play"] = {"毛线球，抓到你啦！", "再陪我玩一会儿嘛。"};
    v.lines["act_cute"] = {"喵，摸摸我嘛。", "我是不是很可爱呀？"};
    v.lines["lick_paw"] = {"洗洗小爪子，干干净净。", "舔舔毛，好舒服。"};
    v.lines["spin"] = {"转个圈圈给你看！", "喵呜，转晕啦。"};
    return v;
}

VoiceSpec dogVoice() {
    VoiceSpec v{"wangwang", "元气汪汪", "cmn+m3", 62, 185, {}};
    v.lines["feed"] = {"汪！好吃好吃！", "吃饱啦，谢谢主人。"};
    v.lines["play"] = {"汪汪，再来一次！", "玩球最开心啦！"};
    v.lines["act_cute"] = {"主人，摸摸头嘛。", "最喜欢你啦，汪！"};
    v.lines["run"] = {"冲呀，汪汪汪！", "跑得好快，好开心！"};
    v.lines["spin"] = {"看我转圈圈！", "转呀转，汪！"};
    return v;
}

VoiceSpec girlSweet() {
    VoiceSpec v{"tianmei", "甜美", "cmn+f5", 72, 170, {}};
    v.lines["act_coy"] = {"哎呀，人家会害羞的啦。", "陪我多待一会儿嘛。", "你最好啦！"};
    v.lines["dance"] = {"一起跳舞吧！", "啦啦啦，好开心！"};
    v.lines["talk"] = {"今天也要加油哦！", "记得多喝水哦。", "累了就休息一下吧。"};
    return v;
}

VoiceSpec girlGentle() {
    VoiceSpec v{"wenrou", "温柔", "cmn+f2", 46, 158, {}};
    v.lines["act_coy"] = {"要不要抱抱呀？", "再看我一眼嘛。"};
    v.lines["dance"] = {"跟着节拍，动起来吧。", "转一圈，好看吗？"};
    v.lines["talk"] = {"你今天辛苦啦。", "慢慢来，不着急。", "有我陪着你呢。"};
    return v;
}

bool run(const QString& program, const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, args);
    if (!process.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s (is it installed?)\n", qPrintable(program));
        return false;
    }
    // -1 lifts the default 30 second limit, so a slow tool is waited for however long it takes.
    process.waitForFinished(-1);
    // The exit code means something only after a normal exit, so a crash is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        return false;
    }
    return true;
}

// Speaks one line and tidies it: trimmed, 16 kHz mono, soft fades, peak at -6 dBFS.
bool speak(const VoiceSpec& voice, const QString& text, const QString& raw, const QString& out) {
    if (!run("espeak-ng", {"-v", voice.espeakVoice, "-p", QString::number(voice.pitch), "-s",
                           QString::number(voice.speed), "-w", raw, text})) {
        return false;
    }
    // -R: repeatable (seeded), -D: no dither, so the same line gives the same bytes. Two
    // passes: the fade needs the trimmed length, which sox only knows from a file.
    const QString trimmed = raw + ".trim.wav";
    // The silence effect trims from the front, so the audio is reversed to trim its tail and then
    // turned back.
    const QStringList trim{"silence", "1", "0.01", "0.5%", "reverse",
                           "silence", "1", "0.01", "0.5%", "reverse"};
    // Lowering the level first leaves headroom for the filter and the resampler, which can raise
    // peaks.
    const QStringList tidy{"gain", "-4", "highpass", "90", "rate", "16000"};
    // The stop position -0 means the end of the audio. Padding comes last so that the fades act on
    // speech, not on the added silence.
    const QStringList finish{"fade", "q",  "0.02", "-0",   "0.08", "gain",
                             "-n",   "-6", "pad",  "0.05", "0.1"};
    return run("sox", QStringList{"-R", "-D", raw, "-b", "16", "-c", "1", trimmed} + trim + tidy) &&
           run("sox", QStringList{"-R", "-D", trimmed, out} + finish);
}

}  // namespace

void attachVoices(std::vector<PetSpec>& pets) {
    for (auto& pet : pets) {
        if (pet.species == "cat") {
            pet.voices = {catVoice()};
        } else if (pet.species == "dog") {
            pet.voices = {dogVoice()};
        } else {
            // Every other species gets both voices.
            pet.voices = {girlSweet(), girlGentle()};
        }
    }
}

bool writeVoices(const PetSpec& pet, const QString& packageDir) {
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        return false;
    }
    for (const auto& voice : pet.voices) {
        const QString dir = packageDir + "/voices/" + voice.id;
        if (!QDir().mkpath(dir)) {
            return false;
        }
        for (const auto& [key, lines] : voice.lines) {
            for (int n = 0; n < lines.size(); ++n) {
                // Numbering starts at 1: the cat's two "feed" lines become feed-1.wav and
                // feed-2.wav in voices/nuonuo.
                const QString out = QString("%1/%2-%3.wav").arg(dir, key).arg(n + 1);
                // The scratch file is reused, since each line is finished before the next begins.
                if (!speak(voice, lines[n], scratch.filePath("line.wav"), out)) {
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace petgen

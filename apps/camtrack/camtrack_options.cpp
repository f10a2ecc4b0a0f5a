/*
 * Turns the argument list into a CamtrackOptions, or into nothing plus a message in `error`. A
 * single pass stores each option, and rules that span several options are checked only afterwards,
 * so the order of the arguments does not matter to them. Numbers are checked here for form and
 * range, while paths, the camera and the tracker's name are kept as text for later code to judge.
 */
#include "apps/camtrack/camtrack_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "examples_dir.h"

namespace zav::camtrack {

std::string Usage() {
    // The text begins as a std::string so that the examples directory can be joined on with +. It
    // ends with a line end, so callers print it as it is.
    return std::string("Usage: camtrack [options] --camera N|DEVICE\n"
           "       camtrack [options] --video FILE\n"
           "       camtrack [options] --depth N --track hand\n"
           "       camtrack --check PROFILE\n"
           "       camtrack --print-marker FILE.png [--profile PROFILE]\n"
           "\n"
           "Tracks a point in a camera's (or a video's) frames, a printed marker, a\n"
           "bright or coloured blob or a face, or a hand in a depth camera's, and\n"
           "writes its offset from the centre as tracking lines 1000,x,y,dx,dy into\n"
           "the shared region padbridge reads, one per frame. The centre is taken once\n"
           "the point has held still for a second; press c (or send SIGUSR1) to take it\n"
           "again. A point lost for longer than a quarter of a second gives centred\n"
           "lines. q or Ctrl+C quits.\n"
           "\n"
           "  --camera N|DEVICE        a V4L2 camera: its number (/dev/videoN) or its path\n"
           "  --video FILE             a video file, played at its own rate\n"
           "  --depth N                a depth camera through libfreenect (0: the first),\n"
           "                           for the hand tracker\n"
           "  --as-fast-as-possible    play the video without waiting between frames\n"
           "  --profile FILE           settings (TOML); every one explained in\n"
           "                           examples/camtrack.toml, installed in\n"
           "                           ") + kCamtrackExamplesDir + "\n"
           "  --track NAME             the tracker: marker, blob, face or hand (default: the profile's)\n"
           "  --auto-centre SECONDS    let the centre follow the point this slowly\n"
           "  --check PROFILE          check a profile, print what is wrong, track nothing\n"
           "  --print-marker FILE.png  write the profile's marker as an image to print\n"
           "  --record FILE.avi        keep the frames as a video, to play into --video later\n"
           "  --headless               no preview window, the one-line status only (also\n"
           "                           where there is no display)\n"
           "  --echo                   also print each line on standard output\n"
           "  -h, --help               show this help\n";
}

namespace {

// Accepts a number above 0 and up to 3600 that fills the whole text, and leaves `seconds` alone
// otherwise. "2.5" passes; "2.5s" fails because the parse stops at the s, and "0" fails the range.
bool ParseSeconds(const char* text, double& seconds) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    // strtod also reads "inf" and "nan". A nan would slip through both range comparisons, as each
    // is false for it, so finiteness is tested by itself.
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value <= 0.0 || value > 3600.0) {
        return false;
    }
    seconds = value;
    return true;
}

// Accepts a whole decimal number from 0 to 15 and changes `index` only on success.
bool ParseIndex(const char* text, int& index) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // An overflow shows in errno, empty text in end == text, and trailing characters, as in "3x",
    // in *end. The range test also makes the narrowing to int below lossless.
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 15) return false;
    index = static_cast<int>(value);
    return true;
}

}  // namespace

std::optional<CamtrackOptions> ParseOptions(int argc, char** argv, std::string& error) {
    CamtrackOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Looks one argument ahead without using it up; a branch that takes the value steps i past
        // it. The last argument has no value, and an empty one counts as missing.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        const bool hasValue = value != nullptr && *value != '\0';
        // The field to fill for an option whose value is kept as plain text, null for every other
        // argument. One branch below can then store all seven of them.
        std::string* text = arg == "--check"          ? &options.checkPath
                            : arg == "--profile"      ? &options.profilePath
                            : arg == "--camera"       ? &options.camera
                            : arg == "--video"        ? &options.videoPath
                            : arg == "--track"        ? &options.tracker
                            : arg == "--print-marker" ? &options.printMarkerPath
                            : arg == "--record"       ? &options.recordPath
                                                      : nullptr;
        if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--as-fast-as-possible") {
            options.asFastAsPossible = true;
        } else if (arg == "--echo") {
            options.echo = true;
        } else if (arg == "--auto-centre" && hasValue) {
            double seconds = 0.0;
            if (!ParseSeconds(value, seconds)) {
                error = "--auto-centre needs a number of seconds above 0 and at most 3600";
                return std::nullopt;
            }
            options.autoCentreSeconds = seconds;
            ++i;
        } else if (arg == "--depth" && hasValue && !options.depthCamera) {
            // This branch is entered only while no depth camera is set, so a second --depth falls
            // through to the error at the end.
            int index = 0;
            if (!ParseIndex(value, index)) {
                error = "--depth needs a depth camera's number from 0 to 15";
                return std::nullopt;
            }
            options.depthCamera = index;
            ++i;
        } else if (text != nullptr && hasValue && text->empty()) {
            *text = value;
            ++i;
        } else {
            // Known options land here too, when their value is missing or when a text option comes
            // twice: in "--camera 0 --camera 1" the second finds its field already filled.
            error = "bad, repeated or incomplete argument '" + arg + "'";
            return std::nullopt;
        }
    }
    // Help, --check and --print-marker read no frames, so they leave before the rules about
    // sources.
    if (options.help || !options.checkPath.empty() || !options.printMarkerPath.empty()) return options;
    // Each test counts as 0 or 1: a camera together with a video gives 2 and is refused, just as 0
    // is.
    const int sources = !options.camera.empty() + !options.videoPath.empty() + options.depthCamera.has_value();
    if (sources != 1) {
        error = "give one source: --camera N|DEVICE, --video FILE or --depth N";
        return std::nullopt;
    }
    if (options.depthCamera && !options.recordPath.empty()) {
        error = "--record keeps colour frames as a video; it does not go with --depth";
        return std::nullopt;
    }
    if (options.asFastAsPossible && options.videoPath.empty()) {
        error = "--as-fast-as-possible goes with --video";
        return std::nullopt;
    }
    return options;
}

}  // namespace zav::camtrack

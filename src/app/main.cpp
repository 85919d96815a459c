// The program's core: starts the application with AppDelegate as its delegate, on the desktop host
// (a window) or on the headless host (virtual time, scripted touches, PNG screenshots).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/AppDelegate.h"
#include "app/AppFeatures.h"
#include "kit/foundation/app_home.h"
#include "kit/foundation/clock.h"
#include "kit/foundation/random.h"
#include "kit/foundation/runloop.h"
#include "kit/graphics/font.h"
#include "kit/graphics/image.h"
#include "kit/host/desktop_host.h"
#include "kit/host/screen_preset.h"
#include "kit/host/script_runner.h"
#include "kit/net/http_client.h"
#include "kit/net/http_module_loader.h"
#include "kit/ui/application.h"
#include "kit/ui/screen.h"

namespace {

constexpr const char* kDefaultDevice = "iphone6";

struct Options {
    std::optional<std::string> home;
    std::string device = kDefaultDevice;
    bool headless = false;
    std::optional<std::string> script;
    std::optional<std::string> screenshot;
    std::optional<uint64_t> randomSeed;
};

void printHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage: partygame [options]\n"
                 "\n"
                 "Options:\n"
                 "  --home DIR          keep the app's data in DIR (default: $PARTYGAME_HOME,\n"
                 "                      else $XDG_DATA_HOME/partygame)\n"
                 "  --device NAME       the screen: iphone4 (320x480), iphone5 (320x568),\n"
                 "                      iphone6 (375x667, the default), iphone6plus (414x736),\n"
                 "                      ipad (768x1024)\n"
                 "  --headless          run without a window, on virtual time\n"
                 "  --script FILE       play a script of touches, shakes, waits and screenshots\n"
                 "                      (runs headless)\n"
                 "  --screenshot FILE   write the screen as a PNG file when start-up (and the\n"
                 "                      script) have run (runs headless)\n"
                 "  --random-seed N     draw every random number (dice, envelopes, ads) from a\n"
                 "                      sequence that N starts, the same for the same N\n"
                 "  --version           print the version and exit\n"
                 "  --help              print this help and exit\n"
                 "\n"
                 "Script commands (points and seconds):\n%s"
                 "\n"
                 "Without --headless the program opens a window: the left mouse button is a\n"
                 "finger, and %s (or the Shake button of the header bar) shakes the phone.\n",
                 kit::scriptCommandsHelp().c_str(), kit::kShakeKeyName);
}

bool needsValue(int argc, char** argv, int i) {
    if (i + 1 < argc) return true;
    std::fprintf(stderr, "partygame: %s needs a value\n", argv[i]);
    return false;
}

// Nullopt when the program should stop with `exitCode`.
std::optional<Options> parseOptions(int argc, char** argv, int& exitCode) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            printHelp(stdout);
            exitCode = 0;
            return std::nullopt;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("partygame %s\n", PARTYGAME_VERSION);
            exitCode = 0;
            return std::nullopt;
        }
        if (std::strcmp(arg, "--headless") == 0) {
            options.headless = true;
            continue;
        }
        const bool takesValue =
            std::strcmp(arg, "--home") == 0 || std::strcmp(arg, "--device") == 0 ||
            std::strcmp(arg, "--script") == 0 || std::strcmp(arg, "--screenshot") == 0 ||
            std::strcmp(arg, "--random-seed") == 0;
        if (!takesValue) {
            std::fprintf(stderr, "partygame: unknown option %s (see --help)\n", arg);
            exitCode = 2;
            return std::nullopt;
        }
        if (!needsValue(argc, argv, i)) {
            exitCode = 2;
            return std::nullopt;
        }
        std::string value = argv[++i];
        if (std::strcmp(arg, "--home") == 0) options.home = value;
        if (std::strcmp(arg, "--device") == 0) options.device = value;
        if (std::strcmp(arg, "--script") == 0) options.script = value;
        if (std::strcmp(arg, "--screenshot") == 0) options.screenshot = value;
        if (std::strcmp(arg, "--random-seed") == 0) {
            char* end = nullptr;
            errno = 0;
            const unsigned long long seed = std::strtoull(value.c_str(), &end, 10);
            if (value.empty() || value[0] == '-' || *end != '\0' || errno == ERANGE) {
                std::fprintf(stderr, "partygame: --random-seed needs a whole number, not %s\n",
                             value.c_str());
                exitCode = 2;
                return std::nullopt;
            }
            options.randomSeed = seed;
        }
    }
    return options;
}

void configureScreen(const kit::ScreenPreset& preset) {
    const bool pad = preset.name == "ipad";
    kit::Screen::main().configure(
        preset.size, preset.scale,
        pad ? kit::UserInterfaceIdiom::Pad : kit::UserInterfaceIdiom::Phone);
    kit::setScreenScale(preset.scale);
}

void launchApplication() {
    kit::Application& application = kit::Application::shared();
    application.setDelegate(kit::make<AppDelegate>());
    application.launch(kit::Json::object());
}

// Starts what the first frame needs on other threads, while the app launches and the window is
// made: the fonts, the first screen's pictures, and libcurl, which is there when the start-up
// screen reads its first address and starts its request (loaded any later, the first frame would
// wait for it instead).
void prepareFirstFrame() {
    kit::prepareFonts();
    prepareFirstScreen();
    kit::loadHttpModuleInBackground();
}

int runHeadless(const Options& options, const kit::ScreenPreset& preset) {
    kit::ParsedScript script;
    if (options.script) {
        script = kit::loadScript(*options.script);
        if (script.error) {
            std::fprintf(stderr, "partygame: %s: %s\n", options.script->c_str(),
                         script.error->description.c_str());
            return 2;
        }
    }

    // Virtual time that starts at the real date.
    auto clock = std::make_shared<kit::VirtualClock>(1000.0, kit::RealClock().wallNow());
    kit::Clock::setCurrent(clock);
    kit::RunLoop::main().adoptCurrentThreadAsMain();

    kit::ScriptRunner runner(clock, preset);
    // Server answers arrive in real time: the script waits for them before it moves on.
    runner.setOutsideWork([] { return !kit::isNetworkIdle(); });
    launchApplication();
    runner.settle();

    if (kit::OptError error = runner.run(script.steps)) {
        std::fprintf(stderr, "partygame: %s: %s\n", options.script->c_str(),
                     error->description.c_str());
        return 1;
    }
    if (options.screenshot) {
        runner.settle();
        if (kit::OptError error = runner.writeScreenshot(*options.screenshot)) {
            std::fprintf(stderr, "partygame: %s\n", error->description.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

// Called by the launcher (launcher.cpp) with the program's arguments.
extern "C" __attribute__((visibility("default"))) int partygame_main(int argc, char** argv) {
    // However the program ends, its background work (a game's loops, say) ends with it, before
    // anything is torn down.
    struct BackgroundWorkEnds {
        ~BackgroundWorkEnds() { kit::dispatch::shutdown(); }
    } backgroundWorkEnds;
    int exitCode = 0;
    std::optional<Options> options = parseOptions(argc, argv, exitCode);
    if (!options) return exitCode;

    std::optional<kit::ScreenPreset> preset = kit::screenPresetNamed(options->device);
    if (!preset) {
        std::fprintf(stderr, "partygame: unknown device %s (see --help)\n",
                     options->device.c_str());
        return 2;
    }
    if (options->home) kit::AppHome::setRoot(*options->home);
    if (kit::OptError error = kit::AppHome::prepare()) {
        std::fprintf(stderr, "partygame: cannot keep the app's data in %s: %s\n",
                     kit::AppHome::root().c_str(), error->description.c_str());
        return 2;
    }
    if (options->randomSeed) {
        kit::setRandomSourceForTesting(
            std::make_shared<kit::SeededRandomSource>(*options->randomSeed));
    }
    connectAppFeatures();
    configureScreen(*preset);
    // The bundle's pictures, once drawn, are kept for the next start.
    kit::Image::setNamedDiskCacheDirectory(kit::AppHome::cachesDir() + "/Pictures");

    if (options->headless || options->script || options->screenshot) {
        prepareFirstFrame();
        return runHeadless(*options, *preset);
    }
    if (!kit::desktopDisplayAvailable()) {
        std::fprintf(stderr,
                     "partygame: no display could be opened (is DISPLAY or WAYLAND_DISPLAY set?); "
                     "--headless runs without a window (see --help)\n");
        return 1;
    }
    // Only once the window toolkit is loaded and up: work on other threads beside the loading of
    // its libraries slowed that down by more than it saved.
    prepareFirstFrame();
    kit::DesktopHostOptions desktop;
    desktop.screen = *preset;
    return kit::runDesktopHost(desktop, [] { return kit::make<AppDelegate>(); });
}

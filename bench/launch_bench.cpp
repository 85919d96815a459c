// Start-up costs of the start-up ads.
//
// Launch: the program run headless (`partygame --headless`) until the home menu's first frame is
// written as a screenshot, against the bare start of the program (`partygame --version`), both run
// in turn in each iteration as processes of their own. Two launches: with no ad (no app server
// configured, so nothing is asked for), and with a cached current ad that is shown at once and
// skipped (a tap on the skip control, then the home menu's frame). Counters: `ms` per launch,
// `version_ms` per bare start, `ratio` = launch over bare start.
//
// Renewal: one renewal of the ad cache with 1,000 ads that are all cached already (each one an
// update of its row), without pictures and with a small picture each (75 × 133 pixels, written as
// PNG by every update). Counter `ms_per_ad`.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/foundation/app_home.h"
#include "kit/foundation/clock.h"
#include "kit/graphics/context.h"
#include "kit/graphics/image.h"
#include "kit/graphics/path.h"
#include "launchad/RWADLaunchInfoDatabaseManager.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string makeTempDir(const char* name) {
    std::string path = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    return ::mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

// Runs the program with the arguments, its output thrown away; seconds it took, or -1 when it
// did not end with status 0.
double runProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string program = PG_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    int status = 0;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started || waitpid(pid, &status, 0) != pid) return -1;
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

kit::ImagePtr picture(kit::Size pixels, const kit::Color& colour) {
    kit::ImageContext context(pixels, true, 1);
    context.fillPath(kit::Path::rect({{0, 0}, pixels}), colour);
    return context.image();
}

RWADLaunchStarsInfoPtr ad(int64_t ggid, double now, const kit::ImagePtr& image) {
    auto a = RWADLaunchStarsInfo::make();
    a->setGgID(ggid);
    a->setSubject("ad " + std::to_string(ggid));
    a->setImageString("http://127.0.0.1:9/ads/" + std::to_string(ggid) + ".png");
    a->setStaticSeconds(3);
    a->setUrl("http://127.0.0.1:9/ads/" + std::to_string(ggid) + ".html");
    a->setStartTime(static_cast<int64_t>(now) - 86400);
    a->setEndTime(static_cast<int64_t>(now) + 30 * 86400);
    a->setAdStatistics(RWADStatistics::adStatisticsWithUrl("http://127.0.0.1:9/ping?t={time}"));
    a->setAdStatisticsClick(RWADStatistics::adStatisticsWithUrl("http://127.0.0.1:9/c?t={time}"));
    a->setImage(image);
    return a;
}

// An app home whose ad cache holds one current ad with its picture.
std::string homeWithCachedAd() {
    const std::string home = makeTempDir("pg-launch-bench");
    kit::AppHome::setRoot(home);
    auto database = RWADLaunchInfoDatabaseManager::make(RWADLaunchInfoDatabaseManager::defaultDataBasePath());
    database->createTables();
    auto cached = ad(1, kit::Clock::current().wallNow(), nullptr);
    database->renewDataIntoTableWithStarInfo({cached});
    database->updateStarImage(picture({750, 1334}, kit::Color::rgba(0.1, 0.3, 0.85)), 1);
    kit::AppHome::setRoot({});
    return home;
}

void launch(benchmark::State& state, bool cachedAd) {
    ::setenv("PARTYGAME_RESOURCES", PG_RESOURCES_DIR, 1);
    ::setenv("PARTYGAME_SETTING_kDefaultApiBaseUrl", "", 1);
    const std::string home = cachedAd ? homeWithCachedAd() : makeTempDir("pg-launch-bench");
    const std::string shot = home + "/home.png";
    const std::string script = home + "/skip.script";
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        // The skip control at the top right of the 375-point screen.
        std::fprintf(f, "tap 330 44\nscreenshot %s\n", shot.c_str());
        std::fclose(f);
    }
    std::vector<std::string> args = {"--headless", "--home", home};
    if (cachedAd) {
        args.insert(args.end(), {"--script", script});
    } else {
        args.insert(args.end(), {"--screenshot", shot});
    }
    // The first launch of a home writes its first-launch settings: not measured.
    if (runProgram(args) < 0) state.SkipWithError("the launch failed");

    double launchSeconds = 0, versionSeconds = 0;
    for (auto _ : state) {
        const double l = runProgram(args);
        const double v = runProgram({"--version"});
        if (l < 0 || v < 0) {
            state.SkipWithError("a run failed");
            break;
        }
        launchSeconds += l;
        versionSeconds += v;
    }
    const double n = double(state.iterations());
    state.counters["ms"] = launchSeconds / n * 1e3;
    state.counters["version_ms"] = versionSeconds / n * 1e3;
    state.counters["ratio"] = versionSeconds > 0 ? launchSeconds / versionSeconds : 0;
    std::filesystem::remove_all(home);
}

void BM_LaunchToHomeMenuWithoutAd(benchmark::State& state) {
    launch(state, false);
}
BENCHMARK(BM_LaunchToHomeMenuWithoutAd)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LaunchToHomeMenuWithCachedAdSkipped(benchmark::State& state) {
    launch(state, true);
}
BENCHMARK(BM_LaunchToHomeMenuWithCachedAdSkipped)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RenewalOfThousandCachedAds(benchmark::State& state) {
    constexpr int kAds = 1000;
    const bool withPictures = state.range(0) != 0;
    const std::string folder = makeTempDir("pg-renewal-bench");
    auto database = RWADLaunchInfoDatabaseManager::make(folder + "/AdDatabase.sqlite");
    database->createTables();
    const kit::ImagePtr image = withPictures ? picture({75, 133}, kit::Color::red()) : nullptr;
    const double now = kit::Clock::current().wallNow();
    RWADLaunchStarsInfoList ads;
    for (int i = 0; i < kAds; ++i) ads.push_back(ad(1000 + i, now, image));
    database->renewDataIntoTableWithStarInfo(ads);  // all cached from here on

    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        database->renewDataIntoTableWithStarInfo(ads);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.counters["ms_per_ad"] = seconds / double(state.iterations()) / kAds * 1e3;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RenewalOfThousandCachedAds)
    ->ArgName("pictures")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

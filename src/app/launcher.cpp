// The partygame program as started: answers --version by itself, and otherwise loads the program's
// core (libpartygame-core.so, beside this program) and runs it with the same arguments. Nothing
// else is linked in, so that the version costs no library loading at all.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string programDir() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    const std::string file(path, size_t(n));
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : file.substr(0, slash);
}

// Whether the window toolkit may open a Wayland display rather than an X one (as it decides: the
// backends it is told to try, else Wayland first when a compositor's socket is there).
bool mayOpenWayland() {
    if (const char* backends = std::getenv("GDK_BACKEND"); backends && *backends)
        return std::strstr(backends, "wayland") != nullptr || std::strchr(backends, '*') != nullptr;
    if (std::getenv("WAYLAND_DISPLAY") || std::getenv("WAYLAND_SOCKET")) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && access((std::string(runtime) + "/wayland-0").c_str(), F_OK) == 0;
}

}  // namespace

// GnuTLS comes in with the HTTP module's libcurl (for its optional protocols, LDAP and RTMP) and
// sets itself up as it is loaded unless the program says not to, as here: those protocols set it
// up themselves when first used, and the program's own HTTPS goes through another TLS library, so
// it stays idle and spares its memory. GnuTLS looks for this function (its GNUTLS_SKIP_GLOBAL_INIT)
// among the program's exported ones, which only a program has; processes started later are not
// concerned.
extern "C" __attribute__((visibility("default"))) int _gnutls_global_init_skip() {
    return 1;
}

int main(int argc, char** argv) {
    // The core reads its options in order and stops at the first --version, so when it comes
    // first the answer is known here.
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("partygame %s\n", PARTYGAME_VERSION);
        return 0;
    }
    const std::string core = programDir() + "/libpartygame-core.so";
    // On X the window toolkit loads the OpenGL driver as it opens the display, only to choose the
    // window's pixel format. The program draws its window with Cairo alone and its web views'
    // pages reach it as plain pixels there (they render in processes of their own), so it is told
    // not to: that spares tens of MiB and most of the time to the first frame. Set here, before
    // any thread runs, and left for the processes the web views start. Not where a Wayland display
    // may open (web pages reach the window through the toolkit's GL there); a value already given
    // is kept.
    if (!mayOpenWayland()) setenv("GDK_GL", "disable", 0);
    // Functions are bound on their first call (missing libraries still fail here): most of the
    // core's and kit's are never called on the way to the first frame.
    void* handle = dlopen(core.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "partygame: the program's core could not be loaded: %s\n", dlerror());
        return 1;
    }
    auto* run = reinterpret_cast<int (*)(int, char**)>(dlsym(handle, "partygame_main"));
    if (!run) {
        std::fprintf(stderr, "partygame: %s has no partygame_main\n", core.c_str());
        return 1;
    }
    return run(argc, argv);
}

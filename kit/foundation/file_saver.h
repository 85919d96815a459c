// Saving small files so that nothing is lost. Each save is atomic (see saveFile). One that fails
// says so on the console and its content is kept: it is tried again, before anything else, at the
// next save through the same saver and once more when the saver goes away, and says so when it
// reaches the disk at last. Until then `unsaved` answers the kept content, so that a store that
// reads its files through its saver sees what it last saved.
//
// Thread-safe.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class FileSaver {
  public:
    FileSaver() = default;
    ~FileSaver();
    FileSaver(const FileSaver&) = delete;
    FileSaver& operator=(const FileSaver&) = delete;

    // Saves `bytes` as the whole content of `path`, after trying the kept contents of other files
    // again; a kept content of `path` itself is dropped, being older. True when it reached the
    // disk.
    bool save(const std::string& path, std::string_view bytes, mode_t mode = 0644);
    // The content last saved for `path` that has not reached the disk yet.
    std::optional<std::string> unsaved(const std::string& path) const;

  private:
    struct Kept {
        std::string path;
        std::string bytes;
        mode_t mode;
    };

    // Tries the kept contents again, in the order they were saved. Called with the mutex held.
    void retryKept();

    mutable std::mutex mutex_;
    std::vector<Kept> kept_;
};

}  // namespace kit

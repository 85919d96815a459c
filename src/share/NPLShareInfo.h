// What a share carries: a title and either a web address (a page share) or a picture (a picture
// share).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kit/graphics/image.h"

class NPLShareInfo {
  public:
    // A page share.
    static std::shared_ptr<NPLShareInfo> shareInfoWithTitle(std::string title, std::string url);
    // A picture share.
    static std::shared_ptr<NPLShareInfo> shareImageInfoWithTitle(std::string title,
                                                                 kit::ImagePtr image);

    const std::string& title() const { return title_; }
    void setTitle(std::string v) { title_ = std::move(v); }
    // None for a picture share.
    const std::optional<std::string>& url() const { return url_; }
    void setUrl(std::optional<std::string> v) { url_ = std::move(v); }
    // Null for a page share.
    const kit::ImagePtr& image() const { return image_; }
    void setImage(kit::ImagePtr v) { image_ = std::move(v); }

  private:
    std::string title_;
    std::optional<std::string> url_;
    kit::ImagePtr image_;
};

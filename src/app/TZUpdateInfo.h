// A description of an available update, as the server sends it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/json.h"

class TZUpdateInfo {
  public:
    // None when the value is not a JSON object. Numbers go through intData; texts are taken as
    // they are (a value that is not a text leaves the field empty).
    static std::shared_ptr<TZUpdateInfo> itemFromDictionary(const kit::Json& value);

    int64_t versionCode() const { return versionCode_; }
    void setVersionCode(int64_t v) { versionCode_ = v; }
    const std::optional<std::string>& versionName() const { return versionName_; }
    void setVersionName(std::optional<std::string> v) { versionName_ = std::move(v); }
    int64_t status() const { return status_; }
    void setStatus(int64_t v) { status_ = v; }
    int64_t appSize() const { return appSize_; }
    void setAppSize(int64_t v) { appSize_ = v; }
    const std::optional<std::string>& appUrl() const { return appUrl_; }
    void setAppUrl(std::optional<std::string> v) { appUrl_ = std::move(v); }
    const std::optional<std::string>& content() const { return content_; }
    void setContent(std::optional<std::string> v) { content_ = std::move(v); }

  private:
    int64_t versionCode_ = 0;
    std::optional<std::string> versionName_;
    int64_t status_ = 0;
    int64_t appSize_ = 0;
    std::optional<std::string> appUrl_;
    std::optional<std::string> content_;
};

/*
 * Builds the two kinds of share payload: a page share leaves the image null and a picture share
 * leaves the url empty.
 */
#include "share/NPLShareInfo.h"

std::shared_ptr<NPLShareInfo> NPLShareInfo::shareInfoWithTitle(std::string title, std::string url) {
    auto info = std::make_shared<NPLShareInfo>();
    info->setTitle(std::move(title));
    info->setUrl(std::move(url));
    return info;
}

std::shared_ptr<NPLShareInfo> NPLShareInfo::shareImageInfoWithTitle(std::string title,
                                                                    kit::ImagePtr image) {
    auto info = std::make_shared<NPLShareInfo>();
    info->setTitle(std::move(title));
    info->setImage(std::move(image));
    return info;
}

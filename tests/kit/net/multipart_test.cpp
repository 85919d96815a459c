// Form bodies and MIME types: the bytes a body goes out as, and the type of a file by its name.
#include <gtest/gtest.h>

#include <string>

#include "kit/foundation/app_home.h"
#include "kit/net/multipart.h"
#include "support/app_home.h"

namespace {

TEST(MultipartBody, FieldsThenFilesThenTheClosingLine) {
    kit::MultipartBody body("b0undary");
    EXPECT_EQ(body.contentType(), "multipart/form-data; boundary=b0undary");
    EXPECT_EQ(body.finish(), "--b0undary--\r\n");

    body.addField("appid", "7");
    body.addFile("pic", "card.png", "image/png", std::string("\x89PNG\r\n\0", 7));
    body.addPart(kit::MultipartBody::fieldPart(body.boundary(), "名字", "骰子"));
    EXPECT_EQ(body.finish(),
              "--b0undary\r\nContent-Disposition: form-data; name=\"appid\"\r\n\r\n7\r\n"
              "--b0undary\r\nContent-Disposition: form-data; name=\"pic\"; "
              "filename=\"card.png\"\r\nContent-Type: image/png\r\n\r\n" +
                  std::string("\x89PNG\r\n\0", 7) +
                  "\r\n"
                  "--b0undary\r\nContent-Disposition: form-data; name=\"名字\"\r\n\r\n骰子\r\n"
                  "--b0undary--\r\n");
}

class MimeTypeTest : public pgtest::AppHomeTest {};

TEST_F(MimeTypeTest, ByExtensionAndOnlyForFilesThatAreThere) {
    const struct {
        const char* name;
        const char* type;
    } cases[] = {
        {"card.png", "image/png"},         {"photo.JPG", "image/jpeg"},
        {"dir.v2/page.html", "text/html"}, {"a.tar.gz", "application/octet-stream"},
        {"README", "application/octet-stream"}, {"trailing.", "application/octet-stream"},
        {"dir.png/notes", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kit::mimeTypeForFileName(c.name), c.type) << c.name;
    }

    const std::string file = pathInHome("Documents/clip.M4A");
    ASSERT_TRUE(kit::writeFileAtomically(file, "x"));
    EXPECT_EQ(kit::mimeTypeOfFile(file), "audio/mp4");
    EXPECT_EQ(kit::mimeTypeOfFile(pathInHome("Documents/none.png")), std::nullopt);
    EXPECT_EQ(kit::mimeTypeOfFile(home()), std::nullopt);
    EXPECT_EQ(kit::mimeTypeOfFile(""), std::nullopt);
}

}  // namespace

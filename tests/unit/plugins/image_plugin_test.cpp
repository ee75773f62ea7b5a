/*
 * Drives the image commands from a page. Raw RGBA bytes become an image held under a numeric
 * resource id; its size and pixels are read back through that id until the `resources` plugin
 * closes it. Refusals are compared by their full text.
 */
#include "local_page.h"

using namespace orvane;
using namespace orvane::testing;
using nlohmann::json;

namespace {

struct ImagePluginFixture : LocalPageFixture {
    // This hides the base's `call`, so reaching another plugin needs the qualified name, as the
    // `close` call does.
    SchemeAnswer call(const std::string& command, json args = json::object()) {
        return LocalPageFixture::call("image", command, std::move(args));
    }
};

} // namespace

TEST_F(ImagePluginFixture, a_new_image_answers_its_size_and_pixels_until_it_is_closed) {
    // Two by two pixels at four bytes each make 16 values. The last pixel keeps colour 9 under
    // alpha 0, so a conversion that drops the colour of clear pixels would show.
    const json pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 0};
    auto made = call("new", {{"rgba", pixels}, {"width", 2}, {"height", 2}});
    ASSERT_TRUE(made.ok()) << made.response.body;
    const json rid = made.json_body();
    ASSERT_TRUE(rid.is_number_unsigned());

    EXPECT_EQ(call("size", {{"rid", rid}}).json_body(), (json{{"width", 2}, {"height", 2}}));
    EXPECT_EQ(call("rgba", {{"rid", rid}}).json_body(), pixels);

    ASSERT_TRUE(LocalPageFixture::call("resources", "close", {{"rid", rid}}).ok());
    EXPECT_EQ(call("size", {{"rid", rid}}).json_body(),
              json("The resource id " + std::to_string(rid.get<uint32_t>()) + " is invalid."));
}

TEST_F(ImagePluginFixture, bad_arguments_and_file_decoding_are_refused) {
    // Each row breaks one argument: 256 is one above the largest u8, -1 is below u32, and the last
    // row leaves out `height`.
    const std::pair<json, const char*> refused_new[] = {
        {{{"rgba", {1, 256}}, {"width", 1}, {"height", 1}},
         "invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8"},
        {{{"rgba", {1}}, {"width", -1}, {"height", 1}},
         "invalid args `width` for command `new`: invalid value: integer `-1`, expected u32"},
        {{{"rgba", {1}}, {"width", 1}},
         "invalid args `height` for command `new`: command new missing required key height"},
    };
    for (const auto& [args, error] : refused_new)
        EXPECT_EQ(call("new", args).json_body(), json(error)) << args;

    EXPECT_EQ(call("rgba", {{"rid", 7}}).json_body(), json("The resource id 7 is invalid."));
    for (const char* command : {"from_bytes", "from_path"}) {
        // Both keys are sent to both commands, so neither can fail for a missing argument instead.
        auto answer = call(command, {{"bytes", {137, 80, 78, 71}}, {"path", "/tmp/icon.png"}});
        EXPECT_FALSE(answer.ok());
        EXPECT_EQ(answer.json_body(),
                  json("this build decodes no image files: send the pixels as RGBA data with `new`"));
    }
}

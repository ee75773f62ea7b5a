/*
 * Puts RGBA images into the calling web view's resource table and reads them back. The handler
 * filters by command name, then `run` does the work, and its value or error goes to the page
 * through `respond_with`. `rgba` and `size` look an image up by "rid" at each call.
 */
#include "plugins/image/image_plugin.h"

#include "ipc/args.h"
#include "resources/image.h"
#include "resources/resources_plugin.h"

namespace orvane::plugins {

namespace {

using nlohmann::json;
using resources::Image;

Result<json> new_image(const ipc::Invoke& invoke) {
    auto image = std::make_shared<Image>();
    // Every argument and the table are obtained before `add`; TRY returns at the first failure, so
    // a bad call leaves nothing in the table.
    image->rgba = TRY(ipc::arg<std::vector<uint8_t>>(invoke, "rgba"));
    image->width = TRY(ipc::arg<uint32_t>(invoke, "width"));
    image->height = TRY(ipc::arg<uint32_t>(invoke, "height"));
    auto table = TRY(resources::webview_table(invoke));
    return json(TRY(table->add(std::move(image))));
}

// The image named by "rid" in the caller's table.
Result<std::shared_ptr<Image>> image_arg(const ipc::Invoke& invoke) {
    auto rid = TRY(ipc::arg<uint32_t>(invoke, "rid"));
    auto table = TRY(resources::webview_table(invoke));
    return table->get<Image>(rid);
}

Result<json> run(const ipc::Invoke& invoke) {
    const std::string& command = invoke.command;
    if (command == "new")
        return new_image(invoke);
    if (command == "rgba")
        return json(TRY(image_arg(invoke))->rgba);
    if (command == "size") {
        auto image = TRY(image_arg(invoke));
        return json{{"width", image->width}, {"height", image->height}};
    }
    // Both name their input differently; neither is read.
    return make_error("this build decodes no image files: send the pixels as RGBA data with `new`");
}

} // namespace

std::shared_ptr<Plugin> image_plugin() {
    return PluginBuilder("image")
        .invoke_handler([](ipc::Invoke& invoke) {
            const std::string& c = invoke.command;
            // Keep this list in step with `run`: a name added only there is never reached, and one
            // added only here gets the refusal about image files.
            if (c != "new" && c != "rgba" && c != "size" && c != "from_bytes" && c != "from_path")
                return false;
            invoke.resolver.respond_with(run(invoke));
            return true;
        })
        .build();
}

} // namespace orvane::plugins

/*
 * Builds a plugin whose single handler counts the call, then picks an answer by command name and
 * by which alternative the body variant holds. A handled command settles its resolver and returns
 * true; any other name returns false with the resolver untouched.
 */
#include "echo_plugin.h"

#include "ipc/call.h"

namespace orvane::e2e {

using nlohmann::json;

std::shared_ptr<Plugin> echo_plugin(std::shared_ptr<EchoLog> log) {
    return PluginBuilder("notification")
        .invoke_handler([log](ipc::Invoke& invoke) {
            // Counted before the command is looked at, so unhandled names count too; a null log
            // turns counting off.
            if (log)
                ++log->calls;
            auto* raw = std::get_if<ipc::RawBytes>(&invoke.body);
            const auto* value = std::get_if<json>(&invoke.body);
            if (invoke.command == "notify") {
                if (raw) {
                    json bytes = json::array();
                    // Read as unsigned char so byte 0xFF is listed as 255, not as a negative
                    // number where char is signed.
                    for (unsigned char c : raw->bytes)
                        bytes.push_back(c);
                    invoke.resolver.resolve(json{{"raw", std::move(bytes)}});
                } else {
                    invoke.resolver.resolve(json{{"json", *value}});
                }
                return true;
            }
            if (invoke.command == "show") {
                invoke.resolver.resolve(value ? *value : json());
                return true;
            }
            if (invoke.command == "batch") {
                if (raw) {
                    invoke.resolver.resolve_raw(std::move(raw->bytes));
                    return true;
                }
                std::string bytes;
                if (value->is_array()) {
                    for (const auto& b : *value)
                        bytes += static_cast<char>(b.get<int>());
                } else {
                    // A size of 253 yields 0 to 250, then 0 and 1; an object without "size" yields
                    // no bytes.
                    const size_t size = value->value("size", size_t{0});
                    for (size_t i = 0; i < size; ++i)
                        bytes += static_cast<char>(i % 251);
                }
                invoke.resolver.resolve_raw(std::move(bytes));
                return true;
            }
            return false;
        })
        .build();
}

} // namespace orvane::e2e

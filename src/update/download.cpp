/*
 * Fetches an update's archive into memory, reports its progress as JSON event texts and verifies
 * its signature. The download gives http::get two handlers: one takes the status and announced
 * length from the response head, the other appends each body piece to the buffer. They share state
 * through captured locals, which are read again once the transfer returns.
 */
#include "update/download.h"

#include "support/http_text.h"
#include "support/huge_pages.h"
#include "update/minisign.h"
#include "update/updater_errors.h"

#include <algorithm>
#include <charconv>

namespace orvane::update {

namespace {

std::string started(std::optional<std::uint64_t> length) {
    return "{\"event\":\"Started\",\"data\":{\"contentLength\":" +
           (length ? std::to_string(*length) : "null") + "}}";
}

std::string progress(size_t length) {
    return "{\"event\":\"Progress\",\"data\":{\"chunkLength\":" + std::to_string(length) + "}}";
}

} // namespace

// The length only feeds the Started event and the buffer's reservation, so a missing or malformed
// value counts as unknown, not as an error.
std::optional<std::uint64_t> announced_length(const http::ResponseHead& head) {
    auto value = head.header("content-length");
    if (!value || !header_value_is_text(*value) || value->empty())
        return std::nullopt;
    std::uint64_t length = 0;
    auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
    // The digits must fill the whole value and fit in 64 bits: `1024` gives 1024, while `1024,
    // 1024` stops at the comma and gives nothing.
    if (error != std::errc() || end != value->data() + value->size())
        return std::nullopt;
    return length;
}

Result<std::vector<std::uint8_t>> download_archive(const AvailableUpdate& update,
                                                   const std::optional<std::vector<http::Header>>& headers,
                                                   std::optional<std::chrono::milliseconds> timeout,
                                                   const TransferListener& on_event, std::stop_token stop) {
    // Headers passed by the caller replace the update's own and are not merged with them; an empty
    // list still counts as passed.
    std::vector<http::Header> request_headers = headers ? *headers : update.headers;
    bool has_accept = std::any_of(request_headers.begin(), request_headers.end(), [](const http::Header& h) {
        return equals_ignoring_case(h.name, "accept");
    });
    if (!has_accept)
        request_headers.push_back({"accept", "application/octet-stream"});
    auto settings = client_settings(update.config, timeout, update.proxy, std::move(stop));

    std::vector<std::uint8_t> archive;
    std::optional<std::uint64_t> length;
    long status = 0;
    bool first = true;
    http::Handlers handlers;
    handlers.on_head = [&](const http::ResponseHead& head) {
        status = head.status;
        if (status < 200 || status > 299)
            return false;
        length = announced_length(head);
        // Sized once from the announced length, so no piece is copied again when the
        // buffer grows. Only address space until the bytes arrive; a length past the size
        // limit fails the download anyway, so it reserves no more than that.
        if (length && *length > 0) {
            archive.reserve(static_cast<size_t>(std::min(*length, settings.max_body_bytes)));
            advise_huge_pages(archive.data(), archive.capacity());
        }
        return true;
    };
    handlers.on_piece = [&](std::string_view piece) {
        // Started goes out with the first piece, not with the head, so a successful response
        // without any piece yields Finished alone.
        if (first) {
            on_event(started(length));
            first = false;
        }
        on_event(progress(piece.size()));
        // Byte pointers of the buffer's own type: one memmove, not a loop converting char.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
        archive.insert(archive.end(), bytes, bytes + piece.size());
    };
    TRY_VOID(http::get(update.download_url, request_headers, settings, handlers));
    // The head handler can only return false, so the status it stored becomes an error here; a
    // status still at 0 fails too.
    if (status < 200 || status > 299)
        return std::unexpected(download_failed(status));
    // Finished means the body has arrived; its signature has not been checked at this point.
    on_event("{\"event\":\"Finished\"}");
    return archive;
}

Result<std::vector<std::uint8_t>> download_and_verify(const AvailableUpdate& update,
                                                      const std::optional<std::vector<http::Header>>& headers,
                                                      std::optional<std::chrono::milliseconds> timeout,
                                                      const TransferListener& on_event,
                                                      std::stop_token stop) {
    auto archive = TRY(download_archive(update, headers, timeout, on_event, std::move(stop)));
    // Needs the complete archive, so it runs after the download; on failure the error is returned
    // and the bytes are dropped.
    TRY_VOID(minisign::verify_release(archive, update.signature, update.config.pubkey));
    return archive;
}

} // namespace orvane::update

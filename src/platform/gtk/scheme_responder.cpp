#include "platform/gtk/scheme_responder.h"

#include "platform/gtk/conversions.h"
#include "platform/gtk/gobject_ptr.h"

#include <atomic>
#include <strings.h>

namespace orvane::platform::gtk {

namespace {

void finish_with_response(WebKitURISchemeRequest* request, const SchemeResponse& answer) {
    GBytesPtr bytes(g_bytes_new(answer.body.data(), answer.body.size()));
    auto stream = adopt_object(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response =
        adopt_object(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
    for (const auto& header : answer.headers) {
        if (::strcasecmp(header.name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(response.get(), header.value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers_from(answer.headers));
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// One reference to a scheme request, shared by the responder and the tasks it posts.
// WebKit objects are main-thread objects: the last reference is released there (a
// reference dropped off the main thread after the loop is gone is left to the process).
using RequestRef = std::shared_ptr<WebKitURISchemeRequest>;

RequestRef make_request_ref(const std::shared_ptr<MainQueue>& queue, WebKitURISchemeRequest* request) {
    g_object_ref(request);
    return RequestRef(request, [queue](WebKitURISchemeRequest* held) {
        if (queue->is_main_thread())
            g_object_unref(held);
        else
            queue->post([held] { g_object_unref(held); });
    });
}

// The state behind one SchemeResponder: answered at most once, from any thread; when the
// last copy of the responder goes away unanswered, the request fails.
class PendingSchemeRequest {
  public:
    PendingSchemeRequest(std::shared_ptr<MainQueue> queue, WebKitURISchemeRequest* request)
        : m_queue(std::move(queue)), m_request(make_request_ref(m_queue, request)) {}

    ~PendingSchemeRequest() {
        if (m_answered.load())
            return;
        RequestRef request = m_request;
        if (m_queue->is_main_thread())
            fail_scheme_request(request.get(), "the shell dropped the request unanswered");
        else
            m_queue->post([request] {
                fail_scheme_request(request.get(), "the shell dropped the request unanswered");
            });
    }

    void answer(SchemeResponse response) {
        if (m_answered.exchange(true))
            return;
        RequestRef request = m_request;
        if (m_queue->is_main_thread()) {
            finish_with_response(request.get(), response);
            return;
        }
        m_queue->post(
            [request, response = std::move(response)] { finish_with_response(request.get(), response); });
    }

  private:
    std::shared_ptr<MainQueue> m_queue;
    RequestRef m_request;
    std::atomic<bool> m_answered{false};
};

} // namespace

void fail_scheme_request(WebKitURISchemeRequest* request, const char* message) {
    GErrorPtr error(g_error_new_literal(g_quark_from_static_string("orvane-scheme-error"), 1, message));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

SchemeResponder make_scheme_responder(std::shared_ptr<MainQueue> queue, WebKitURISchemeRequest* request) {
    auto pending = std::make_shared<PendingSchemeRequest>(std::move(queue), request);
    // The responder's copies are the only owners: the last one gone ends the request.
    return [pending = std::move(pending)](SchemeResponse response) { pending->answer(std::move(response)); };
}

} // namespace orvane::platform::gtk

/*
 * Runs D-Bus services for tests and talks to them with synchronous GDBus calls.
 * PrivateSessionBus::start() comes first: it puts the new bus address into the environment, where
 * bus() and later child processes find it. NotificationDaemon then runs dunst as a child and reads
 * its state back over the bus, while FakeFileManager serves an object from the test process
 * itself. Readiness is observed rather than assumed: the bus daemon prints its address into a
 * pipe, and dunst counts as started once its name has an owner.
 */
#include "session_bus.h"

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane::e2e {

namespace {

using nlohmann::json;

constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr const char* kDunst = "org.dunstproject.cmd0";

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        // Without another colon, find gives npos and min cuts it to the length, so the last
        // directory is tried too. "/a:/b" yields the ranges 0 to 2 and 3 to 5; then start is 6,
        // past the length 5, and the loop ends.
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        if (::access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Starts `argv` as a child that dies with the test process; its output is dropped
// unless `keep_fd` (then that descriptor stays open in it).
pid_t start_child(const std::vector<std::string>& argv, int keep_fd = -1) {
    const pid_t pid = ::fork();
    // The parent leaves here, also with -1 when fork failed; end_child ignores such a value.
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    // Closes what the child inherited from the test process, including its copy of the read end of
    // the address pipe. The kept descriptor has the same number in the child, so it can be named
    // on the command line.
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keep_fd)
            ::close(fd);
    }
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// Asks the child to end and blocks until it has, which also reaps it. Resetting pid to -1 makes a
// second call do nothing, so stop() can run by hand and again from a destructor.
void end_child(pid_t& pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// Polls `done` until it holds or `limit` passes.
template <typename F>
bool poll_until(F done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one that already holds returns at once, and it
    // is tested at least once however short the limit. A slow `done` can overrun the limit, since
    // the clock is read only between tests.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Returns a reference to GIO's shared session connection, or null on failure; the caller must
// unref it.
GDBusConnection* bus() {
    return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

// A synchronous call; null on failure.
GVariant* call(const char* name, const char* path, const char* interface, const char* method, GVariant* args,
               const char* reply_type) {
    GDBusConnection* connection = bus();
    if (!connection)
        return nullptr;
    // A reply whose type differs from reply_type counts as a failure and gives null, so callers
    // can unpack by the type they asked for. The call blocks for at most 10 seconds, and the
    // caller owns the reply.
    GVariant* reply = g_dbus_connection_call_sync(connection, name, path, interface, method, args,
                                                  reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    g_object_unref(connection);
    return reply;
}

// Reads one of dunst's counters through the standard Properties interface. The answer arrives
// wrapped in a variant, hence the second unpacking; signed and unsigned 32-bit values are
// accepted, and no reply or another type gives -1.
int dunst_length(const char* property) {
    GVariant* reply = call(kNotifications, kNotificationsPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kDunst, property), "(v)");
    if (!reply)
        return -1;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const int length = g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)
                           ? static_cast<int>(g_variant_get_uint32(value))
                       : g_variant_is_of_type(value, G_VARIANT_TYPE_INT32) ? g_variant_get_int32(value)
                                                                           : -1;
    g_variant_unref(value);
    g_variant_unref(reply);
    return length;
}

std::string string_member(GVariant* dict, const char* key) {
    const gchar* text = nullptr;
    // "&s" lends a pointer into the dictionary instead of copying, so the text is copied into the
    // returned string while the dictionary is still alive. A missing key or a value that is not a
    // string gives "".
    if (g_variant_lookup(dict, key, "&s", &text))
        return text;
    return "";
}

} // namespace

std::string PrivateSessionBus::start() {
    if (!on_path("dbus-daemon"))
        return "dbus-daemon is not installed";
    char name[] = "/tmp/orvane-bus-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        return "cannot write the bus configuration";
    ::close(fd);
    m_config = name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the daemon is started to read it.
    std::ofstream(m_config)
        << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return "pipe failed";
    // The daemon gets the pipe's write end by number and prints its address there, since its
    // normal output goes to /dev/null.
    m_pid = start_child({"dbus-daemon", "--config-file=" + m_config, "--nofork",
                         "--print-address=" + std::to_string(pipe_fds[1])},
                        pipe_fds[1]);
    ::close(pipe_fds[1]);
    std::string line;
    pollfd ready{pipe_fds[0], POLLIN, 0};
    // The address may come in pieces, so reading goes on until a newline. The parent has closed
    // its own write end, so a daemon that exits early shows up as end of file rather than a full
    // wait. The 15 seconds apply to each poll, not to the whole loop.
    while (line.find('\n') == std::string::npos && ::poll(&ready, 1, 15000) > 0) {
        char buffer[256];
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        line.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipe_fds[0]);
    if (line.find('\n') == std::string::npos)
        return "dbus-daemon did not report its address";
    m_address = line.substr(0, line.find('\n'));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
    return "";
}

// Can be called repeatedly, and also after a failed start(), where m_pid and m_config hold
// whatever had been set up by then. The environment variable and m_address keep the old address.
void PrivateSessionBus::stop() {
    end_child(m_pid);
    if (!m_config.empty())
        ::unlink(m_config.c_str());
    m_config.clear();
}

bool bus_name_owned(const std::string& name) {
    GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", g_variant_new("(s)", name.c_str()), "(b)");
    if (!reply)
        return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

std::string NotificationDaemon::start() {
    if (!on_path("dunst"))
        return "dunst is not installed";
    m_pid = start_child({"dunst"});
    // start_child returns right after the fork, so only the owned name shows that dunst is up. A
    // failed exec is seen here as a timeout, and the child stays in m_pid for stop().
    if (!poll_until([] { return bus_name_owned(kNotifications); }))
        return "dunst did not take " + std::string(kNotifications);
    return "";
}

void NotificationDaemon::stop() {
    end_child(m_pid);
}

int NotificationDaemon::received() {
    return dunst_length("displayedLength") + dunst_length("waitingLength") + dunst_length("historyLength");
}

std::vector<json> NotificationDaemon::notifications() {
    // The total is taken before closing anything, as the target for the wait below: with 2 shown,
    // 1 waiting and 3 in the history, the history must reach 6.
    const int total = received();
    if (GVariant* reply =
            call(kNotifications, kNotificationsPath, kDunst, "NotificationCloseAll", nullptr, nullptr))
        g_variant_unref(reply);
    // The result is ignored: after a timeout the list is built from what the history holds by
    // then.
    poll_until([&] { return dunst_length("historyLength") >= total; });
    std::vector<json> out;
    GVariant* reply =
        call(kNotifications, kNotificationsPath, kDunst, "NotificationListHistory", nullptr, "(aa{sv})");
    if (!reply)
        return out;
    GVariant* list = g_variant_get_child_value(reply, 0);
    std::vector<std::pair<int, json>> entries;
    for (gsize i = 0; i < g_variant_n_children(list); ++i) {
        GVariant* dict = g_variant_get_child_value(list, i);
        gint id = 0;
        g_variant_lookup(dict, "id", "i", &id);
        entries.push_back({id,
                           {{"summary", string_member(dict, "summary")},
                            {"body", string_member(dict, "body")},
                            {"appname", string_member(dict, "appname")}}});
        g_variant_unref(dict);
    }
    g_variant_unref(list);
    g_variant_unref(reply);
    // Sorting by id gives the order of arrival, whatever order the history came in; the ids are
    // dropped afterwards.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [id, entry] : entries)
        out.push_back(std::move(entry));
    return out;
}

// ---- the file manager stand-in --------------------------------------------------------

struct FakeFileManager::Impl {
    GDBusConnection* connection = nullptr;
    guint registration = 0;
    mutable std::mutex mutex;
    std::vector<std::vector<std::string>> calls;

    // GDBus calls this for each method of the registered interface, after checking the arguments
    // against the XML, so "(as&s)" fits. Only ShowItems is recorded; the other two methods are
    // just answered.
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (g_strcmp0(method, "ShowItems") == 0) {
            GVariantIter* uris = nullptr;
            const gchar* startup = nullptr;
            g_variant_get(parameters, "(as&s)", &uris, &startup);
            std::vector<std::string> list;
            const gchar* uri = nullptr;
            while (g_variant_iter_next(uris, "&s", &uri))
                list.emplace_back(uri);
            g_variant_iter_free(uris);
            std::lock_guard lock(self->mutex);
            self->calls.push_back(std::move(list));
        }
        // Every call gets an empty reply, or its caller would wait until its timeout. This also
        // gives up the invocation, which must not be used afterwards.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
};

FakeFileManager::FakeFileManager() : m_impl(std::make_unique<Impl>()) {}

FakeFileManager::~FakeFileManager() {
    if (m_impl->connection) {
        // The registration holds a raw pointer to Impl, so it is removed before Impl is destroyed.
        if (m_impl->registration)
            g_dbus_connection_unregister_object(m_impl->connection, m_impl->registration);
        g_object_unref(m_impl->connection);
    }
}

std::string FakeFileManager::start() {
    static const char* kInterface = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)";
    m_impl->connection = bus();
    if (!m_impl->connection)
        return "no session bus";
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable kVTable = {&Impl::on_call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so a client that sees the name owned
    // finds the object behind it.
    m_impl->registration =
        g_dbus_connection_register_object(m_impl->connection, "/org/freedesktop/FileManager1",
                                          node->interfaces[0], &kVTable, m_impl.get(), nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* reply =
        call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
             g_variant_new("(su)", "org.freedesktop.FileManager1", 4u /* do not queue */), "(u)");
    // Stays 0 when the call fails. Only 1, primary owner, counts as success; a name held by
    // someone else gives another code.
    guint32 result = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    }
    return result == 1 ? "" : "cannot own org.freedesktop.FileManager1";
}

std::vector<std::vector<std::string>> FakeFileManager::calls() const {
    // The copy is made under the lock, so the caller's list does not change when on_call adds
    // more.
    std::lock_guard lock(m_impl->mutex);
    return m_impl->calls;
}

} // namespace orvane::e2e

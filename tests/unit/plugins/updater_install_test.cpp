// The updater's `install` and `download_and_install` through the real dispatcher: the
// bundle replaced, the bytes closed after success and kept after a failure, the download
// streamed and verified before anything is installed, and the privileged path taken on the
// main thread when the bundle's directory may not be written, with a test program in
// pkexec's place.

#include "../../common/archive_maker.h"
#include "../../common/fault_mounts.h"
#include "../../common/faulty_server.h"
#include "../../common/install_sandbox.h"
#include "../../common/local_servers.h"
#include "../app/page_call.h"

#include "app/app_state.h"
#include "manager/window_manager.h"
#include "platform/privileged_runner.h"
#include "plugins/updater/update_resources.h"
#include "plugins/updater/updater_plugin.h"
#include "resources/resource_table.h"
#include "support/base64.h"
#include "support/script_quoting.h"
#include "update/install.h"
#include "update/minisign_sign.h"
#include "windowing/window_creation.h"

#include <gtest/gtest.h>

#include <future>
#include <unistd.h>

namespace orvane::testing {
namespace {

using nlohmann::json;

// Packs a bundle that carries its version in `version.txt`. The tests read that file back to tell
// which of two bundles is in place, so its path must stay in step with `version_installed`.
std::vector<std::uint8_t> release_archive(const std::string& version) {
    return make_archive({
        directory("Orvane.app/"),
        file("Orvane.app/Contents/Info.plist", "<plist/>"),
        file("Orvane.app/Contents/MacOS/App", "#!/bin/sh\necho " + version + "\n", 0755),
        file("Orvane.app/Contents/Resources/version.txt", version),
    });
}

// A sandbox with a 0.1.5 bundle in place and a local server that hands out a 0.1.6 archive. The
// shell is optional and is not started in `SetUp`, because some tests must first change the rights
// of the calling thread. Each test calls `start_shell` before it uses `table`, `add_update`,
// `add_bytes` or `call`.
struct UpdaterInstall : ::testing::Test {
    InstallSandbox box;
    fs::path bundle = box.root / "Applications" / "Orvane.app";
    minisign::KeyPair keys = minisign::generate_key_pair().value();
    LocalServer server;
    std::vector<std::uint8_t> served = release_archive("0.1.6");
    std::optional<TestShell> shell;

    void SetUp() override {
        make_bundle(bundle, "0.1.5");
        server.routes().Get(
            "/Orvane.app.tar.gz", [this](const httplib::Request&, httplib::Response& response) {
                // `served` is read at each request, while `add_update` signs it at the moment of
                // its own call. A test that changed it in between would make the signature fail.
                response.set_content(std::string(served.begin(), served.end()), "application/octet-stream");
            });
        ASSERT_TRUE(server.start());
    }

    // Its workers start here, with the file rights the calling thread has now.
    void start_shell() {
        // An earlier shell is ended before the next is built, so a test may call this repeatedly
        // and start with an empty resource table each time.
        shell.reset();
        // A copy is edited, which leaves the context it was taken from unchanged.
        auto context = std::make_shared<Context>(*context_with_windows({}));
        context->plugins["updater"] = {{"endpoints", {server.url("/latest.json")}},
                                       {"pubkey", pubkey()},
                                       {"dangerousInsecureTransportProtocol", true}};
        shell.emplace(context, std::vector<std::shared_ptr<Plugin>>{plugins::updater_plugin()});
        // The shipped window entry is kept except for its address. `table` depends on the web view
        // `main` that this window brings.
        auto config = shipped_context()->windows.front();
        config.url = WebviewUrl::external("http://localhost:3000/");
        ASSERT_TRUE(create_window(shell->handle(), config));
    }

    std::string pubkey() const { return base64::encode(minisign::public_key_text(keys)); }

    // Resources are kept per web view. An id added here can be named in a call only because the
    // call comes from the same web view.
    std::shared_ptr<resources::ResourceTable> table() {
        return shell->handle().state<resources::ResourceTables>()->webview("main");
    }

    // An offered release of the served archive, to be installed over `install_path`.
    uint32_t add_update(const fs::path& install_path, const std::string& signed_text = "",
                        const std::string& download_url = "") {
        update::AvailableUpdate release;
        release.current_version = "0.1.5";
        release.version = "0.1.6";
        // Tests of broken transfers pass the address of their own server; the others get the
        // fixture's archive.
        release.download_url = download_url.empty() ? server.url("/Orvane.app.tar.gz") : download_url;
        std::vector<std::uint8_t> other(signed_text.begin(), signed_text.end());
        // With no `signed_text` the signature covers the served archive and verification passes.
        // Given a text, the signature is just as well formed and made with the same key, but
        // covers other bytes, so the download is what fails to match.
        release.signature =
            base64::encode(minisign::sign(signed_text.empty() ? served : other, keys, "timestamp:1"));
        release.install_path = install_path.string();
        release.config.pubkey = pubkey();
        // The release carries its own settings, so the key and the transport flag are set here as
        // well as in the plugin's section.
        release.config.dangerous_insecure_transport_protocol = true;
        return table()
            ->add(std::make_shared<plugins::updater::Update>(plugins::updater::Update{release}))
            .value();
    }

    // Puts bytes in the table without a download, so that `install` can be tested by itself.
    uint32_t add_bytes(std::vector<std::uint8_t> bytes) {
        return table()
            ->add(std::make_shared<plugins::updater::DownloadedBytes>(
                plugins::updater::DownloadedBytes{std::move(bytes)}))
            .value();
    }

    // Sends the call and runs the main thread's tasks until its answer (the privileged
    // script waits there).
    platform::SchemeResponse call(const std::string& command, json args) {
        // The callback shares ownership of the promise, so an answer that comes late still finds
        // it alive.
        auto promise = std::make_shared<std::promise<platform::SchemeResponse>>();
        auto answered = promise->get_future();
        send_scheme_call(shell->handle(), {"plugin:updater|" + command, args},
                         [promise](platform::SchemeResponse r) { promise->set_value(std::move(r)); });
        // The future is polled with a zero wait so that main-thread tasks keep running between
        // looks. Blocking on it here would hang an install whose privileged step needs this very
        // thread.
        EXPECT_TRUE(shell->platform.run_until(
            [&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            std::chrono::seconds(30)))
            << command;
        return answered.get();
    }

    // Success is read from the `Vossa-Response` header alone; a response without that header
    // counts as a failure.
    static bool ok(const platform::SchemeResponse& r) {
        return std::any_of(r.headers.begin(), r.headers.end(),
                           [](const auto& h) { return h.name == "Vossa-Response" && h.value == "ok"; });
    }
    std::string version_installed() const { return read_text(bundle / "Contents/Resources/version.txt"); }
};

TEST_F(UpdaterInstall, install_replaces_the_bundle_and_closes_the_bytes_so_a_second_install_is_refused) {
    start_shell();
    auto update_rid = add_update(bundle);
    auto bytes_rid = add_bytes(served);
    auto first = call("install", {{"updateRid", update_rid}, {"bytesRid", bytes_rid}});
    ASSERT_TRUE(ok(first)) << first.body;
    EXPECT_EQ(first.body, "null");
    EXPECT_EQ(version_installed(), "0.1.6");
    EXPECT_TRUE(box.leftovers().empty());
    EXPECT_TRUE(table()->get<plugins::updater::Update>(update_rid)) << "the update stays";

    // The same two ids again. The update still resolves, so the error names the id of the bytes.
    auto second = call("install", {{"updateRid", update_rid}, {"bytesRid", bytes_rid}});
    EXPECT_FALSE(ok(second));
    EXPECT_EQ(json::parse(second.body), "The resource id " + std::to_string(bytes_rid) + " is invalid.");
}

TEST_F(UpdaterInstall, a_failed_install_keeps_the_bytes_and_the_same_call_succeeds_once_the_fault_is_gone) {
    // No temporary directory can be made while the bundle's directory is locked and TMPDIR
    // names a missing directory.
    fs::permissions(bundle.parent_path(), fs::perms(0555));
    fs::remove_all(box.tmp);
    WithoutFileOverride without;
    start_shell();
    auto update_rid = add_update(bundle);
    auto bytes_rid = add_bytes(served);
    auto failed = call("install", {{"updateRid", update_rid}, {"bytesRid", bytes_rid}});
    EXPECT_FALSE(ok(failed));
    EXPECT_EQ(json::parse(failed.body), "No such file or directory (os error 2)");
    EXPECT_EQ(version_installed(), "0.1.5");

    fs::permissions(bundle.parent_path(), fs::perms(0755));
    auto retried = call("install", {{"updateRid", update_rid}, {"bytesRid", bytes_rid}});
    ASSERT_TRUE(ok(retried)) << retried.body;
    EXPECT_EQ(version_installed(), "0.1.6");
}

TEST_F(UpdaterInstall, arguments_and_kinds_are_checked_before_anything_is_installed) {
    start_shell();
    auto update_rid = add_update(bundle);
    auto bytes_rid = add_bytes(served);
    struct Case {
        std::string command;
        json args;
        std::string error;
    };
    // The cases break one argument at a time: first an id or channel that is missing, then an id
    // of the wrong kind. An id that exists but holds another type gives the message of an invalid
    // id, so `bytes_rid` in place of `updateRid` is reported under its own number.
    const Case cases[] = {
        {"install", {{"bytesRid", bytes_rid}}, "invalid args `updateRid` for command `install`"},
        {"install", {{"updateRid", update_rid}}, "invalid args `bytesRid` for command `install`"},
        {"install",
         {{"updateRid", bytes_rid}, {"bytesRid", bytes_rid}},
         "The resource id " + std::to_string(bytes_rid) + " is invalid."},
        {"install",
         {{"updateRid", update_rid}, {"bytesRid", update_rid}},
         "The resource id " + std::to_string(update_rid) + " is invalid."},
        {"download_and_install",
         {{"rid", update_rid}},
         "invalid args `onEvent` for command `download_and_install`"},
        {"download_and_install",
         {{"rid", bytes_rid}, {"onEvent", "__CHANNEL__:3"}},
         "The resource id " + std::to_string(bytes_rid) + " is invalid."},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, c.args);
        EXPECT_FALSE(ok(answer)) << c.args;
        // The table holds only the start of each message, because argument errors go on with
        // details after it.
        EXPECT_TRUE(json::parse(answer.body).get<std::string>().starts_with(c.error))
            << c.args << ": " << answer.body;
    }
    EXPECT_EQ(version_installed(), "0.1.5");
}

TEST_F(UpdaterInstall, download_and_install_streams_verifies_and_installs_and_ends_its_channel_after) {
    start_shell();
    auto answer = call("download_and_install", {{"rid", add_update(bundle)}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_TRUE(ok(answer)) << answer.body;
    EXPECT_EQ(answer.body, "null");
    EXPECT_EQ(version_installed(), "0.1.6");
    // Channel messages reach the page as scripts, so positions in the collected text stand for the
    // order in which they were sent.
    const std::string scripts = shell->page_scripts();
    auto started =
        scripts.find(R"({"event":"Started","data":{"contentLength":)" + std::to_string(served.size()));
    auto finished = scripts.find(R"({"event":"Finished"})");
    auto end = scripts.find("\"end\":true");
    EXPECT_NE(started, std::string::npos) << scripts;
    // A missing `Finished` would be `npos`, the largest value of its type. It would pass here but
    // could not be less than `end` on the next line.
    EXPECT_LT(started, finished);
    EXPECT_LT(finished, end);
}

TEST_F(UpdaterInstall, download_and_install_installs_nothing_that_fails_verification) {
    start_shell();
    // The key is the right one and the signature is valid for its own text, so this reaches the
    // comparison with the downloaded bytes instead of failing on a malformed signature.
    auto answer = call("download_and_install",
                       {{"rid", add_update(bundle, "some other archive")}, {"onEvent", "__CHANNEL__:7"}});
    EXPECT_FALSE(ok(answer));
    EXPECT_EQ(json::parse(answer.body), "The signature verification failed");
    EXPECT_EQ(version_installed(), "0.1.5");
    // The rejected archive leaves no temporary files behind either.
    EXPECT_TRUE(box.leftovers().empty());
}

TEST_F(UpdaterInstall, a_cut_or_stalled_download_keeps_no_bytes_installs_nothing_and_never_finishes) {
    start_shell();
    const std::string archive(served.begin(), served.end());
    const std::string half = archive.substr(0, archive.size() / 2);
    struct Fault {
        std::string name;
        std::string reply;
        FaultyServer::After after;
        std::string error; // the start of the rejection
    };
    // The head is built from the full size while only half of the bytes follow. The client can
    // therefore tell a cut body from a complete one, and in the second case keeps waiting for the
    // rest.
    const Fault faults[] = {
        {"closed mid-body", FaultyServer::head(archive.size()) + half, FaultyServer::After::Close,
         "Transferred a partial file"},
        {"stalled mid-body", FaultyServer::head(archive.size()) + half, FaultyServer::After::Stall,
         "Timeout was reached"},
    };
    // Each of the four runs takes its own channel, 41 to 44, since all of them share one shell and
    // one page.
    int channel = 40;
    for (const auto& fault : faults) {
        for (const std::string command : {"download", "download_and_install"}) {
            SCOPED_TRACE(fault.name + " / " + command);
            FaultyServer faulty(fault.reply, fault.after);
            ASSERT_NE(faulty.port(), 0);
            auto update_rid = add_update(bundle, "", faulty.url("/Orvane.app.tar.gz"));
            // Counted after the update was added. An equal count afterwards means that the update
            // is still there and that nothing joined it.
            const size_t kept = table()->size();
            // A small limit: the stall ends only through it.
            auto answer = call(command, {{"rid", update_rid},
                                         {"onEvent", "__CHANNEL__:" + std::to_string(++channel)},
                                         {"timeout", 300}});
            EXPECT_FALSE(ok(answer)) << answer.body;
            EXPECT_TRUE(json::parse(answer.body).get<std::string>().starts_with(fault.error)) << answer.body;
            EXPECT_EQ(table()->size(), kept) << "no bytes are kept";
            EXPECT_EQ(version_installed(), "0.1.5");
            EXPECT_TRUE(box.leftovers().empty()) << ::testing::PrintToString(box.leftovers());
        }
    }
    // Read once after all four runs. `Started` shows that a transfer really began, and a
    // `Finished` from any of the runs would fail the last check.
    const std::string scripts = shell->page_scripts();
    EXPECT_NE(scripts.find(R"({"event":"Started")"), std::string::npos) << "part of the body came";
    EXPECT_EQ(scripts.find(R"({"event":"Finished"})"), std::string::npos) << scripts;
}

// A program in pkexec's place: it records what it was asked to run, then either opens the
// locked directory, as an administrator's rights would, and runs the command, or refuses
// as a cancelled authentication does.
fs::path stand_in_program(const fs::path& dir, const fs::path& log, const fs::path& locked, bool accept) {
    auto program = dir / (accept ? "accepting-pkexec" : "cancelling-pkexec");
    auto quote = [](const fs::path& p) {
        std::string out = "'";
        for (char c : p.string())
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    // pkexec runs the command in root's home directory, not in the caller's.
    write_text(program,
               "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + quote(log) + "\n" +
                   (accept ? "chmod u+w " + quote(locked) + " && cd / && exec \"$@\"\n" : "exit 126\n"));
    fs::permissions(program, fs::perms(0755));
    return program;
}

TEST_F(UpdaterInstall,
       a_bundle_in_a_locked_directory_is_replaced_through_the_privileged_runner_whatever_its_name) {
    const std::string names[] = {"it's.app", R"(say "hi".app)", "My App.app", R"(back\slash.app)",
                                 R"(all 'of' "them" \.app)"};
    for (const auto& name : names) {
        auto locked = box.root / ("locked-" + std::to_string(&name - names));
        auto target = locked / name;
        make_bundle(target, "0.1.5");
        auto log = box.root / "runner.log";
        fs::permissions(locked, fs::perms(0555));
        WithoutFileOverride without;
        start_shell();
        shell->platform.set_privileged_runner(
            platform::make_elevating_runner(stand_in_program(box.root, log, locked, true).string()));
        auto answer = call("install", {{"updateRid", add_update(target)}, {"bytesRid", add_bytes(served)}});
        EXPECT_TRUE(ok(answer)) << name << ": " << answer.body;
        EXPECT_EQ(read_text(target / "Contents/Resources/version.txt"), "0.1.6") << name;
        // The runner was handed exactly the command line of the script, the paths literal:
        // the bundle unpacked in the temporary directory is staged beside the old one before
        // that is removed.
        auto asked = read_text(log);
        auto quoted = script_quoting::shell_word(target.string());
        const auto staged = (locked / ".vossa_updated_app").string();
        EXPECT_TRUE(asked.starts_with("/bin/sh\n-c\ntest ! -e '" + staged)) << asked;
        EXPECT_NE(asked.find("{ mv -f '" + (box.tmp / update::kExtractionPrefix).string()), std::string::npos)
            << asked;
        EXPECT_NE(asked.find("' && rm -rf " + quoted + " && mv -f '" + staged), std::string::npos) << asked;
        EXPECT_NE(asked.find("' " + quoted + " || { rm -rf '" + staged), std::string::npos) << asked;
        EXPECT_TRUE(box.leftovers().empty()) << name << ": " << ::testing::PrintToString(box.leftovers());
        EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1) << name;
        shell.reset();
    }
}

TEST_F(UpdaterInstall, a_cancelled_authentication_fails_and_leaves_the_locked_bundle_as_it_was) {
    auto locked = bundle.parent_path();
    // This is the directory that holds the bundle, not the bundle itself: replacing a bundle needs
    // write access to its parent.
    fs::permissions(locked, fs::perms(0555));
    WithoutFileOverride without;
    start_shell();
    shell->platform.set_privileged_runner(platform::make_elevating_runner(
        stand_in_program(box.root, box.root / "runner.log", locked, false).string()));
    auto answer = call("install", {{"updateRid", add_update(bundle)}, {"bytesRid", add_bytes(served)}});
    EXPECT_FALSE(ok(answer));
    // The program's refusal reaches the page as a general failure to move, without its exit
    // status.
    EXPECT_EQ(json::parse(answer.body), "Failed to move the new app into place");
    EXPECT_TRUE(fs::exists(box.root / "runner.log")) << "the authentication was asked for";
    EXPECT_EQ(version_installed(), "0.1.5");
    EXPECT_TRUE(box.leftovers().empty()) << ::testing::PrintToString(box.leftovers());
    shell.reset();
}

TEST_F(UpdaterInstall, a_relative_tmpdir_reaches_the_privileged_command_as_an_absolute_path) {
    auto locked = bundle.parent_path();
    auto log = box.root / "runner.log";
    fs::permissions(locked, fs::perms(0555));
    const auto working = fs::current_path();
    fs::current_path(box.root);
    ::setenv("TMPDIR", "tmp", 1);
    {
        WithoutFileOverride without;
        start_shell();
        shell->platform.set_privileged_runner(
            platform::make_elevating_runner(stand_in_program(box.root, log, locked, true).string()));
        auto answer = call("install", {{"updateRid", add_update(bundle)}, {"bytesRid", add_bytes(served)}});
        EXPECT_TRUE(ok(answer)) << answer.body << "\n" << read_text(log);
        EXPECT_EQ(version_installed(), "0.1.6");
        EXPECT_NE(read_text(log).find("{ mv -f '" + (box.tmp / update::kExtractionPrefix).string()),
                  std::string::npos)
            << read_text(log);
        EXPECT_TRUE(box.leftovers().empty()) << ::testing::PrintToString(box.leftovers());
        shell.reset();
    }
    fs::current_path(working);
}

TEST(PrivilegedStatement, only_the_one_statement_the_updater_writes_reaches_the_elevating_program) {
    struct Case {
        std::string script;
        std::optional<std::string> command; // none: refused
    };
    // The two accepted scripts show the escapes being undone: `\"` becomes a plain quote and `\\`
    // a single backslash. The refused ones lack the privileges clause, have more text after the
    // statement, are another statement, use the escape `\q`, or do not close their string.
    const Case cases[] = {
        {R"(do shell script "rm -rf '/A b.app' && mv -f '/t' '/A b.app'" with administrator privileges)",
         "rm -rf '/A b.app' && mv -f '/t' '/A b.app'"},
        {R"(do shell script "echo \"hi\" \\ there" with administrator privileges)", R"(echo "hi" \ there)"},
        {R"(do shell script "true")", std::nullopt},
        {R"(do shell script "true" with administrator privileges; do shell script "x")", std::nullopt},
        {R"(tell application "Finder" to quit)", std::nullopt},
        {R"(do shell script "a\qb" with administrator privileges)", std::nullopt},
        {R"(do shell script "open with administrator privileges)", std::nullopt},
    };
    for (const auto& c : cases) {
        auto command = platform::read_privileged_statement(c.script);
        // The placeholder text makes an unexpected refusal fail the comparison with a readable
        // message instead of reading an empty result.
        if (c.command)
            EXPECT_EQ(command.value_or("<refused>"), *c.command) << c.script;
        else
            EXPECT_FALSE(command) << c.script;
    }
    // The statement itself is acceptable, so the error can come only from starting the program,
    // and it names the path that was tried.
    auto missing = platform::make_elevating_runner("/nonexistent/pkexec")
                       ->run(R"(do shell script "true" with administrator privileges)");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "/nonexistent/pkexec cannot be started");
}

} // namespace
} // namespace orvane::testing

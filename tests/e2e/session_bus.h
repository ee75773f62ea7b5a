#pragma once

// Desktop session services for the end-to-end tests, each started by the test that needs
// it and ended by its process id: a private D-Bus session bus (its address becomes the
// process's DBUS_SESSION_BUS_ADDRESS, so the shell in the test process and the programs
// it starts use it), a real notification daemon (dunst) on it, and a recording stand-in
// for the file manager's org.freedesktop.FileManager1.
//
// The bus starts no service by itself (its configuration lists no service files), so
// nothing but what a test starts ever answers on it. Main thread of the test only.

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::e2e {

class PrivateSessionBus {
  public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus() { stop(); }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // "" once the bus runs and the process uses it; else what failed ("dbus-daemon is
    // not installed" when the program is missing).
    std::string start();
    void stop();
    const std::string& address() const { return m_address; }

  private:
    pid_t m_pid = -1;
    std::string m_address;
    std::string m_config;
};

// Whether `name` has an owner on the session bus now.
bool bus_name_owned(const std::string& name);

// dunst on the private bus and display.
class NotificationDaemon {
  public:
    NotificationDaemon() = default;
    ~NotificationDaemon() { stop(); }
    NotificationDaemon(const NotificationDaemon&) = delete;
    NotificationDaemon& operator=(const NotificationDaemon&) = delete;

    // "" once the daemon owns org.freedesktop.Notifications; else what failed ("dunst
    // is not installed" when the program is missing).
    std::string start();
    void stop();

    // How many notifications it has received (shown, waiting or in its history).
    int received();
    // Every notification it received, oldest first, as {"summary", "body", "appname"}:
    // closes the shown ones so they join the history.
    std::vector<nlohmann::json> notifications();

  private:
    pid_t m_pid = -1;
};

// Owns org.freedesktop.FileManager1 on the private bus and records each ShowItems call's
// URIs. Calls arrive on the main loop, so the loop must run to record them.
class FakeFileManager {
  public:
    FakeFileManager();
    ~FakeFileManager();
    // "" once the name is owned.
    std::string start();
    std::vector<std::vector<std::string>> calls() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace orvane::e2e

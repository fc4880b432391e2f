// SPDX-License-Identifier: Apache-2.0
#include <gmock/gmock.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "tests/sdk/component.h"
#include "tests/support/temporarydirectory.h"

namespace nebrix::test {
namespace {

using ::testing::HasSubstr;
using Messages = std::vector<std::string>;

class TunnelPlugin : public Plugin {
public:
    using Plugin::Plugin;
    void start(const char* login = "alice", const char* ticket = "secret", const char* server = "vpn.example") const {
        set(NEBRIX_NAME_SET_LOGIN, login);
        set(NEBRIX_NAME_SET_TICKET, ticket);
        set(NEBRIX_NAME_SET_SERVER, server);
        call(NEBRIX_NAME_START);
    }
    /// Polls until that is what there is.
    void await(const Messages& expected) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Messages seen;
        while ((seen = poll()) != expected && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        EXPECT_EQ(seen, expected);
    }
    /// The new lines of the log, without their times.
    std::string log() {
        std::string lines;
        const Messages all = split(text(NEBRIX_NAME_GET_LOGS), '\n');
        for (; m_logged + 1 < all.size(); ++m_logged)
            lines += all[m_logged].substr(all[m_logged].find(' ') + 1) + "\n";
        return lines;
    }

private:
    std::size_t m_logged = 0;
};

TEST(SimulatedTunnel, goesThroughItsStatesAndRepeatsTheLast) {
    TunnelPlugin plugin(NEBRIX_COMPONENTS "/libnebrix-tunnel-simulated.so");
    const TunnelPlugin other(NEBRIX_COMPONENTS "/libnebrix-tunnel-simulated.so");
    ASSERT_EQ(plugin.execute("step-ms", "1"), 0);
    EXPECT_EQ(plugin.poll(), Messages{});
    plugin.start();
    plugin.await({"5:connected ip=192.0.2.132"});
    EXPECT_EQ(plugin.execute("reconnect"), 0);
    EXPECT_EQ(other.execute("step-ms", "60000"), 0);  // a stop waits for no step
    other.start();
    other.start();
    other.await({"5:init"});
    EXPECT_EQ(other.execute("state"), 1);
    other.call(NEBRIX_NAME_STOP);
    while (plugin.text(NEBRIX_NAME_GET_LOGS).find("reconnecting") == std::string::npos)
        std::this_thread::yield();
    plugin.await({"5:connected ip=192.0.2.132"});
    EXPECT_EQ(plugin.execute("state"), 2);
    plugin.call(NEBRIX_NAME_STOP);
    EXPECT_EQ(plugin.poll(), Messages{});
    EXPECT_EQ(plugin.execute("state"), 0);
    EXPECT_THAT(plugin.log(),
                HasSubstr("state: init\nstate: authenticating\nstate: getconfig\nstate: connected ip="
                          "192.0.2.132\nstate: reconnecting\nstate: connected ip=192.0.2.132\nstopped\n"));
    for (const char* wrong : {"", "0", "60001", "5x"})
        EXPECT_EQ(plugin.execute("step-ms", wrong), -1) << wrong;
}

class Tunnel : public ::testing::Test {
protected:
    Tunnel() {
        m_files.write("ca", "-----BEGIN CERTIFICATE-----\n");
        m_plugin.set(NEBRIX_NAME_SET_CERT_DIRECTORY, m_files.path());
        m_plugin.set(NEBRIX_NAME_SET_CA_FILE_NAME, "ca");
    }
    void engines(const std::string& first, const std::string& second = "") const {
        m_plugin.set(NEBRIX_NAME_SET_ORGANIZATION, first);
        m_plugin.set(NEBRIX_NAME_SET_HOSTNAME, second);
    }
    void run(const std::string& first, const std::string& second, const Messages& expected) const {
        engines(first, second);
        m_plugin.start();
        m_plugin.await(expected);
        m_plugin.call(NEBRIX_NAME_STOP);
    }
    void names(const std::vector<std::string>& all) const {
        m_plugin.entry<NebrixDllSetDownloadDelegate2>(NEBRIX_NAME_SET_DOWNLOAD_DELEGATE)(m_plugin.instance(), nullptr);
        for (const std::string& name : all)
            m_plugin.set(NEBRIX_NAME_ADD_SSL_SERVER_CERTIFICATE_NAME, name);
    }

    TemporaryDirectory m_files;
    TunnelPlugin m_plugin{NEBRIX_TEST_BIN "/test-components/libnebrix-tunnel-scripted.so"};
};

TEST_F(Tunnel, theFirstEngineThatCanHasIt) {
    // Which one is wanted; what the two do; what is polled in the end; and the log of it.
    const std::vector<std::string> cases[] = {
        {"", "init", "x", "5:init", "engine: first\nstate: init\nwish: stop\n"},
        {"", "unavailable", "x", "5:x", "engine: second\nstate: x\n"},
        {"", "unavailable", "unavailable", "8:4",
         "no tunnel can be built on this machine, which needs this; or that\n"},
        {"second", "x", "unavailable", "8:4", "no tunnel can be built on this machine, which needs that\n"},
        {"third", "x", "x", "8:4", "no tunnel: there is no such engine here: third\n"},
        {"", "x unavailable", "x", "5:x 8:4", "engine: first\nstate: x\nthe engine ended by itself\n"},
        {"", "x x y x z", "", "5:z", "engine: first\nstate: x\nstate: y\nstate: x\nstate: z\n"},
        {"", "authError close3 end", "x", "5:authError 8:3", "engine: first\nstate: authError\nstopped\n"},
        {"", "close4 close3 y", "", "5:y 8:4", "engine: first\nstate: y\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row[0] + "|" + row[1] + "|" + row[2]);
        ::setenv("NEBRIX_TUNNEL_ENGINE", row[0].c_str(), 1);
        run(row[1], row[2], split(row[3], ' '));
        EXPECT_THAT(m_plugin.log(), HasSubstr("start towards vpn.example\n" + row[4]));
    }
    ::unsetenv("NEBRIX_TUNNEL_ENGINE");
}

TEST_F(Tunnel, usesWhatTheGatewayNamesOrNothing) {
    m_files.write("key", "-----BEGIN CERTIFICATE-----\n-----BEGIN PRIVATE KEY-----\n");
    m_files.write("p12", "0\x03\x02\x01\x03");
    m_files.write("text", "text");
    const std::string noAuthority = "no tunnel: no certificate of an authority, in PEM form, in ";
    const std::string noKey = "no tunnel: no client certificate with its key in ";
    // Client certificate, authority, and the log; nothing but this where no engine runs.
    const std::vector<std::string> cases[] = {
        {"", "ca", "engine: first\nstate: x\nwish: stop\n"},
        {"key", "ca", "engine: first\nstate: x\nwish: stop\n"},
        {"p12", "", "engine: first\nstate: x\nwish: stop\n"},
        {"p12", "text", "neither PEM nor PKCS#12: FOLDER/text\n" + noAuthority + "FOLDER/text\nstopped\n"},
        {"key", "", "no tunnel: the gateway names no certificate of an authority\nstopped\n"},
        {"key", "p12", noAuthority + "FOLDER/p12\nstopped\n"},
        {"ca", "ca", noKey + "FOLDER/ca\nstopped\n"},
        {"none", "ca", "cannot read FOLDER/none\n" + noKey + "FOLDER/none\nstopped\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row[0] + "|" + row[1]);
        m_plugin.set(NEBRIX_NAME_SET_CERT_FILE_NAME, row[0]);
        m_plugin.set(NEBRIX_NAME_SET_CA_FILE_NAME, row[1]);
        run("x", "", {row[2].starts_with("engine") ? "5:x" : "8:4"});
        const std::string log = std::regex_replace(m_plugin.log(), std::regex(m_files.path()), "FOLDER");
        EXPECT_THAT(log, HasSubstr("start towards vpn.example\n" + row[2]));
    }
}

TEST_F(Tunnel, tellsItsEngineWishesAndLeavesItItsParameters) {
    m_plugin.set(NEBRIX_NAME_SET_PROXY, "1|http|proxy|login|||save:no");
    for (int round = 0; round < 2; ++round) {  // the second one meets no wish of the first
        EXPECT_EQ(m_plugin.execute("reconnect"), -1);
        engines("connected wait x connected2");
        names({"name"});
        m_plugin.start("alice", "ticket", "server/tcp");
        m_plugin.await({"5:connected"});
        m_plugin.set(NEBRIX_NAME_SET_TICKET, "another");
        names({"another"});
        EXPECT_EQ(m_plugin.execute("reconnect"), 0);
        m_plugin.await({"5:connected2"});
        m_plugin.call(NEBRIX_NAME_STOP);
        EXPECT_THAT(m_plugin.log(),
                    HasSubstr("accepted server name: another\nwish: reconnect\nstate: x\nstate: connected2\n"
                              "wish: stop\nserverticket\nloginname\nstopped\n"));
    }
}

TEST_F(Tunnel, asksForTheEndWhenSomethingIsMissing) {
    const auto expect = [&](const char* login, const char* ticket, const char* server, const Messages& expected) {
        m_plugin.start(login, ticket, server);
        EXPECT_EQ(m_plugin.poll(), expected);
        EXPECT_EQ(m_plugin.poll(), expected) << "a wish must be repeated to count";
    };
    expect("", "secret", "server", {"5:authError", "8:3"});
    expect("alice", "", "server", {"5:authError", "8:3"});
    expect("alice", "secret", "", {"8:4"});
    expect("alice", "secret", "server\nforged line", {"8:4"});
    names({"", "a\nb", std::string(256, 'a')});
    expect("alice", "secret", "server", {"8:4"});  // else any name would do
    names({});
    for (const char* setter : {NEBRIX_NAME_SET_SESSION_ID, NEBRIX_NAME_SET_CERT_PASSWORD})
        m_plugin.set(setter, "secret");
    engines("x");
    m_plugin.start();
    m_plugin.set(NEBRIX_NAME_SET_PROXY, "1|http|proxy|user|secret||save:no");
    m_plugin.await({"5:x"});
    m_plugin.call(NEBRIX_NAME_STOP);
    names(std::vector<std::string>(33, "one too many"));
    const std::string log = m_plugin.log();
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
    for (const char* line :
         {"server?forged line", "udp passes by the proxy proxy", "refused server name: one too many"})
        EXPECT_THAT(log, HasSubstr(std::string(line) + "\n"));
}

}  // namespace
}  // namespace nebrix::test

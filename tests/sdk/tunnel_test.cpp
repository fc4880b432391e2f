#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "tests/sdk/component.h"
#include "tests/support/temporarydirectory.h"

extern "C" {
#include "sdk/components/tunnel/tunnel.h"
}

namespace nebrix::test {
namespace {

using Words = std::vector<std::string>;

/// What an engine does, word by word: "end" and "unavailable" return, "close3" requests, "wait" takes the next wish,
/// any other is reported. After the last one it waits for its stop.
struct Script {
    Words words;
    Words seen;  ///< the wishes, and the parameters at the end
};
Script g_first;
Script g_second;

bool waits(const engine_wishes* wishes, int milliseconds) {
    pollfd descriptor{engine_wishes_descriptor(wishes), POLLIN, 0};
    return ::poll(&descriptor, 1, milliseconds) == 1;
}

std::string nextWish(engine_wishes* wishes) {
    engine_wish wish = engine_wishes_take(wishes);
    while (wish == kEngineNothing) {
        waits(wishes, -1);
        wish = engine_wishes_take(wishes);
    }
    return wish == kEngineStop ? "stop" : "reconnect";
}

engine_result perform(Script& script, const engine_parameters& parameters, const engine_listener& listener,
                      engine_wishes* wishes) {
    for (const std::string& word : script.words) {
        if (word == "end" || word == "unavailable")
            return word == "end" ? kEngineEnded : kEngineUnavailable;
        if (word.starts_with("close"))
            listener.request_close(listener.context, std::stoi(word.substr(5)));
        else if (word == "wait")
            script.seen.push_back(nextWish(wishes));
        else
            listener.report(listener.context, word.c_str());
    }
    for (std::string wish = nextWish(wishes); wish != "stop"; wish = nextWish(wishes))
        script.seen.push_back(wish);
    sigset_t blocked;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
    script.seen.insert(script.seen.end(),
                       {waits(wishes, 0) ? nextWish(wishes) : "silence", parameters.server->host, parameters.ticket,
                        parameters.directory, parameters.server_names[0], parameters.proxy->login,
                        ::sigismember(&blocked, SIGTERM) == 1 ? "blocked" : "open"});
    return kEngineEnded;
}

engine_result first(const engine_parameters* parameters, const engine_listener* listener, engine_wishes* wishes) {
    return perform(g_first, *parameters, *listener, wishes);
}

engine_result second(const engine_parameters* parameters, const engine_listener* listener, engine_wishes* wishes) {
    return perform(g_second, *parameters, *listener, wishes);
}

const engine_type kFirst{"first", "this", true, first};
const engine_type kSecond{"second", "that", true, second};

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class TunnelTest : public ::testing::Test {
protected:
    TunnelTest() {
        ::unsetenv("NEBRIX_TUNNEL_ENGINE");
        tunnel_status_init(&m_status);
        nebrix_log_init(&m_log);
        m_tunnel = tunnel_create(&m_status, &m_log);
        static auto& kept = *new std::vector<tunnel*>;  // they live to the end of the process
        kept.push_back(m_tunnel);
    }
    ~TunnelTest() override { nebrix_text_free(&m_log.text); }

    /// The caller's texts are gone once this returns.
    bool start(const std::string& firstWords, const std::string& secondWords = "") {
        g_first = {split(firstWords, ' '), {}};
        g_second = {split(secondWords, ' '), {}};
        tunnel_server server{"vpn.example", AF_UNSPEC, 1194, true};
        tunnel_proxy proxy{server, "proxy login", "proxy password"};
        std::string ticket = "ticket";
        std::string name = "name";
        const char* const names[] = {name.c_str()};
        const engine_parameters parameters{
            &server,      &proxy,           "", "login", "", ticket.c_str(), "", m_cert.c_str(), kCertificateNone,
            m_ca.c_str(), kCertificateNone, "", names,   1,  "/directory/",  1};
        const bool started = tunnel_start(m_tunnel, &parameters);
        std::fill(ticket.begin(), ticket.end(), 'x');
        std::fill(name.begin(), name.end(), 'x');
        server = {};
        proxy = {};
        return started;
    }
    Words poll() {
        char* const json = tunnel_status_take(&m_status);
        Words words = messages(json);
        std::free(json);
        return words;
    }
    /// Every message up to last that is not the one before it.
    Words pollUntil(const std::string& last) {
        Words seen(1);
        while (seen.back() != last) {
            for (const std::string& message : poll()) {
                if (message != seen.back())
                    seen.push_back(message);
            }
            std::this_thread::yield();
        }
        seen.erase(seen.begin());
        return seen;
    }
    std::string takeLog() {
        std::string log = nebrix_text_get(&m_log.text);
        nebrix_text_clear(&m_log.text);
        return log;
    }

    TemporaryDirectory m_files;
    std::string m_cert;
    std::string m_ca = m_files.write("ca", "-----BEGIN CERTIFICATE-----\n");
    tunnel_status m_status;
    nebrix_log m_log;
    tunnel* m_tunnel;
};

TEST_F(TunnelTest, theFirstEngineThatCanHasTheTunnel) {
    const struct {
        const char* wanted;
        const char* first;
        const char* second;
        Words messages;
        const char* log;
    } cases[] = {
        {"", "connected", "init", {"5:connected"}, "Z engine: first\n"},
        {"", "unavailable", "init", {"5:init"}, "Z engine: second\n"},
        {"second", "init", "getconfig", {"5:getconfig"}, "Z engine: second\n"},
        {"", "unavailable", "unavailable", {"8:4"}, "which needs this; or that\n"},
        {"second", "init", "unavailable", {"8:4"}, "which needs that\n"},
        {"third", "init", "init", {"8:4"}, "no such engine here: third\n"},
        {"", "init unavailable", "connected", {"5:init", "8:4"}, "ended by itself\n"},
        {"", "init init getconfig init end", "", {"5:init", "5:getconfig", "5:init", "8:4"}, "ended by itself\n"},
        {"", "authError close3 end", "connected", {"5:authError", "8:3"}, "Z engine: first\n"},
        {"", "close4 close3 init", "", {"5:init", "8:4"}, "Z engine: first\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.wanted + std::string("|") + row.first + "|" + row.second);
        ::setenv("NEBRIX_TUNNEL_ENGINE", row.wanted, 1);
        ASSERT_TRUE(start(row.first, row.second));
        Words seen = pollUntil(row.messages.back());
        tunnel_stop(m_tunnel);
        if (seen.front() == "8:4")
            seen = poll();
        EXPECT_EQ(seen, row.messages);
        const std::string log = takeLog();
        EXPECT_NE(log.find(row.log), std::string::npos) << log;
        std::erase_if(seen, [](const std::string& message) { return message.starts_with("8:"); });
        EXPECT_EQ(occurrences(log, "Z state: "), seen.size()) << "each once per change: " << log;
        tunnel_status_clear(&m_status);
    }
}

TEST_F(TunnelTest, whatTheGatewayNamesIsUsedOrNothingIs) {
    const std::string authority = m_ca;
    const std::string key = m_files.write("key", "-----BEGIN CERTIFICATE-----\n-----BEGIN PRIVATE KEY-----\n");
    const std::string archive = m_files.write("p12", "0\x03\x02\x01\x03");
    const std::string text = m_files.write("text", "text");
    const struct {
        std::string cert;
        std::string ca;
        std::string log;  // empty: the engine runs
    } cases[] = {
        {"", authority, ""},
        {key, authority, ""},
        {archive, "", ""},
        {archive, text, "no certificate of an authority, in PEM form, in " + text},
        {key, "", "the gateway names no certificate of an authority"},
        {key, archive, "no certificate of an authority, in PEM form, in " + archive},
        {authority, authority, "no client certificate with its key in " + authority},
        {m_files.path("none"), authority, "cannot read " + m_files.path("none")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.cert + "|" + row.ca);
        m_cert = row.cert;
        m_ca = row.ca;
        ASSERT_TRUE(start("init", ""));
        pollUntil(row.log.empty() ? "5:init" : "8:4");
        tunnel_stop(m_tunnel);
        const std::string log = takeLog();
        EXPECT_NE(log.find((row.log.empty() ? "state: init" : row.log) + "\n"), std::string::npos) << log;
        EXPECT_EQ(occurrences(log, "engine: first"), row.log.empty() ? 1U : 0U) << log;
        tunnel_status_clear(&m_status);
    }
}

TEST_F(TunnelTest, wishesReachTheEngineAndItsParametersAreItsOwn) {
    EXPECT_FALSE(tunnel_reconnect(m_tunnel));
    for (int round = 0; round < 2; ++round) {  // the second one meets no wish of the first
        ASSERT_TRUE(start("connected wait reconnecting connected-again"));
        pollUntil("5:connected");
        EXPECT_TRUE(tunnel_reconnect(m_tunnel));
        pollUntil("5:connected-again");
        tunnel_stop(m_tunnel);
        EXPECT_FALSE(tunnel_reconnect(m_tunnel));
        EXPECT_EQ(g_first.seen, (Words{"reconnect", "stop", "vpn.example", "ticket", "/directory/", "name",
                                       "proxy login", "blocked"}));
        tunnel_status_clear(&m_status);
    }
}

}  // namespace
}  // namespace nebrix::test

extern "C" const engine_type* const nebrix_engines[] = {&nebrix::test::kFirst, &nebrix::test::kSecond, nullptr};

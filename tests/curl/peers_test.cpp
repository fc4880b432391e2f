// Against the programs that stand in front of real gateways.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "libs/curl/curlwrapper.h"
#include "tests/curl/httpsserver.h"
#include "tests/curl/rawserver.h"
#include "tests/support/childprocess.h"

using namespace tessel;
using nebrix::test::ChildProcess;

namespace {

struct Unchecked : CurlSession {
    Proxy proxy;
    bool verifySSL(const String&) override { return false; }
    Proxy getProxy(const String&) override { return proxy; }
};

/// A port that was free a moment ago.
std::string freePort() {
    const std::string url(nebrix::test::RawServer("").url().view());
    const auto colon = url.rfind(':');
    return url.substr(colon + 1, url.rfind('/') - colon - 1);
}

bool waitForPort(const std::string& port) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        Memory body;
        RequestInfo info;
        Unchecked().request(String::copy("http://127.0.0.1:" + port + "/"), body, info);
        if (info.getCode() != 7) {
            return true;
        }
        ::usleep(10000);
    }
    return false;
}

std::string program(const char* name) {
    for (const char* directory : {"/usr/sbin/", "/usr/bin/"}) {
        if (::access((std::string(directory) + name).c_str(), X_OK) == 0) {
            return std::string(directory) + name;
        }
    }
    return {};
}

TEST(Peers, NginxWithHttp2) {
    const std::string nginx = program("nginx");
    if (nginx.empty()) {
        GTEST_SKIP() << "nginx is not installed (scripts/setup.sh installs it)";
    }
    const nebrix::test::CertificateFiles files;
    const auto& directory = files.directory;
    const std::string port = freePort();
    const std::string conf =
        directory.write("nginx.conf",
                        "daemon off; master_process off; pid nginx.pid; error_log stderr; events {} http { access_log "
                        "access.log; client_body_temp_path b; proxy_temp_path p; fastcgi_temp_path f; uwsgi_temp_path "
                        "u; scgi_temp_path s; server { listen 127.0.0.1:" +
                            port + " ssl http2; ssl_certificate " + files.certificate + "; ssl_certificate_key " +
                            files.key + "; location / { return 200 hello; } } }");
    ChildProcess server({nginx, "-p", directory.path(), "-c", conf, "-e", "stderr"});
    ASSERT_TRUE(waitForPort(port)) << server.errors();
    const std::string url = "https://127.0.0.1:" + port + "/";
    if (const std::string curl = program("curl"); !curl.empty()) {
        EXPECT_EQ(nebrix::test::runProgram({curl, "-sk", "-o", "/dev/null", "-w", "%{http_version}", url}).output, "2");
    }
    Unchecked session;
    Memory body;
    RequestInfo info;
    EXPECT_TRUE(session.request(String::copy(url), body, info));
    EXPECT_EQ(body.view(), "hello");
    EXPECT_TRUE(info.getResponseHeader().getStatusLine().starts("HTTP/1.1 200")) << info.format().view();
}

TEST(Peers, TinyproxyNamedByTheEnvironmentOrTheSession) {
    const std::string tinyproxy = program("tinyproxy");
    if (tinyproxy.empty()) {
        GTEST_SKIP() << "tinyproxy is not installed (scripts/setup.sh installs it)";
    }
    const nebrix::test::HttpsServer gateway(
        [](const auto&, auto& answer) { answer.set_content("hello", "text/plain"); });
    const nebrix::test::TemporaryDirectory directory;
    const std::string port = freePort();
    const std::string conf = directory.write(
        "tinyproxy.conf",
        "Port " + port + "\nListen 127.0.0.1\nTimeout 60\nMaxClients 10\nLogLevel Connect\nBasicAuth joe secret\n");
    ChildProcess server({tinyproxy, "-d", "-c", conf});
    ASSERT_TRUE(waitForPort(port)) << server.errors() << server.output();
    const auto viaProxy = [&](Unchecked& session) {
        Memory body;
        RequestInfo info;
        return session.request(gateway.url(), body, info) && body.view() == "hello" &&
               info.getResponseHeader().getResponseCode() == 200;
    };
    ::setenv("https_proxy", ("http://joe:secret@127.0.0.1:" + port).c_str(), 1);
    Unchecked environment;
    EXPECT_TRUE(viaProxy(environment));
    EXPECT_TRUE(server.waitForOutput("CONNECT 127.0.0.1:")) << server.output();
    ::setenv("https_proxy", ("http://joe:wrong@127.0.0.1:" + port).c_str(), 1);
    EXPECT_FALSE(viaProxy(environment));
    ::unsetenv("https_proxy");
    Unchecked named;
    named.proxy = Proxy(Proxy::Type::Http, String::copy("127.0.0.1:" + port), Credentials("joe", "secret"));
    EXPECT_TRUE(viaProxy(named));
}

}  // namespace

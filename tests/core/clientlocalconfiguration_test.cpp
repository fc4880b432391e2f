// SPDX-License-Identifier: Apache-2.0
#include "apps/nebrixclient/clientlocalconfiguration.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "apps/nebrixclient/nebrixclientcurlsession.h"
#include "libs/base/confhelper.h"
#include "libs/base/file.h"
#include "libs/xml/xmlerrors.h"
#include "tests/support/systemlogcapture.h"
#include "tests/support/temporarydirectory.h"

namespace tessel::test {
namespace {

class ClientLocalConfigurationTest : public testing::Test {
protected:
    void read(const std::string& text) {
        m_configuration.readFromFile(String::copy(m_directory.write("nebrixclient.xml", text)));
    }
    /// What a later start finds of what is set now.
    [[nodiscard]] LocalSettings saved() const {
        m_configuration.save(m_path);
        ClientLocalConfiguration again;
        again.readFromFile(m_path);
        return again.settings();
    }

    nebrix::test::TemporaryDirectory m_directory;
    const String m_path = String::copy(m_directory.path("nebrixclient.xml"));
    ClientLocalConfiguration m_configuration;
};

TEST_F(ClientLocalConfigurationTest, readsTheSwitches) {
    const std::tuple<const char*, bool, bool> cases[] = {
        {"<nebrixclient/>", true, true},
        {"<nebrixclient><plugindll><download>FALSE</download></plugindll></nebrixclient>", false, true},
        {"<nebrixclient><hostcheckerdll><download>false</download></hostcheckerdll></nebrixclient>", true, false},
        {"<nebrixclient><plugindll><download>0</download></plugindll></nebrixclient>", true, true}};
    for (const auto& [text, plugin, hostchecker] : cases) {
        read(text);
        EXPECT_EQ(m_configuration.getPluginDownload(), plugin) << text;
        EXPECT_EQ(m_configuration.getHostcheckerDownload(), hostchecker) << text;
        EXPECT_EQ(saved().pluginDownload, plugin) << text;
        EXPECT_EQ(saved().hostcheckerDownload, hostchecker) << text;
    }
}

TEST_F(ClientLocalConfigurationTest, aComponentsMemoryIsBoundedAndSaved) {
    const std::pair<const char*, unsigned> cases[] = {
        {"", 2048},          {"300", 300}, {"many", 300},        {"-1", 300},
        {"9999999999", 300}, {"1", 64},    {"9999999", 1048576}, {"0", 0}};
    for (const auto& [text, expected] : cases) {
        read("<nebrixclient><components><memory>" + std::string(text) + "</memory></components></nebrixclient>");
        EXPECT_EQ(m_configuration.getComponentMemory(), expected) << text;
        EXPECT_EQ(saved().componentMemory, expected) << text;
    }
}

TEST_F(ClientLocalConfigurationTest, whatIsSavedComesBack) {
    const List<String> domains{"a:8443", "b", "a:8443", " <&> ", ""};
    const String password = " \r\n<p>&amp;\"'\x01\xff\xc3 \t";
    read("<nebrixclient><components><older>refuse</older></components></nebrixclient>");
    m_configuration.setSslCertIgnoreDomains(domains);
    m_configuration.setCredentials(Credentials("me", password, ""));
    const LocalSettings again = saved();
    EXPECT_TRUE(again.refuseOlder);
    EXPECT_EQ(again.servers.domains, domains);
    EXPECT_EQ(again.credentials.getPassword(), password);
    EXPECT_EQ(again.credentials.getLogin(), "me");
    m_configuration.setCredentials(Credentials("me", "plain", ""));
    m_configuration.save(m_path);
    EXPECT_NE(nebrix::test::readFile(m_path.str()).find("<password>plain</password>"), std::string::npos);
}

TEST_F(ClientLocalConfigurationTest, anUnreadableFileLeavesTheValuesAndKeepsItsTextOutOfTheLog) {
    const nebrix::test::SystemLogCapture log;
    m_configuration.setSslCertIgnoreDomains({"kept"});
    for (const char* text : {"", "no markup", "<other/>", "<nebrixclient",
                             "<nebrixclient><proxy><credentials><password>hunter2</password><x y=\"hunter2>"}) {
        read(text);
        EXPECT_EQ(m_configuration.getSslCertIgnoreDomains(), List<String>{"kept"}) << text;
    }
    EXPECT_EQ(log.count("ERROR ClientLocalConfiguration.readFromFile Can not read local configuration from "), 5U);
    EXPECT_FALSE(log.contains("hunter2"));
}

TEST_F(ClientLocalConfigurationTest, credentialsNeedLoginAndPassword) {
    EXPECT_THROW(read("<nebrixclient><proxy><credentials><login>a</login></credentials></proxy></nebrixclient>"),
                 EConfMissingKey);
    EXPECT_NO_THROW(read("<nebrixclient><proxy/></nebrixclient>"));
}

TEST_F(ClientLocalConfigurationTest, aTrustedKeyGoesWithItsServerAlone) {
    const String key = "00112233445566778899aabbccddeeff0123456789abcdef0123456789abcdef";
    m_configuration.setSslCertIgnoreDomains({"typed"});
    m_configuration.trust("gw:8443", "replaced", 1);
    m_configuration.trust("gw:8443", key, 1795305600);
    const ServerExceptions kept = saved().servers;
    EXPECT_EQ(kept.domains, (List<String>{"typed", "gw:8443"}));
    ASSERT_EQ(kept.keys.size(), 1U);
    EXPECT_EQ(kept.keys[0].digest, key);
    EXPECT_EQ(kept.keys[0].since, 1795305600);
    NebrixClientCurlSession session(m_configuration);
    const std::tuple<const char*, bool, bool> cases[] = {{"https://me@gw:8443/x", false, true},
                                                         {"https://gw/x", true, false},
                                                         {"https://gw:8444/x", true, false},
                                                         {"https://typed/x", false, false},
                                                         {"https://other/x", true, false}};
    for (const auto& [url, certificate, pinned] : cases) {
        const ServerCheck check = session.serverCheck(url);
        EXPECT_EQ(check.certificate, certificate) << url;
        EXPECT_EQ(check.key.has_value(), pinned) << url;
        EXPECT_TRUE(!pinned || check.key->toHex() == key) << url;
    }
    for (const List<String>& domains : {List<String>{"typed"}, {"typed", "gw:8443"}}) {
        m_configuration.setSslCertIgnoreDomains(domains);
        EXPECT_TRUE(saved().servers.keys.empty()) << "what is typed again is not checked";
    }
}

TEST_F(ClientLocalConfigurationTest, whatTwoProcessesChangeIsSavedWhoeverIsFirst) {
    for (const bool swapped : {false, true}) {
        ClientLocalConfiguration({{{"kept", "removed", "keyed"}, {{"keyed", "", 1}}}, {}, false}).save(m_path);
        ClientLocalConfiguration processes[2];
        for (ClientLocalConfiguration& process : processes) {
            process.readFromFile(m_path);
        }
        processes[0].setSslCertIgnoreDomains({"kept", "added"});
        processes[0].trust("both", "", 2);
        processes[1].setSslCertIgnoreDomains({"kept", "removed"});
        processes[1].setSslCertIgnoreDomains({"kept", "removed", "keyed", "typed"});  // without its key
        processes[1].trust("both", "", 3);
        processes[1].setCredentials(Credentials("me", "secret"));
        EXPECT_THROW(processes[swapped].saveChanges("/proc/none/x"), xml::EParser) << "it goes with the next one";
        processes[swapped].saveChanges(m_path);
        processes[!swapped].saveChanges(m_path);
        LocalSettings after = processes[!swapped].settings();
        std::sort(after.servers.domains.begin(), after.servers.domains.end());
        EXPECT_EQ(after.servers.domains, (List<String>{"added", "both", "kept", "typed"}));
        EXPECT_EQ(after.servers.keys, (List<TrustedKey>{{"both", "", 3}}));
        EXPECT_EQ(after.credentials.getPassword(), "secret");
        m_configuration.readFromFile(m_path);
        EXPECT_EQ(m_configuration.getServerExceptions().keys, after.servers.keys);
        EXPECT_EQ(m_configuration.getSslCertIgnoreDomains().size(), 4U);
        EXPECT_FALSE(m_configuration.getPluginDownload());
    }
}

TEST_F(ClientLocalConfigurationTest, aFileThatIsGoneOrDamagedIsWrittenWhole) {
    read("<nebrixclient><sslcertignoredomains><domains>a</domains></sslcertignoredomains></nebrixclient>");
    for (const char* text : {"<nebrix", "", static_cast<const char*>(nullptr)}) {
        text != nullptr ? static_cast<void>(m_directory.write("nebrixclient.xml", text)) : File::remove(m_path);
        m_configuration.saveChanges(m_path);
        ClientLocalConfiguration again;
        again.readFromFile(m_path);
        EXPECT_EQ(again.getSslCertIgnoreDomains(), List<String>{"a"});
    }
}

TEST_F(ClientLocalConfigurationTest, aKeyThatCannotBeReadFitsNone) {
    for (const char* key : {"", "<sha256/>", "<sha256>00112233</sha256>", "<sha256>x<y/>z</sha256><since>now</since>",
                            "<since>1</since>", "<sha256><a>0</a></sha256>"}) {
        const nebrix::test::SystemLogCapture log;
        EXPECT_THROW(read(std::string("<nebrixclient><sslcertignoredomains><domains>gw</domains></sslcertignoredomains>"
                                      "<trustedkeys><key><server>gw</server>") +
                          key + "</key></trustedkeys><proxy><credentials/></proxy></nebrixclient>"),
                     EConfMissingKey);
        const ServerCheck check = NebrixClientCurlSession(m_configuration).serverCheck("https://gw/");
        EXPECT_TRUE(check.key.has_value() && check.key->empty()) << key;
        EXPECT_EQ(log.count("ERROR ClientLocalConfiguration.readFromFile The trusted key of \"gw\" cannot"), 1U) << key;
    }
}

TEST_F(ClientLocalConfigurationTest, theSessionChecksEveryCertificateButTheExceptedOnes) {
    m_configuration.setSslCertIgnoreDomains(
        {"gw:8443", "Other", "", "b\u00FCcher.example", "xn--strae-oqa.example", "me@[::1]:1"});
    m_configuration.setCredentials(Credentials("me", "pw", "d"));
    NebrixClientCurlSession session(m_configuration);
    const std::pair<const char*, bool> cases[] = {{"https://gw:8443/x", false},
                                                  {"https://gw/x", true},
                                                  {"https://GW:8443/x", true},
                                                  {"https://Other?x", false},
                                                  {"https://me@gw:8443/", false},
                                                  {"https://gw:8443@evil/", true},
                                                  {"https://[::1]:1/", false},
                                                  {"https:/gw:8443/", true},
                                                  {"https://me@/gw:8443/", true},
                                                  {"https://xn--bcher-kva.example/", false},
                                                  {"https://stra\u00DFe.example/", false},
                                                  {"https://strasse.example/", true}};
    for (const auto& [url, verified] : cases) {
        EXPECT_EQ(session.verifySSL(url), verified) << url;
    }
    const nebrix::test::SystemLogCapture log;
    EXPECT_TRUE(session.carriesCookies("HTTPS://me@gw:8443/x"));
    EXPECT_FALSE(session.carriesCookies("http://me@127.0.0.1:8443/x?y"));
    EXPECT_EQ(log.count("WARNING NebrixClientCurlSession.carriesCookies "), 1U);
    EXPECT_TRUE(log.contains("without cookies: 127.0.0.1:8443"));
    EXPECT_EQ(session.getProxy("https://gw/").getType(), Proxy::Type::None);
    EXPECT_EQ(session.getProxy("https://gw/").getCredentials().getPassword(), "pw");
}

}  // namespace
}  // namespace tessel::test

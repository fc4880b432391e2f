#include "apps/nebrixclient/clientlocalconfiguration.h"

#include <gtest/gtest.h>

#include "apps/nebrixclient/nebrixclientcurlsession.h"
#include "libs/base/confhelper.h"
#include "tests/support/systemlogcapture.h"
#include "tests/support/temporarydirectory.h"

namespace tessel::test {
namespace {

class ClientLocalConfigurationTest : public testing::Test {
protected:
    void read(const std::string& text) {
        m_configuration.readFromFile(String::copy(m_directory.write("nebrixclient.xml", text)));
    }

    nebrix::test::TemporaryDirectory m_directory;
    ClientLocalConfiguration m_configuration;
};

TEST_F(ClientLocalConfigurationTest, readsTheSwitches) {
    const std::tuple<const char*, bool, bool> cases[] = {
        {"<nebrixclient/>", true, true},
        {"<nebrixclient><plugindll><download>FALSE</download></plugindll></nebrixclient>", false, true},
        {"<nebrixclient><hostcheckerdll><download>false</download></hostcheckerdll></nebrixclient>", true, false},
        {"<NebrixClient><plugindll><download>no</download></plugindll><hostcheckerdll/></NebrixClient>", true, true},
        {"<nebrixclient><plugindll><download>0</download></plugindll></nebrixclient>", true, true}};
    for (const auto& [text, plugin, hostchecker] : cases) {
        read(text);
        EXPECT_EQ(m_configuration.getPluginDownload(), plugin) << text;
        EXPECT_EQ(m_configuration.getHostcheckerDownload(), hostchecker) << text;
    }
}

TEST_F(ClientLocalConfigurationTest, whatIsSavedComesBack) {
    const List<String> domains{"a:8443", "b", "a:8443", " <&> ", ""};
    const String password = " \r\n<p>&amp;\"'\x01\xff\xc3 \t";
    m_configuration.setSslCertIgnoreDomains(domains);
    m_configuration.setCredentials(Credentials("me", password, ""));
    const String path = String::copy(m_directory.path("nebrixclient.xml"));
    m_configuration.save(path);
    ClientLocalConfiguration again;
    again.readFromFile(path);
    EXPECT_EQ(again.getSslCertIgnoreDomains(), domains);
    EXPECT_EQ(again.getCredentials().getPassword(), password);
    EXPECT_EQ(again.getCredentials().getLogin(), "me");
    again.setCredentials(Credentials("me", "plain", ""));
    again.save(path);
    EXPECT_NE(nebrix::test::readFile(path.str()).find("<password>plain</password>"), std::string::npos);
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

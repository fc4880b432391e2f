// SPDX-License-Identifier: Apache-2.0
#include "apps/nebrixclient/downloadmanager.h"

#include "apps/nebrixclient/staticdownloadwrapper.h"
#include "libs/http/setcookie.h"
#include "tests/core/drivertest.h"

namespace tessel::test {
namespace {

constexpr const char* kWelcome = "Welcome: this text was published by the demonstration gateway.\n";

class DownloadManagerTest : public DriverTest {
protected:
    DownloadManagerTest() { enter(); }
    void enter(std::initializer_list<Fault> faults = {}) {
        serve(faults);
        manager().setGateway(String::copy(m_gateway->authority()));
        manager().session().setCookie({"Nebrix-Id", String::copy(m_gateway->clientId()), "127.0.0.1", "/"});
    }
    DownloadManager& manager() { return m_client->downloadManager(); }
    [[nodiscard]] String path(const char* name) const { return String::copy(m_home.data(name)); }

    DownloadConfig m_welcome = [] {
        DownloadConfig config;
        config.urlpath = "/resources/";
        config.filename = "welcome.txt";
        return config;
    }();
};

TEST_F(DownloadManagerTest, takesPathsFromTheGatewayAndUrlsAsTheyAre) {
    manager().setGateway("gw:8443");
    const std::pair<const char*, const char*> cases[] = {{"/c/a.zip", "https://gw:8443/c/a.zip"},
                                                         {"a.zip", "https://gw:8443/a.zip"},
                                                         {"", "https://gw:8443/"},
                                                         {"/c?x=1&y", "https://gw:8443/c?x=1&y"},
                                                         {"http:/c", "https://gw:8443/c"},
                                                         {"https://me@:81/c", "https://gw:8443/c"},
                                                         {"https://other/c", "https://other/c"},
                                                         {"http://other:81/c", "http://other:81/c"}};
    for (const auto& [url, resolved] : cases) {
        EXPECT_EQ(manager().resolve(url), resolved) << url;
    }
}

TEST_F(DownloadManagerTest, keepsAFileOnlyWhenItHasTheAnnouncedDigest) {
    // What lies there, the announced MD5, and whether the file is fetched.
    const std::tuple<const char*, const char*, bool> cases[] = {{"abc", "900150983cd24fb0d6963f7d28e17f72", false},
                                                                {"abd", "900150983cd24fb0d6963f7d28e17f72", true},
                                                                {"abc", "900150983CD24FB0D6963F7D28E17F72", true},
                                                                {"abc", "", true},
                                                                {nullptr, "900150983cd24fb0d6963f7d28e17f72", true}};
    for (const auto& [content, md5, fetched] : cases) {
        std::filesystem::remove_all(m_home.data("new"));
        if (content != nullptr) {
            std::filesystem::create_directories(m_home.data("new/place"));
            nebrix::test::writeFile(m_home.data("new/place/welcome.txt"), content);
        }
        m_welcome.md5 = md5;
        const unsigned before = m_gateway->requests().count("/resources/welcome.txt");
        EXPECT_EQ(manager().downloadFromConfig(m_welcome, path("new/place")), path("new/place/welcome.txt"));
        EXPECT_EQ(m_gateway->requests().count("/resources/welcome.txt") - before, fetched ? 1U : 0U) << md5;
        EXPECT_EQ(nebrix::test::readFile(m_home.data("new/place/welcome.txt")), fetched ? kWelcome : content);
    }
    nebrix::test::writeFile(m_home.data("long"), std::string(2500, 'a'));
    EXPECT_EQ(DownloadManager::computeFileMd5(path("long")), "02cc5d5de2e53b5ed3f09a965bd77700");
    m_welcome.filename = "../welcome.txt";
    EXPECT_THROW((void)manager().downloadFromConfig(m_welcome, path("new")), EClientConfiguration);
}

TEST_F(DownloadManagerTest, saysWhyAFileIsNotHad) {
    const auto size = static_cast<unsigned>(std::string(kWelcome).size());
    std::filesystem::create_directories(m_home.data("directory"));
    std::filesystem::create_symlink("/dev/full", m_home.data("full"));
    // The URL, the largest file, where to, and the end's kind, cause and HTTP status.
    const std::tuple<const char*, unsigned, const char*, EndKind, EndCause, int> cases[] = {
        {"/resources/welcome.txt", size, "file", EndKind::None, EndCause::None, 0},
        {"/resources/welcome.txt", size - 1, "file", EndKind::ArchiveMissing, EndCause::TooLarge, 0},
        {"/resources/other.txt", size, "file", EndKind::ArchiveMissing, EndCause::HttpStatus, 404},
        {"https://joe:secret@localhost:1/", size, "file", EndKind::ArchiveMissing, EndCause::ConnectionRefused, 0},
        {"https://224.0.0.1/", size, "file", EndKind::ArchiveMissing, EndCause::NoRoute, 0},
        {"/resources/welcome.txt", size, "directory", EndKind::NotWritable, EndCause::System, 0},
        {"/resources/welcome.txt", size, "full", EndKind::ArchiveMissing, EndCause::NoRoom, 0}};
    for (const auto& [url, largest, to, kind, cause, status] : cases) {
        manager().setLargestFile(largest);
        SessionEnd why;
        EXPECT_EQ(manager().downloadFileTo(url, path(to), &why), kind == EndKind::None);
        EXPECT_EQ(std::string(name(why.kind)), name(kind)) << url;
        EXPECT_EQ(std::string(name(why.cause)), name(cause)) << url;
        EXPECT_EQ(why.httpStatus, status) << url;
        EXPECT_EQ(why.host.find('@'), String::npos) << why.host.str();
    }
    EXPECT_TRUE(m_progress.begun() && m_progress.over());
    EXPECT_TRUE(logged("DownloadManager.downloadFileTo https://localhost:1/ -> "));
    EXPECT_FALSE(logged("secret"));
}

TEST_F(DownloadManagerTest, tellsHowMuchOfACutFileCame) {
    enter({Fault::ArchiveCut});
    SessionEnd why;
    EXPECT_FALSE(manager().downloadFileTo("/components/hostchecker/hostchecker-1.0.0.zip", path("file"), &why));
    EXPECT_EQ(why.cause, EndCause::Cut);
    EXPECT_EQ(m_progress.received(), std::filesystem::file_size(m_home.data("file")));
    EXPECT_LT(m_progress.received(), m_progress.expected());
}

TEST_F(DownloadManagerTest, givesUpUntilItIsResumedAndLeavesNothing) {
    manager().cancel();
    EXPECT_FALSE(manager().downloadFileTo("/resources/welcome.txt", path("file")));
    EXPECT_FALSE(std::filesystem::exists(m_home.data("file")));
    manager().resume();
    EXPECT_FALSE(manager().cancelled());
    EXPECT_TRUE(manager().downloadFileTo("/resources/welcome.txt", path("file")));
    EXPECT_EQ(m_progress.received(), std::string(kWelcome).size());
    EXPECT_EQ(m_progress.expected(), std::string(kWelcome).size());
}

TEST_F(DownloadManagerTest, servesPluginsDuringASessionOnly) {
    const std::string to = m_home.data("file");
    const auto callback = [&] { return StaticDownloadWrapper::downloadFileTo("/resources/welcome.txt", to.c_str()); };
    EXPECT_FALSE(callback());
    StaticDownloadWrapper::set(manager());
    EXPECT_TRUE(callback());
    EXPECT_FALSE(StaticDownloadWrapper::downloadFileTo("#a\n", to.c_str())) << "an exception stays inside";
    EXPECT_FALSE(StaticDownloadWrapper::downloadFileTo(nullptr, nullptr));
    m_client.reset();
    EXPECT_FALSE(callback());
}

}  // namespace
}  // namespace tessel::test
